// The packer and the names DOS can hold: refused by default, each offending
// path named; made short with --dos-names, extracted and found again
// through the name map.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "name_tree_fixture.h"

namespace {

namespace fs = std::filesystem;

std::string text_of(const zuv::Bytes &bytes) { return std::string(bytes.begin(), bytes.end()); }

const char NOT_8_3[] = "is not an 8.3 name (1 to 8 characters, optionally a dot and 1 to 3 more)";

// Every failing name of the tree is named with its reason, the run ends
// with status 1, and no output (nor a temporary one) is written.
TEST(ZuvNames, EveryNameDosCannotHoldIsNamedAndNothingIsWritten) {
    e2e::TempDir dir;
    e2e::write_name_tree(dir.path());
    e2e::RunResult result = e2e::run_zuv({"SETUP.EXE", "tree"}, dir.path());
    EXPECT_EQ(result.errors, std::string("zuv: tree/LONGFILENAME1.TXT: 'LONGFILENAME1.TXT' ") + NOT_8_3 + "\n" +
                                 "zuv: tree/LONGFILENAME2.TXT: 'LONGFILENAME2.TXT' " + NOT_8_3 + "\n" +
                                 "zuv: tree/a+b.c: 'a+b.c' contains '+', which DOS does not allow in names\n"
                                 "zuv: tree/bud-frogs.cow: 'bud-frogs.cow' " + NOT_8_3 + "\n" +
                                 "zuv: tree/con.txt: 'con.txt' is the DOS device name CON\n"
                                 "zuv: tree/long directory: 'long directory' contains a space, which DOS does not "
                                 "allow in names\n"
                                 "zuv: tree/ls.1.gz: 'ls.1.gz' has a second dot\n"
                                 "zuv: tree/my file: 'my file' contains a space, which DOS does not allow in names\n"
                                 "zuv: tree/readme: 'readme' is the same name for DOS as tree/README\n"
                                 "zuv: tree/\xe6\x97\xa5.txt: '\xe6\x97\xa5.txt' cannot be stored: '\xe6\x97\xa5' "
                                 "(U+65E5) is not in code page 852\n"
                                 "zuv: 10 names or comments cannot be stored; nothing written (--dos-names gives "
                                 "names short ones DOS can hold)\n");
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(e2e::list_directory(dir.path()), std::vector<std::string>{"tree"});
}

// With --dos-names the tree is packed; extracted natively, every original
// is found under the name the map gives it (or its own name in upper
// case), with its bytes. Without --name-map the map goes to standard error.
TEST(ZuvNames, ADosNamesTreeExtractsToTheOriginalsThroughTheMap) {
    e2e::TempDir dir;
    e2e::write_name_tree(dir.path());
    e2e::RunResult packed = e2e::run_zuv({"--dos-names", "--name-map", "MAP.TXT", "SETUP.EXE", "tree"}, dir.path());
    ASSERT_EQ(packed.exit_code, 0) << packed.errors;
    EXPECT_EQ(packed.output + packed.errors, "");
    std::string map = text_of(e2e::read_file(dir.file("MAP.TXT")));
    EXPECT_EQ(map,
              "TREE\\LONGFI~1.TXT\ttree/LONGFILENAME1.TXT\n"
              "TREE\\LONGFI~2.TXT\ttree/LONGFILENAME2.TXT\n"
              "TREE\\A_B~1.C\ttree/a+b.c\n"
              "TREE\\BUD-FR~1.COW\ttree/bud-frogs.cow\n"
              "TREE\\CON~1.TXT\ttree/con.txt\n"
              "TREE\\LONG_D~1\ttree/long directory\n"
              "TREE\\LONG_D~1\\INNER.TXT\ttree/long directory/inner.txt\n"
              "TREE\\LS_1~1.GZ\ttree/ls.1.gz\n"
              "TREE\\MY_FIL~1\ttree/my file\n"
              "TREE\\README~1\ttree/readme\n"
              "TREE\\_~1.TXT\ttree/\xe6\x97\xa5.txt\n");
    fs::create_directory(dir.file("out"));
    e2e::RunResult run = e2e::run_zedevu("../SETUP.EXE", {"-x", "-y", "-i"}, dir.file("out"));
    EXPECT_EQ(run.exit_code, 0) << run.output;
    auto expected = e2e::expected_name_tree(map);
    size_t found = 0;
    for (auto it = fs::recursive_directory_iterator(dir.file("out")); it != fs::recursive_directory_iterator(); ++it)
        found++;
    EXPECT_EQ(found, expected.size());
    for (const auto &entry : expected) {
        std::string path = dir.file("out/" + entry.first);
        if (entry.first.back() == '/') EXPECT_TRUE(fs::is_directory(path)) << entry.first;
        else EXPECT_EQ(e2e::read_file(path), entry.second) << entry.first;
    }
    e2e::RunResult again = e2e::run_zuv({"--dos-names", "AGAIN.EXE", "tree"}, dir.path());
    EXPECT_EQ(again.exit_code, 0);
    EXPECT_EQ(again.errors, map);
}

// A path whose directories would take more than 50 characters is refused,
// with --dos-names too: no short name makes it shorter.
TEST(ZuvNames, DirectoriesDeeperThanDosCanOpenAreRefused) {
    e2e::TempDir dir;
    std::string path = "D1234567/D2345678/D3456789/D4567890/D5678901/D67890";  // 8 * 5 + 6 + 5 separators = 51
    fs::create_directories(dir.file(path));
    e2e::write_file(dir.file(path + "/F.TXT"), std::string("deep\n"));
    fs::create_directories(dir.file("SHALLOW"));
    for (const char *names : {"", "--dos-names"}) {
        std::vector<std::string> arguments{"OUT.EXE", "D1234567"};
        if (*names) arguments.insert(arguments.begin(), names);
        e2e::RunResult result = e2e::run_zuv(arguments, dir.path());
        EXPECT_EQ(result.errors, "zuv: " + path + ": its directory path takes 51 characters as stored, more than the 50 "
                                 "DOS can open below a target directory (63 below the root, less 13 for the target "
                                 "directory)\n"
                                 "zuv: 1 name or comment cannot be stored; nothing written" +
                                     std::string(*names ? "" : " (--dos-names gives names short ones DOS can hold)") +
                                     "\n");
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_FALSE(e2e::file_exists(dir.file("OUT.EXE")));
    }
}

}  // namespace
