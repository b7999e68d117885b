// Critical errors (INT 24h) under DOSBox, raised by HOOK21.EXE as DOS raises
// them for a write-protected disk, in the middle of writing a member: the
// stub's own handler makes the write fail (Fail from DOS 3.1 on, Ignore
// before, with the failure remembered), so the module's write error ends
// the run with its message and exit code 1 and the part file is deleted;
// DOS's "Abort, Retry, Fail?" never comes up.
#include <gtest/gtest.h>

#include <filesystem>

#include "dosbox_runner.h"
#include "harness.h"

namespace {

zuv::Member member(const std::string &name, size_t size) {
    zuv::Member m;
    m.name = name;
    for (size_t i = 0; i < size; i++) m.data.push_back((uint8_t)(i * 7 + i / 251));
    m.date_time = zuv::dos_stamp(2024, 1, 2, 3, 4, 6);
    return m;
}

// The first member needs one write, the second (stored, 60000 bytes) three
// of at most 26624: the error comes with the second member's second write.
TEST(DosCriticalError, AWriteProtectedDiskIsTheModulesWriteErrorOnEveryDos) {
    struct Case {
        const char *what;
        std::vector<std::string> options;
    };
    const std::vector<Case> table = {
        {"DOSBox's own DOS: Fail", {}},
        {"DOS 3.30: Fail", {"/V031E"}},
        {"DOS 3.00: Ignore", {"/V0300"}},
        {"DOS 2.11: Ignore", {"/V020B", "/AC:\\SFX.EXE"}},
    };
    e2e::TempDir root, native;
    zuv::MainHeader main;
    main.date_time = zuv::dos_stamp(2024, 1, 2, 3, 4, 6);
    std::vector<zuv::Member> members = {member("FIRST.BIN", 100), member("BIG.BIN", 60000), member("LAST.BIN", 10)};
    zuv::Bytes sfx = zuv::make_sfx(e2e::read_file(ZEDEVU_EXE), zuv::build_archive(main, members));
    e2e::write_file(root.file("SFX.EXE"), sfx);
    e2e::write_file(native.file("SFX.EXE"), sfx);
    std::filesystem::copy_file(DOS_HOOK21_EXE, root.file("HOOK21.EXE"));
    std::vector<dosbox::DosCase> cases;
    for (const Case &c : table) {
        std::vector<std::string> arguments = c.options;
        for (const char *word : {"/W3", "C:\\L.LOG", "C:\\SFX.EXE", "-y", "-i"}) arguments.push_back(word);
        cases.push_back({"HOOK21.EXE", arguments, "", {}, {}});
    }
    std::vector<dosbox::DosResult> results = dosbox::run_batch(root.path(), cases);
    std::string whole_run = e2e::run_zedevu("SFX.EXE", {"-y", "-i"}, native.path()).output;
    const std::string cut = "Rozbaluji BIG.BIN, ";
    std::string expected = whole_run.substr(0, whole_run.find(cut) + cut.size()) +
                           "\nNedokazu zapsat data do souboru!  Neni jiz zaplnen disk?\n";
    for (size_t i = 0; i < table.size(); i++) {
        EXPECT_EQ(dosbox::replace_all(dosbox::unix_lines(results[i].output), "C:\\SFX.EXE", "SFX.EXE"), expected)
            << table[i].what;
        EXPECT_EQ(results[i].exit_code, 1) << table[i].what;
        EXPECT_EQ(e2e::list_directory(results[i].directory), std::vector<std::string>{"FIRST.BIN"}) << table[i].what;
    }
}

}  // namespace
