// The stub's temporaries under DOSBox: a leftover of an earlier run is
// deleted before the next temporary is made, unless another machine's run
// holds its lock (the INT 21h hook plays the network drive's SHARE, which
// DOSBox does not have).
#include <gtest/gtest.h>

#include <filesystem>

#include "dosbox_runner.h"
#include "harness.h"

namespace {

namespace fs = std::filesystem;

const uint32_t STAMP = zuv::dos_stamp(2024, 1, 2, 3, 4, 6);

TEST(DosTemporaries, ALeftoverGoesUnlessAnotherRunLocksIt) {
    struct Case {
        const char *what;
        bool locked;    // run under the hook, every lock refused
        bool replacing;  // A.TXT there before
        std::vector<std::string> left;  // the files of the module's form afterwards
    };
    const std::vector<Case> table = {
        {"a leftover", false, false, {}},
        {"a leftover, over a file", false, true, {}},
        {"a locked leftover", true, false, {"ZEDEVU$0.TMP"}},
        {"a locked leftover, over a file", true, true, {"ZEDEVU$0.TMP"}},
    };
    e2e::TempDir root, fixtures;
    zuv::MainHeader main;
    main.date_time = STAMP;
    e2e::write_file(root.file("SFX.EXE"), zuv::make_sfx(e2e::read_file(ZEDEVU_EXE),
                                                        zuv::build_archive(main, {e2e::member_of("A.TXT", "new", STAMP)})));
    fs::copy_file(DOS_HOOK21_EXE, root.file("HOOK21.EXE"));
    e2e::write_file(fixtures.file("ZEDEVU$0.TMP"), "left");
    e2e::write_file(fixtures.file("A.TXT"), "old");
    std::vector<dosbox::DosCase> cases;
    for (const Case &c : table) {
        std::vector<std::string> files = {fixtures.file("ZEDEVU$0.TMP")};
        if (c.replacing) files.push_back(fixtures.file("A.TXT"));
        if (c.locked)
            cases.push_back({"HOOK21.EXE", {"/L", "C:\\L.LOG", "C:\\SFX.EXE", "-y", "-i"}, "", {}, files});
        else
            cases.push_back({"SFX.EXE", {"-y", "-i"}, "", {}, files});
    }
    std::vector<dosbox::DosResult> results = dosbox::run_batch(root.path(), cases);
    for (size_t i = 0; i < table.size(); i++) {
        const Case &c = table[i];
        std::string output = dosbox::unix_lines(results[i].output);
        EXPECT_EQ(output, e2e::opening("SFX.EXE", "C:\\SFX.EXE") + "Archiv vytvoren   : 2024-01-02 03:04:06\n" +
                              "Rozbaluji A.TXT, OK   \n    1 soubor(u)\n")
            << c.what;
        EXPECT_EQ(results[i].exit_code, 0) << c.what;
        std::vector<std::string> left;
        for (const auto &file : dosbox::tree_of(results[i].directory)) {
            if (file.first == "A.TXT") {
                EXPECT_EQ(file.second, e2e::bytes_of("new")) << c.what;
            }
            if (file.first.rfind("ZEDEVU", 0) == 0) {
                left.push_back(file.first);
                EXPECT_EQ(file.second, e2e::bytes_of("left")) << c.what;
            }
        }
        EXPECT_EQ(left, c.left) << c.what;
    }
}

}  // namespace
