// The DOS stub under DOSBox against native zedevu: the same archives and
// command lines must print the same text (once DOS line ends are made Unix
// ones and the printed own path is the native one) with the same exit code,
// and leave the same files, byte for byte (text members with CR LF line
// ends on both).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "dosbox_runner.h"
#include "harness.h"
#include "seal.h"

namespace {

namespace fs = std::filesystem;

// The stub in front of every archive: ZEDEVU.EXE, or the stack probe's copy.
const char *stub_path = ZEDEVU_EXE;
zuv::Bytes dos_stub() { return e2e::read_file(stub_path); }

const uint32_t STAMP = zuv::dos_stamp(2024, 5, 17, 13, 45, 30);
const char DISPLAY_PROGRAM[] = "ZUV$DISP.EXE";

zuv::Member member(const std::string &name, const std::string &text, uint8_t file_type = zuv::TYPE_BINARY,
                   uint8_t method = 0) {
    zuv::Member m = e2e::member_of(name, text, STAMP);
    m.file_type = file_type;
    m.method = method;
    return m;
}

// Text that compresses, long enough to fill the 26624-byte window a few times.
std::string long_text(size_t size) {
    std::string text;
    for (unsigned line = 0; text.size() < size; line++)
        text += "Radek " + std::to_string(line) + ": " + std::string(line % 37, "abcdefgh"[line % 8]) + "\n";
    text.resize(size);
    return text;
}

zuv::Bytes sfx_of(const zuv::MainHeader &main, const std::vector<zuv::Member> &members) {
    return zuv::make_sfx(dos_stub(), zuv::build_archive(main, members));
}

zuv::Bytes archive_of(const std::string &comment, const std::vector<zuv::Member> &members) {
    zuv::MainHeader main;
    main.comment = comment;
    main.date_time = STAMP;
    return sfx_of(main, members);
}

zuv::Bytes plain_archive() {
    return archive_of("Ukazkovy archiv.\n", {member("README.TXT", "Dobry den.\nRadek dva.\n", zuv::TYPE_TEXT),
                                             member("DATA.BIN", std::string("\x00\x01\x02\xff\r\n", 6)),
                                             member("DOC\\NOTES.TXT", "poznamky\n", zuv::TYPE_TEXT)});
}

zuv::Bytes compressed_archive() {
    return archive_of("", {member("M1.TXT", long_text(70000), zuv::TYPE_TEXT, 1),
                           member("M2.BIN", long_text(30000), zuv::TYPE_BINARY, 2),
                           member("M3.BIN", long_text(5000), zuv::TYPE_BINARY, 3),
                           member("EMPTY.BIN", "", zuv::TYPE_BINARY, 1),
                           member("STORED.BIN", long_text(60000), zuv::TYPE_BINARY, 0)});
}

// Members larger than the packer's pieces: each piece ends its last
// block and the next one's bits are joined on at any bit, with matches
// reaching back across the cut.
zuv::Bytes pieces_archive() {
    zuv::Member garbled = member("KUSY.BIN", long_text(2300000), zuv::TYPE_BINARY, 2);
    garbled.password = "heslo";
    garbled.password_modifier = 0x33;
    return archive_of("", {member("KUSY.TXT", long_text(4500000), zuv::TYPE_TEXT, 1), garbled});
}

zuv::Bytes garbled_archive() {
    zuv::Member secret = member("TAJNE.TXT", long_text(3000), zuv::TYPE_TEXT, 1);
    secret.password = "heslo";
    secret.password_modifier = 0x5A;
    return archive_of("", {secret, member("VEREJNE.TXT", "pro vsechny\n", zuv::TYPE_TEXT)});
}

zuv::Bytes crc_error_archive() {
    zuv::Member bad = member("SPATNE.BIN", long_text(1000), zuv::TYPE_BINARY, 1);
    bad.file_crc = 0x12345678;
    return archive_of("", {bad, member("DOBRE.BIN", "dobre\n")});
}

zuv::Bytes directories_archive() {
    zuv::Member directory = member("PRAZDNY", "", zuv::TYPE_DIRECTORY);
    return archive_of("", {directory, member("A\\B\\C.BIN", "hluboko\n"), member("A\\D.BIN", "mene\n")});
}

zuv::Bytes sealed_archive(const std::string &signature) {
    zuv::MainHeader main;
    main.date_time = STAMP;
    main.flags = zuv::FLAG_SECURED;
    std::vector<zuv::Member> members = {member("OBALKA.TXT", "zapecetenu\n", zuv::TYPE_TEXT)};
    main.envelope_position = (uint32_t)sfx_of(main, members).size();
    zuv::Bytes file = sfx_of(main, members);
    zuv::append_envelope(file, signature);
    return file;
}

zuv::Bytes secured_archive() { return sealed_archive("Podepsano: projekt ZEDEVU"); }
zuv::Bytes control_signature_archive() { return sealed_archive("Podpis \x1b[2J\x1b[31mcerveny\x07\r\nradek"); }

// A larger file sealed by the packer itself, which takes the digest a
// block at a time, checked by the stub's digest over its 512-byte reads.
zuv::Bytes packer_sealed_archive() {
    e2e::TempDir dir;
    e2e::write_file(dir.file("DATA.TXT"), long_text(200000));
    e2e::RunResult packed =
        e2e::run_zuv({"--stub", stub_path, "--seal", "Zapecetil balic", "SEALED.EXE", "DATA.TXT"}, dir.path());
    EXPECT_EQ(packed.exit_code, 0) << packed.errors;
    return e2e::read_file(dir.file("SEALED.EXE"));
}

zuv::Bytes damaged_envelope_archive() {
    zuv::Bytes file = secured_archive();
    file[file.size() - 130] ^= 0x01;  // a byte of the archive, under the digest
    return file;
}

// The main header's CRC no longer matches: the search finds no archive.
zuv::Bytes damaged_main_header() {
    zuv::Bytes sfx = plain_archive();
    sfx[dos_stub().size() + 10] ^= 0x55;
    return sfx;
}

// A member header whose CRC is wrong, behind a sound main header.
zuv::Bytes damaged_member_header() {
    zuv::Layout layout;
    zuv::MainHeader main;
    main.date_time = STAMP;
    zuv::Bytes archive = zuv::build_archive(main, {member("A.BIN", "a\n"), member("B.BIN", "b\n")}, &layout);
    archive[layout.member_headers[1] + 8] ^= 0x01;
    return zuv::make_sfx(dos_stub(), archive);
}

zuv::Bytes empty_archive() { return archive_of("", {}); }
zuv::Bytes switch_line_archive() { return archive_of("))-l\nKomentar za radkem prepinacu.\n", {member("X.BIN", "x\n")}); }
zuv::Bytes control_comment_archive() { return archive_of("Barvy: \x1b[31mcervena\x1b[0m\x07\n", {}); }
zuv::Bytes control_switch_archive() { return archive_of("))-l\x1b[2J\n", {}); }
zuv::Bytes stub_only() { return dos_stub(); }
// A name and comments in code page 852 (PŘÍLIŠ.TXT, Žluťoučký kůň): DOS
// prints their bytes as they are, and so does the native build with the
// code page raw.
zuv::Bytes code_page_archive() {
    zuv::Member named = member("P\xfc\xd6LI\xe6.TXT", "text\n", zuv::TYPE_TEXT);
    named.comment = "\xa6lu\x9cou\x9fk\xec k\x85\xe5\n";
    return archive_of("Archiv: \xa6lu\x9cou\x9fk\xec\n", {named});
}

// Names DOS reads in its own way: components of dots alone, '/' without
// the forward-slash flag, devices, characters DOS refuses, a second dot,
// empty names (also a base name past the name's end), a final "." and a
// missing directory; each settled before anything is written.
zuv::Bytes names_archive() {
    zuv::Member past_the_name = member("ABC", "za jmenem\n");
    past_the_name.base_name_offset = 10;
    std::vector<zuv::Member> members;
    for (const char *name : {"...\\Y0.TXT", "A\\...\\Y7.TXT", ".../Y5.TXT", "..../Y6.TXT", "A/../../Y3.TXT", "DOC/A.TXT", "",
                             "CON", "NUL", "AUX.TXT", "a\x01" "b.txt", "CLOCK$", "COM1\\Q.TXT", "LPT3.DOC", "A B.TXT",
                             "A,B.TXT", "A+B.TXT", "A*B.TXT", "A.B.C", "A\\...", "A\\.", "DOC\\"})
        members.push_back(member(name, std::string("obsah ") + name + "\n"));
    members.push_back(member("DOC\\", "", zuv::TYPE_DIRECTORY));
    members.push_back(past_the_name);
    members.push_back(member("KONEC.TXT", "konec\n"));
    return archive_of("", members);
}

struct ExistingFile {
    std::string name;
    std::string content;
};

struct DifferentialCase {
    const char *what;
    zuv::Bytes (*archive)();
    std::vector<std::string> arguments;
    std::string input;
    std::vector<ExistingFile> existing;  // in the case's directory beforehand
    bool display = false;                // the display program sits beside it
};

const std::vector<DifferentialCase> &cases() {
    static const std::vector<DifferentialCase> table = {
        {"help", plain_archive, {"-?"}, "", {}},
        {"help with the other switch character", plain_archive, {"/h"}, "", {}},
        {"a letter that is no switch", plain_archive, {"-q"}, "", {}},
        {"listing", plain_archive, {"-l"}, "", {}},
        {"verbose listing", plain_archive, {"-v"}, "", {}},
        {"test", plain_archive, {"-t"}, "", {}},
        {"listing of an empty archive", empty_archive, {"-l"}, "", {}},
        {"continue question answered no", plain_archive, {"-e"}, "n\r\n", {}},
        {"continue question answered Konec", plain_archive, {"-x"}, "konec\r\n", {}},
        {"continue question answered wrongly, then no", plain_archive, {"-e"}, "mozna\r\nNE\r\n", {}},
        {"continue question at end of input", plain_archive, {"-e"}, "", {}},
        {"continue question answered yes", plain_archive, {"-e"}, "a\r\n", {}},
        {"target directory asked for and refused", plain_archive, {"-b", "-w", "OUT\\"}, "n\r\n\r\n", {}},
        {"target directory asked for and given", plain_archive, {"-b", "-w", "-m"}, "jinam\r\n", {}},
        {"extraction with every answer yes", plain_archive, {"-y"}, "", {}},
        {"extraction under stored paths", plain_archive, {"-x", "-y"}, "", {}},
        {"extraction into a target directory", plain_archive, {"-x", "-y", "CIL\\"}, "", {}},
        {"the comment's switch line", switch_line_archive, {}, "", {}},
        {"control characters of the comment shown as ?", control_comment_archive, {"-l"}, "", {}},
        {"control characters kept with -a", control_comment_archive, {"-l", "-a"}, "", {}},
        {"a control character as a default switch shown as ?", control_switch_archive, {}, "", {}},
        {"control characters of the signature shown as ?", control_signature_archive, {"-t"}, "", {}},
        {"a damaged main header", damaged_main_header, {"-l"}, "", {}},
        {"a damaged member header", damaged_member_header, {"-l"}, "", {}},
        {"a module without an archive", stub_only, {"-l"}, "", {}},
        {"file specs", plain_archive, {"-l", "*.TXT", "DATA.BIN"}, "", {}},
        {"output to the null device with -*", plain_archive, {"-l", "-*", "-y"}, "", {}},
        {"compressed members of every method", compressed_archive, {"-y"}, "", {}},
        {"compressed members tested", compressed_archive, {"-t"}, "", {}},
        {"compressed members listed", compressed_archive, {"-v"}, "", {}},
        {"compressed members extracted quietly", compressed_archive, {"-y", "-i"}, "", {}},
        {"members packed in pieces", pieces_archive, {"-y", "-i", "-gheslo"}, "", {}},
        {"a garbled member without a password", garbled_archive, {"-y"}, "", {}},
        {"a garbled member with its password", garbled_archive, {"-y", "-gheslo"}, "", {}},
        {"a garbled member with a wrong password", garbled_archive, {"-y", "-gspatne"}, "", {}},
        {"a CRC error", crc_error_archive, {"-y"}, "", {}},
        {"directories made on the way", directories_archive, {"-x", "-y"}, "", {}},
        {"directories asked for", directories_archive, {"-x", "-w"}, "a\r\nn\r\n", {}},
        {"an existing file kept", plain_archive, {"-w"}, "n\r\n", {{"README.TXT", "stary"}}},
        {"an existing file overwritten", plain_archive, {"-w"}, "a\r\n", {{"README.TXT", "stary"}}},
        {"only new files", plain_archive, {"-n", "-y"}, "", {{"DATA.BIN", "jiny\n"}}},
        {"an intact envelope", secured_archive, {"-y"}, "", {}},
        {"an envelope the packer sealed over a larger file, tested", packer_sealed_archive, {"-t"}, "", {}},
        {"an envelope not checked", damaged_envelope_archive, {"-l", "-s"}, "", {}},
        {"a damaged envelope, after the pause", damaged_envelope_archive, {"-l"}, "", {}},
        {"the display program", compressed_archive, {"-y", "-d"}, "", {}, true},
        {"the display program while testing", plain_archive, {"-t", "-d"}, "", {}, true},
        {"names and comments in code page 852 listed", code_page_archive, {"-v"}, "", {}},
        {"names in code page 852 tested", code_page_archive, {"-t"}, "", {}},
        {"names DOS reads its own way, under stored paths", names_archive, {"-x", "-y", "CIL\\"}, "", {}},
        {"names DOS reads its own way, as base names", names_archive, {"-e", "-y", "CIL\\"}, "", {}},
        {"names DOS reads its own way, every question answered no", names_archive, {"-x", "-w"},
         "n\r\nn\r\nn\r\nn\r\nn\r\nn\r\nn\r\nn\r\nn\r\nn\r\n", {}},
    };
    return table;
}

std::string case_module(size_t index) { return dosbox::case_name(index) + ".EXE"; }

// Every case's module into root and its DOS run; the results of one start.
std::vector<dosbox::DosResult> run_under_dosbox(const std::string &root, const std::string &fixtures) {
    std::vector<dosbox::DosCase> dos_cases;
    for (size_t i = 0; i < cases().size(); i++) {
        const DifferentialCase &c = cases()[i];
        e2e::write_file(root + "/" + case_module(i), c.archive());
        dosbox::DosCase dos_case{case_module(i), c.arguments, c.input, {}, {}};
        for (const ExistingFile &file : c.existing) {
            std::string host = fixtures + "/" + dosbox::case_name(i) + "/" + file.name;
            fs::create_directories(fs::path(host).parent_path());
            e2e::write_file(host, file.content);
            dos_case.files.push_back(host);
        }
        if (c.display) dos_case.files.push_back(ZUV_DISP_EXE);
        dos_cases.push_back(dos_case);
    }
    return dosbox::run_batch(root, dos_cases);
}

std::vector<std::pair<std::string, zuv::Bytes>> files_left(const std::string &directory) {
    auto files = dosbox::tree_of(directory);
    files.erase(std::remove_if(files.begin(), files.end(), [](const auto &file) { return file.first == DISPLAY_PROGRAM; }),
                files.end());
    return files;
}

// What lies beside the cases' directories that the runs themselves did not
// put there: the modules, the cases' directories and, under DOS, the
// runner's own files are expected; anything else was written outside.
std::vector<std::string> strays_beside_the_cases(const std::string &root) {
    static const std::regex expected("C[0-9]+(\\.(EXE|IN|OUT|RC))?|T\\.BAT|DOSBOX\\.(CNF|LOG)|DONE\\.TXT|STACK\\.TXT");
    std::vector<std::string> strays;
    for (const auto &entry : fs::directory_iterator(root)) {
        std::string name = entry.path().filename().string();
        if (!std::regex_match(name, expected)) strays.push_back(name);
    }
    return strays;
}

// Every case, native and DOS, the DOS ones in one DOSBox start.
TEST(DosStub, PrintsWhatTheNativeBuildPrintsAndLeavesTheSameFiles) {
    e2e::TempDir dos_root, native_root, fixtures;
    std::vector<dosbox::DosResult> dos_results = run_under_dosbox(dos_root.path(), fixtures.path());
    for (size_t i = 0; i < cases().size(); i++) {
        const DifferentialCase &c = cases()[i];
        std::string name = dosbox::case_name(i);
        fs::copy_file(dos_root.file(case_module(i)), native_root.file(case_module(i)));
        fs::create_directory(native_root.file(name));
        for (const ExistingFile &file : c.existing) e2e::write_file(native_root.file(name + "/" + file.name), file.content);
        if (c.display) fs::copy_file(ZUV_DISP_NATIVE, native_root.file(name + "/" + DISPLAY_PROGRAM));
        e2e::RunOptions options;
        options.input = c.input;
        options.env = {"ZEDEVU_CODEPAGE=raw"};  // the bytes of names and comments, as DOS prints them
        e2e::RunResult native = e2e::run_zedevu("../" + case_module(i), c.arguments, native_root.file(name), options);
        std::string dos_output =
            dosbox::replace_all(dosbox::unix_lines(dos_results[i].output), "C:\\" + case_module(i), "../" + case_module(i));
        bool silenced = std::find(c.arguments.begin(), c.arguments.end(), "-*") != c.arguments.end();
        if (!silenced) {
            EXPECT_NE(native.output, "") << c.what;  // the banner at least
        }
        EXPECT_EQ(dos_output, native.output) << c.what;
        EXPECT_EQ(dos_results[i].exit_code, native.exit_code) << c.what;
        EXPECT_EQ(files_left(dos_results[i].directory), files_left(native_root.file(name))) << c.what;
    }
    EXPECT_EQ(strays_beside_the_cases(dos_root.path()), std::vector<std::string>{});
    EXPECT_EQ(strays_beside_the_cases(native_root.path()), std::vector<std::string>{});
}

// The same runs with a copy of the stub that paints its free memory and
// reports how deep the stack went; the linker keeps 2048 bytes for it.
TEST(DosStub, TheStackStaysWellInsideItsReserve) {
    stub_path = DOS_STACK_PROBE_EXE;
    e2e::TempDir dos_root, fixtures;
    run_under_dosbox(dos_root.path(), fixtures.path());
    stub_path = ZEDEVU_EXE;
    std::string report = dosbox::unix_lines([&] {
        zuv::Bytes bytes = e2e::read_file(dos_root.file("STACK.TXT"));
        return std::string(bytes.begin(), bytes.end());
    }());
    unsigned deepest = 0, runs = 0;
    for (size_t at = 0; at < report.size(); at = report.find('\n', at) + 1, runs++)
        deepest = std::max(deepest, (unsigned)std::stoul(report.substr(at)));
    std::printf("stack: %u bytes at most over %u runs\n", deepest, runs);
    EXPECT_EQ(runs, cases().size());
    EXPECT_LT(deepest, 1536u);
}

}  // namespace
