// Selection of members by the file specs of the command line, seen
// through the verbose listing of a real self-extracting file.
#include <gtest/gtest.h>

#include <cstdio>

#include <string>
#include <vector>

#include "harness.h"

namespace {

const uint32_t STAMP_1996 = 0x20E11640u;  // 1996-07-01 02:50:00

// Stored names, in archive order; doc\b.txt keeps its lower-case path.
const std::vector<std::string> NAMES = {"A.TXT", "DOC\\A.TXT", "X\\DOC\\A.TXT", "README", "FILE.TXT", "doc\\b.txt"};

std::string intro() { return e2e::intro("SETUP.EXE", "1996-07-01 02:50:00"); }

// Members of one byte each; base_name_offsets, where given, replaces the
// offset that the name's last backslash would give.
void write_module(const e2e::TempDir &dir, const std::vector<std::string> &names,
                  const std::vector<uint16_t> &base_name_offsets = {}) {
    std::vector<zuv::Member> members;
    for (size_t i = 0; i < names.size(); i++) {
        zuv::Member m = e2e::member_of(names[i], "x", STAMP_1996);
        if (i < base_name_offsets.size()) m.base_name_offset = base_name_offsets[i];
        m.file_crc = 0x12345678u;
        members.push_back(m);
    }
    zuv::MainHeader main;
    main.date_time = STAMP_1996;
    e2e::write_file(dir.file("SETUP.EXE"), zuv::make_sfx(zuv::minimal_stub(), zuv::build_archive(main, members)));
}

// The verbose listing of the given members, all built by write_module; a
// name with a backslash or a colon has a path part.
std::string verbose_listing_of(const std::vector<std::string> &names) {
    if (names.empty()) return "    0 soubor(u)\n";
    std::string text =
        "Kompletni jmeno souboru/Komentar\n"
        "Rev Host OS    Original    Sbaleny Pomer DatumCas modifik. CRC-32   Atr. TPMG\n"
        "------------ ---------- ---------- ----- ----------------- -------- ---- ----\n";
    for (const std::string &name : names) {
        std::string padded = name + std::string(name.size() < 12 ? 12 - name.size() : 0, ' ');
        bool has_path = name.find_first_of("\\:") != std::string::npos;
        text += padded + "\n11  MS-DOS            1          1 1.000 96-07-01 02:50:00 12345678 A--W B" +
                (has_path ? "+" : " ") + "0 \n";
    }
    char totals[80];
    snprintf(totals, sizeof totals, " %5d files %10d %10d 1.000\n", (int)names.size(), (int)names.size(),
             (int)names.size());
    return text + "------------ ---------- ---------- -----\n" + totals;
}

// Name-only file specs match in every directory, file specs with a path
// only that exact stored path, -p ties name-only ones to the top level;
// members come in archive order, each once.
TEST(Selection, FileSpecsChooseTheListedMembers) {
    const struct {
        std::vector<std::string> arguments;
        std::vector<std::string> listed;
    } cases[] = {
        {{"-v"}, NAMES},
        {{"-v", "*.TXT"}, {"A.TXT", "DOC\\A.TXT", "X\\DOC\\A.TXT", "FILE.TXT", "doc\\b.txt"}},
        {{"-v", "*"}, {"README"}},
        {{"-v", "FILE.*"}, {"FILE.TXT"}},
        {{"-v", "DOC\\*.TXT"}, {"DOC\\A.TXT"}},
        {{"-v", "doc\\*.*"}, {"DOC\\A.TXT"}},
        {{"-v", "x\\doc\\a.txt"}, {"X\\DOC\\A.TXT"}},
        {{"-v", "b.txt"}, {"doc\\b.txt"}},
        {{"-v", "DOC\\B.TXT"}, {}},
        {{"-v", "-p", "*.TXT"}, {"A.TXT", "FILE.TXT"}},
        {{"-v", "-p", "*.*"}, {"A.TXT", "README", "FILE.TXT"}},
        {{"-vp", "DOC\\A.TXT"}, {"DOC\\A.TXT"}},
        {{"-v", "a.txt", "A.TXT", "a.txt"}, {"A.TXT", "DOC\\A.TXT", "X\\DOC\\A.TXT"}},
        {{"-v", "FILE.TXT", "README"}, {"README", "FILE.TXT"}},
        {{"-v", "*.TXT", "A.TXT", "*.*"}, NAMES},
    };
    e2e::TempDir dir;
    write_module(dir, NAMES);
    for (const auto &c : cases) {
        std::string label;
        for (const std::string &argument : c.arguments) label += argument + " ";
        e2e::RunResult result = e2e::run_zedevu("SETUP.EXE", c.arguments, dir.path());
        EXPECT_EQ(result.output, intro() + verbose_listing_of(c.listed)) << label;
        EXPECT_EQ(result.exit_code, 0) << label;
    }
}

// Sixty-four file specs are all used, the last one as well; a 65th is
// refused before the archive is read.
TEST(Selection, SixtyFourFileSpecsAndNoMore) {
    e2e::TempDir dir;
    write_module(dir, {"A.TXT", "LAST.TXT"});
    std::vector<std::string> arguments = {"-v"};
    for (int i = 1; i < 64; i++) arguments.push_back("N" + std::to_string(i) + ".X");
    arguments.push_back("LAST.TXT");
    e2e::RunResult accepted = e2e::run_zedevu("SETUP.EXE", arguments, dir.path());
    EXPECT_EQ(accepted.output, intro() + verbose_listing_of({"LAST.TXT"}));
    EXPECT_EQ(accepted.exit_code, 0);

    arguments.push_back("A.TXT");
    e2e::RunResult refused = e2e::run_zedevu("SETUP.EXE", arguments, dir.path());
    EXPECT_EQ(refused.output, e2e::opening("SETUP.EXE") + "\nPrilis mnoho parametru\n");
    EXPECT_EQ(refused.exit_code, 1);
}

// A file spec that ends in a backslash or a colon is the target
// directory when it comes first, and otherwise selects only the members
// stored with exactly that path and an empty base name. A colon ends a
// path part as a backslash does.
TEST(Selection, ColonsAndEmptyNameParts) {
    const struct {
        std::vector<std::string> arguments;
        std::vector<std::string> listed;
    } cases[] = {
        {{"-v", "X.X", "DOC\\"}, {"DOC\\"}},
        {{"-v", "DOC\\"}, {"A.TXT", "DOC\\", "DOC\\A.TXT", "B:", "C:X.TXT", "C:\\X.TXT"}},
        {{"-v", "A:", "B:"}, {"B:"}},
        {{"-v", "c:*.txt"}, {"C:X.TXT"}},
        {{"-v", "C:\\*.*"}, {"C:\\X.TXT"}},
        {{"-v", "X.TXT"}, {"C:X.TXT", "C:\\X.TXT"}},
        {{"-v", "-p", "*.*"}, {"A.TXT"}},
        {{"-v", "-p", "X.X", "DOC\\*.*"}, {"DOC\\", "DOC\\A.TXT"}},
    };
    e2e::TempDir dir;
    // "DOC\\" and "B:" have an empty base name; the colon names carry their
    // drive part as their path.
    write_module(dir, {"A.TXT", "DOC\\", "DOC\\A.TXT", "B:", "C:X.TXT", "C:\\X.TXT"}, {0, 4, 4, 2, 2, 3});
    for (const auto &c : cases) {
        std::string label;
        for (const std::string &argument : c.arguments) label += argument + " ";
        e2e::RunResult result = e2e::run_zedevu("SETUP.EXE", c.arguments, dir.path());
        EXPECT_EQ(result.output, intro() + verbose_listing_of(c.listed))
            << label;
        EXPECT_EQ(result.exit_code, 0) << label;
    }
}

}  // namespace
