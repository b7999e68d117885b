// zuv's reading modes on archives of every kind: good, garbled, sealed, a
// damaged seal, damaged at each kind of header, damaged data, cut short,
// code-page names, files that are no archive; each listed, tested and
// extracted, with standard output, standard error, the exit status and the
// files on disk compared whole.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "read_fixture.h"

namespace {

using read_test::hex;
using zuv::Bytes;

// Eleven bytes (4 + 1 + 5 + 1), the 11 written out in readme_row() and counted in the 3011 total.
// The text stands a second time as a literal in sample_tree() and in single table rows, so a
// change to the sample member has to be made in all of them.
const Bytes README_TEXT = e2e::bytes_of("Ahoj\nsvete\n");

// The rules give the column widths: 10, 10, 6, 19, 4, 8 and 3, then the path unpadded. The row
// functions pad their literals by hand to these widths, because the output is compared whole and
// one space too many fails the case.
std::string heading() {
    return "      Size     Packed Method Modified            Attr CRC-32   TGC Path\n"
           "---------- ---------- ------ ------------------- ---- -------- --- ----\n";
}

// The sample archive's rows.
std::string readme_row() {
    return "        11         11      0 2023-01-02 03:04:06 A--- " + hex(zuv::crc32_of(README_TEXT)) + " T-C README.TXT\n";
}
// A directory has no data, so both sizes are 0 and the CRC-32 of no bytes is 00000000.
std::string doc_row() { return "         0          0      0 2023-01-02 03:04:06 ---- 00000000 D-- DOC/\n"; }
std::string data_row() {
    return "      3000       3000      0 2023-01-02 03:04:06 A--R " + hex(zuv::crc32_of(extract_test::sample_data(3000))) +
           " B-- DOC/DATA.BIN\n";
}
// The size argument holds both number columns, already padded to 10 + 1 + 10 characters, and the
// members argument its own noun, since the listing says "1 member" but "3 members".
std::string totals(const char *size, const char *members) {
    return std::string("---------- ----------\n") + size + " " + members + "\n";
}

// Keys are paths as read_test::tree_of gives them: a directory ends in a slash and maps to an
// empty string, a file maps to its contents.
std::map<std::string, std::string> sample_tree() {
    return {{"README.TXT", "Ahoj\nsvete\n"},
            {"DOC/", ""},
            {"DOC/DATA.BIN", read_test::text_of(extract_test::sample_data(3000))}};
}

// Where the sample archive's pieces lie.
zuv::Layout sample_layout() {
    zuv::Layout layout;
    // Builds the archive only to have the layout filled in. The offsets are then applied to bytes
    // from other calls of sample_archive(), so every call has to yield the same archive.
    read_test::sample_archive(&layout);
    return layout;
}

// The plain member comes first, so its output shows that reading got past it before the garbled
// one was refused. The data are 9 and 6 bytes, which make the total of 15.
Bytes garbled_archive() {
    zuv::Member plain = extract_test::text_member("PLAIN.TXT", "otevreny\n");
    zuv::Member secret = extract_test::text_member("SECRET.TXT", "tajne\n");
    secret.password = "heslo";
    secret.password_modifier = 7;
    return read_test::sfx_of(zuv::build_archive(read_test::sample_main_header(), {plain, secret}));
}

envelope_fixture::SealedFile sealed() { return envelope_fixture::sealed_file(envelope_fixture::sample_members(), "Firma XY"); }

Bytes damaged_seal() {
    envelope_fixture::SealedFile file = sealed();
    // Flips the lowest bit of the sixth data byte of the first member. The layout counts from the
    // start of the archive, hence archive_start is added. The headers stay whole, so -l still
    // prints both rows before it reports the seal, while -t and -x print no member at all; both
    // end with status 3.
    file.bytes[file.archive_start + file.layout.member_data[0] + 5] ^= 1;
    return file.bytes;
}

std::string sealed_rows() {
    return "       300        300      0 2024-05-01 08:00:00 A--- " + hex(zuv::crc32_of(Bytes(300, 'r'))) +
           " B-- README.TXT\n"
           "       700        700      0 2024-05-02 09:00:00 A--- " +
           hex(zuv::crc32_of(envelope_fixture::sample_members()[1].data)) + " B-- DATA/TABLE.BIN\n";
}

// The archive has no member for DATA/, and neither sealed_rows() nor the names printed by -x show
// one. The directory is expected on disk because extracting DATA/TABLE.BIN creates it.
std::map<std::string, std::string> sealed_tree() {
    return {{"README.TXT", std::string(300, 'r')},
            {"DATA/", ""},
            {"DATA/TABLE.BIN", read_test::text_of(envelope_fixture::sample_members()[1].data)}};
}

Bytes main_header_damaged() {
    size_t offset = 0;
    // The offset receives the place where the archive begins behind the stub, so it can be used
    // only after this call.
    Bytes file = read_test::sfx_of(zuv::build_archive(read_test::sample_main_header(), {}), &offset);
    // A main header with one changed bit is not taken for an archive: the expected message is the
    // same as for a bare stub, not one about damage.
    file[offset + 10] ^= 1;
    return file;
}

Bytes cut_short() {
    size_t offset = 0;
    Bytes file = read_test::sfx_of(read_test::sample_archive(), &offset);
    // Member 2 is DOC/DATA.BIN, stored in 3000 bytes, of which 1500 are kept. All three headers
    // survive, so -l prints three rows and the full total of 3011 before it reports the cut,
    // whereas -t and -x finish the first two members and stop at the third.
    file.resize(offset + sample_layout().member_data[2] + 1500);
    return file;
}

// An archive larger than the reader takes into memory at once, cut short
// in its one member's data.
Bytes large_cut_short() {
    zuv::Layout layout;
    Bytes archive = zuv::build_archive(read_test::sample_main_header(),
                                       {extract_test::member("BIG.BIN", extract_test::sample_data(3 << 20))}, &layout);
    size_t offset = 0;
    Bytes file = read_test::sfx_of(archive, &offset);
    // Keeps 2097152 of the 3145728 data bytes. The header is whole, so the listing shows the full
    // size, and -x has to leave no partial BIG.BIN behind.
    file.resize(offset + layout.member_data[0] + (2 << 20));
    return file;
}

// A hex escape takes in every hex digit that follows it. These names work because L and the full
// stop are not hex digits; a letter from A to F there would need the literal split in two. Read as
// code page 437, the same three bytes FC, D6 and E6 give the other name expected with --codepage
// 437.
const char CP852_NAME[] = "P\xfc\xd6LI\xe6.TXT";   // PŘÍLIŠ.TXT in code page 852
// The same name as the tool prints it and as the extracted file is called on disk when no code
// page is given.
const char UTF8_NAME[] = "P\xc5\x98\xc3\x8dLI\xc5\xa0.TXT";

Bytes code_page_names() {
    return read_test::sfx_of(
        zuv::build_archive(read_test::sample_main_header(), {extract_test::text_member(CP852_NAME, "cesky\n")}));
}

// Holds neither the "zuv: FILE: " in front nor the line end, which the table rows add.
// CRC_MISMATCH differs: it begins with the colon that follows a member's name and ends its line.
const std::string NOT_BEHIND_STUB = "not a ZUV archive (no archive behind the DOS stub)";
const std::string CRC_MISMATCH = ": CRC mismatch: the data are damaged, or the password is wrong\n";

// The rows are filled in by position, so a new field belongs at the end, with a default, or every
// row shifts. The two flags have defaults and most rows leave them out; the empty-file row has to
// spell out false for directory to reach empty_file.
struct Case {
    const char *what;
    const char *file;        // the archive's name in the case's directory
    Bytes bytes;             // empty: the file is not made (unless directory)
    // The mode comes first and must be there, as run_case() inserts the archive's name right
    // behind it.
    std::vector<std::string> options;
    std::string out;
    std::string err;
    // In the table 0 means all went well, 1 that a member failed on its password or CRC while the
    // archive itself could be read, and 3 that the file could not be opened, is no archive, is
    // damaged or cut short, or has a broken seal.
    int status;
    // Empty for each -l and -t row, which checks that listing and testing write nothing to disk.
    std::map<std::string, std::string> extracted;  // the directory afterwards, the archive aside
    bool directory = false;  // the FILE is a directory
    bool empty_file = false; // the FILE is made, with no bytes
};

void run_case(const Case &c) {
    e2e::TempDir dir;
    if (c.directory) mkdir(dir.file(c.file).c_str(), 0755);
    if (!c.bytes.empty() || c.empty_file) e2e::write_file(dir.file(c.file), c.bytes);
    std::vector<std::string> arguments = c.options;
    // Turns {"-t", "--password", "heslo"} into -t G.EXE --password heslo, and {"-l", "--",
    // "DOC/DATA.BIN"} into -l GOOD.EXE -- DOC/DATA.BIN. With no options at all, begin() + 1 would
    // point past the end.
    arguments.insert(arguments.begin() + 1, c.file);
    e2e::RunResult result = e2e::run_zuv(arguments, dir.path());
    std::string label = std::string(c.what) + " " + ::testing::PrintToString(arguments);
    EXPECT_EQ(result.output, c.out) << label;
    EXPECT_EQ(result.errors, c.err) << label;
    EXPECT_EQ(result.exit_code, c.status) << label;
    std::map<std::string, std::string> tree = read_test::tree_of(dir.path());
    // The key needs the slash if the FILE is a directory, as tree_of() writes it so. Erasing a key
    // that is not there does nothing, which the missing-file case relies on.
    tree.erase(std::string(c.file) + (c.directory ? "/" : ""));
    // Comparing the whole tree also catches files that should not be there, such as the remains of
    // a member whose data failed.
    EXPECT_EQ(tree, c.extracted) << label;
}

// Each kind of archive in each mode.
TEST(ZuvRead, EachKindOfArchiveInEachMode) {
    Bytes good = read_test::sfx_of(read_test::sample_archive());
    zuv::Layout layout = sample_layout();
    // Member 1 is DOC/, so README.TXT before it is still read and the messages say "after 1
    // member". A changed byte inside the header gives a CRC mismatch; a change to its first byte,
    // below, is reported as a damaged header instead.
    Bytes header_crc = read_test::sample_with_flipped_byte(layout.member_headers[1] + 14);
    Bytes header_id = read_test::sample_with_flipped_byte(layout.member_headers[1]);
    // Only data of README.TXT change, so -l still ends with 0. With -t and -x that member is
    // reported and not written, the two behind it are still handled, and the status is 1.
    Bytes data = read_test::sample_with_flipped_byte(layout.member_data[0] + 2);
    std::string sample_rows = readme_row() + doc_row() + data_row();
    // The listing shows the CRC of the text before garbling, and shows it without a password.
    std::string secret_crc = hex(zuv::crc32_of(e2e::bytes_of("tajne\n")));
    std::string garbled_rows =
        "         9          9      0 2023-01-02 03:04:06 A--- " + hex(zuv::crc32_of(e2e::bytes_of("otevreny\n"))) +
        " B-- PLAIN.TXT\n"
        "         6          6      0 2023-01-02 03:04:06 A--- " + secret_crc + " BG- SECRET.TXT\n";
    std::string intact = "envelope intact, signed \"Firma XY\"\n";
    // The archive's name is part of this message and of the three below, so the rows using them
    // must name their files BADSEAL.EXE, BAD.EXE and CUT.EXE.
    std::string seal_damaged = "zuv: BADSEAL.EXE: the security envelope does not hold: the file has been changed since it was sealed\n";
    std::string after_one = "zuv: BAD.EXE: damaged archive: header CRC mismatch after 1 member; the rest cannot be read\n";
    std::string id_after_one = "zuv: BAD.EXE: damaged archive: damaged header after 1 member; the rest cannot be read\n";
    std::string cut = "zuv: CUT.EXE: DOC/DATA.BIN: the file ends inside the archive; the rest of the archive cannot be read\n";
    // Member names given behind -- match whatever their case, and the output keeps the archive's
    // spelling: doc/data.bin prints DOC/DATA.BIN. Extracting that member alone also creates DOC/,
    // though its name is not printed.
    const Case cases[] = {
        {"good", "GOOD.EXE", good, {"-l"}, heading() + sample_rows + totals("      3011       3011", "3 members"), "", 0, {}},
        {"good", "GOOD.EXE", good, {"-t"}, "README.TXT: OK\nDOC/: OK\nDOC/DATA.BIN: OK\n", "", 0, {}},
        {"good", "GOOD.EXE", good, {"-x"}, "README.TXT\nDOC/\nDOC/DATA.BIN\n", "", 0, sample_tree()},
        {"a plain archive", "GOOD.ZUV", read_test::sample_archive(), {"--list"},
         heading() + sample_rows + totals("      3011       3011", "3 members"), "", 0, {}},
        {"a member behind another's data", "GOOD.EXE", good, {"-l", "--", "DOC/DATA.BIN"},
         heading() + data_row() + totals("      3000       3000", "1 member"), "", 0, {}},
        {"a member behind another's data", "GOOD.EXE", good, {"-t", "--", "doc/data.bin"}, "DOC/DATA.BIN: OK\n", "", 0, {}},
        {"a member behind another's data", "GOOD.EXE", good, {"-x", "--", "DOC/DATA.BIN"}, "DOC/DATA.BIN\n", "", 0,
         {{"DOC/", ""}, {"DOC/DATA.BIN", read_test::text_of(extract_test::sample_data(3000))}}},
        {"garbled", "G.EXE", garbled_archive(), {"-l"}, heading() + garbled_rows + totals("        15         15", "2 members"),
         "", 0, {}},
        {"garbled, no password", "G.EXE", garbled_archive(), {"-t"}, "PLAIN.TXT: OK\n",
         "zuv: G.EXE: SECRET.TXT: garbled; it needs --password or --password-file\n", 1, {}},
        {"garbled, its password", "G.EXE", garbled_archive(), {"-t", "--password", "heslo"},
         "PLAIN.TXT: OK\nSECRET.TXT: OK\n", "", 0, {}},
        {"garbled, a wrong password", "G.EXE", garbled_archive(), {"-t", "--password", "spatne"}, "PLAIN.TXT: OK\n",
         "zuv: G.EXE: SECRET.TXT" + CRC_MISMATCH, 1, {}},
        {"garbled, no password", "G.EXE", garbled_archive(), {"-x"}, "PLAIN.TXT\n",
         "zuv: G.EXE: SECRET.TXT: garbled; it needs --password or --password-file\n", 1, {{"PLAIN.TXT", "otevreny\n"}}},
        {"garbled, its password", "G.EXE", garbled_archive(), {"-x", "--password=heslo"}, "PLAIN.TXT\nSECRET.TXT\n", "", 0,
         {{"PLAIN.TXT", "otevreny\n"}, {"SECRET.TXT", "tajne\n"}}},
        {"sealed", "SEALED.EXE", sealed().bytes, {"-l"}, heading() + sealed_rows() + totals("      1000       1000", "2 members") + intact,
         "", 0, {}},
        {"sealed", "SEALED.EXE", sealed().bytes, {"-t"}, "README.TXT: OK\nDATA/TABLE.BIN: OK\n" + intact, "", 0, {}},
        {"sealed", "SEALED.EXE", sealed().bytes, {"-x"}, "README.TXT\nDATA/TABLE.BIN\n" + intact, "", 0, sealed_tree()},
        {"a damaged seal", "BADSEAL.EXE", damaged_seal(), {"-l"}, heading() + sealed_rows() + totals("      1000       1000", "2 members"),
         seal_damaged, 3, {}},
        {"a damaged seal", "BADSEAL.EXE", damaged_seal(), {"-t"}, "", seal_damaged, 3, {}},
        {"a damaged seal", "BADSEAL.EXE", damaged_seal(), {"-x"}, "", seal_damaged, 3, {}},
        {"nothing behind the stub", "STUB.EXE", zuv::minimal_stub(), {"-l"}, "", "zuv: STUB.EXE: " + NOT_BEHIND_STUB + "\n", 3, {}},
        {"a damaged main header", "MAIN.EXE", main_header_damaged(), {"-x"}, "", "zuv: MAIN.EXE: " + NOT_BEHIND_STUB + "\n", 3, {}},
        {"a member header's CRC", "BAD.EXE", header_crc, {"-l"}, heading() + readme_row() + totals("        11         11", "1 member"),
         after_one, 3, {}},
        {"a member header's CRC", "BAD.EXE", header_crc, {"-t"}, "README.TXT: OK\n", after_one, 3, {}},
        {"a member header's CRC", "BAD.EXE", header_crc, {"-x"}, "README.TXT\n", after_one, 3,
         {{"README.TXT", "Ahoj\nsvete\n"}}},
        {"a member header's id", "BAD.EXE", header_id, {"-l"}, heading() + readme_row() + totals("        11         11", "1 member"),
         id_after_one, 3, {}},
        {"a member's data", "DATA.EXE", data, {"-l"}, heading() + sample_rows + totals("      3011       3011", "3 members"), "", 0, {}},
        {"a member's data", "DATA.EXE", data, {"-t"}, "DOC/: OK\nDOC/DATA.BIN: OK\n", "zuv: DATA.EXE: README.TXT" + CRC_MISMATCH, 1, {}},
        {"a member's data", "DATA.EXE", data, {"-x"}, "DOC/\nDOC/DATA.BIN\n", "zuv: DATA.EXE: README.TXT" + CRC_MISMATCH, 1,
         {{"DOC/", ""}, {"DOC/DATA.BIN", read_test::text_of(extract_test::sample_data(3000))}}},
        {"cut short", "CUT.EXE", cut_short(), {"-l"}, heading() + sample_rows + totals("      3011       3011", "3 members"),
         "zuv: CUT.EXE: damaged archive: the file ends inside the archive after 3 members; the rest cannot be read\n", 3, {}},
        {"cut short", "CUT.EXE", cut_short(), {"-t"}, "README.TXT: OK\nDOC/: OK\n", cut, 3, {}},
        {"cut short", "CUT.EXE", cut_short(), {"-x"}, "README.TXT\nDOC/\n", cut, 3,
         {{"README.TXT", "Ahoj\nsvete\n"}, {"DOC/", ""}}},
        {"large, cut short", "CUT.EXE", large_cut_short(), {"-l"},
         heading() + "   3145728    3145728      0 2023-01-02 03:04:06 A--- " +
             hex(zuv::crc32_of(extract_test::sample_data(3 << 20))) + " B-- BIG.BIN\n" +
             totals("   3145728    3145728", "1 member"),
         "zuv: CUT.EXE: damaged archive: the file ends inside the archive after 1 member; the rest cannot be read\n", 3, {}},
        {"large, cut short", "CUT.EXE", large_cut_short(), {"-x"}, "",
         "zuv: CUT.EXE: BIG.BIN: the file ends inside the archive; the rest of the archive cannot be read\n", 3, {}},
        {"code-page names", "CP.EXE", code_page_names(), {"-l"},
         heading() + "         6          6      0 2023-01-02 03:04:06 A--- " + hex(zuv::crc32_of(e2e::bytes_of("cesky\n"))) +
             " B-- " + UTF8_NAME + "\n" + totals("         6          6", "1 member"),
         "", 0, {}},
        {"code-page names", "CP.EXE", code_page_names(), {"-x"}, std::string(UTF8_NAME) + "\n", "", 0, {{UTF8_NAME, "cesky\n"}}},
        {"code-page names, another page", "CP.EXE", code_page_names(), {"-x", "--codepage", "437"},
         "P\xe2\x81\xbf\xe2\x95\x93LI\xc2\xb5.TXT\n", "", 0, {{"P\xe2\x81\xbf\xe2\x95\x93LI\xc2\xb5.TXT", "cesky\n"}}},
        {"no archive", "NOTES.TXT", e2e::bytes_of("just text\n"), {"-t"}, "",
         "zuv: NOTES.TXT: not a ZUV archive (no archive header in it)\n", 3, {}},
        {"missing", "MISSING.EXE", {}, {"-l"}, "", "zuv: MISSING.EXE: No such file or directory\n", 3, {}},
        {"a directory", "DIR.EXE", {}, {"-x"}, "", "zuv: DIR.EXE: Is a directory\n", 3, {}, true},
        {"an empty file", "EMPTY.EXE", {}, {"-l"}, "", "zuv: EMPTY.EXE: not a ZUV archive (the file is empty)\n", 3, {}, false,
         true},
    };
    // The checks in run_case() are EXPECTs, so a failing row does not keep the later ones from
    // running; the label tells which row it was.
    for (const Case &c : cases) run_case(c);
}

}  // namespace
