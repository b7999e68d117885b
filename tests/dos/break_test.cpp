// Ctrl-Break and critical errors under DOSBox, raised by HOOK21.EXE as DOS
// raises them. A break (INT 23h) in the middle of writing a member, at the
// break poll or while a question waits for its answer ends the run with
// BREAK! and exit code 1; a critical error (INT 24h) while a member is
// written is the module's write error. The member being written is never
// left behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "dosbox_runner.h"
#include "harness.h"

namespace {

zuv::Member member(const std::string &name, size_t size) {
    zuv::Bytes data;
    for (size_t i = 0; i < size; i++) data.push_back((uint8_t)(i * 7 + i / 251));
    return e2e::member_of(name, data, zuv::dos_stamp(2024, 1, 2, 3, 4, 6));
}

// The first member needs one write, the second (stored, 60000 bytes) three
// of at most 26624: the third write of a run is the second member's second.
zuv::Bytes three_member_sfx() {
    zuv::MainHeader main;
    main.date_time = zuv::dos_stamp(2024, 1, 2, 3, 4, 6);
    std::vector<zuv::Member> members = {member("FIRST.BIN", 100), member("BIG.BIN", 60000), member("LAST.BIN", 10)};
    return zuv::make_sfx(e2e::read_file(ZEDEVU_EXE), zuv::build_archive(main, members));
}

// The break comes with the third write.
TEST(DosBreak, ABreakWhileWritingEndsTheRunAndRemovesThePartialFile) {
    e2e::TempDir root;
    e2e::write_file(root.file("SFX.EXE"), three_member_sfx());
    std::filesystem::copy_file(DOS_HOOK21_EXE, root.file("HOOK21.EXE"));
    std::vector<dosbox::DosCase> cases = {
        {"HOOK21.EXE", {"/B3", "C:\\B.LOG", "C:\\SFX.EXE", "-y", "-i"}, "", {}, {}},
        {"HOOK21.EXE", {"/B0", "C:\\N.LOG", "C:\\SFX.EXE", "-y", "-i"}, "", {}, {}},
    };
    std::vector<dosbox::DosResult> results = dosbox::run_batch(root.path(), cases);
    std::string output = dosbox::unix_lines(results[0].output);
    EXPECT_NE(output.find("Rozbaluji FIRST.BIN, OK   \nRozbaluji BIG.BIN, \nBREAK!\n"), std::string::npos) << output;
    EXPECT_EQ(output.substr(output.size() - 8), "\nBREAK!\n");
    EXPECT_EQ(results[0].exit_code, 1);
    EXPECT_EQ(e2e::list_directory(results[0].directory), std::vector<std::string>{"FIRST.BIN"});
    // Without the break the same run completes.
    EXPECT_EQ(results[1].exit_code, 0);
    EXPECT_EQ(e2e::list_directory(results[1].directory), (std::vector<std::string>{"BIG.BIN", "FIRST.BIN", "LAST.BIN"}));
}

// A break that DOS sees at the poll before each member (the status check of
// standard input) ends the run there: the first member listed, then BREAK!
// and exit code 1. With -d the start notice's poll comes first, so the
// second poll is the one before the first member, which is never tested.
TEST(DosBreak, ABreakAtThePollEndsTheRunBeforeTheNextStep) {
    e2e::TempDir root, native;
    zuv::MainHeader main;
    main.date_time = zuv::dos_stamp(2024, 1, 2, 3, 4, 6);
    std::vector<zuv::Member> members = {member("FIRST.BIN", 100), member("SECOND.BIN", 10), member("THIRD.BIN", 10)};
    zuv::Bytes sfx = zuv::make_sfx(e2e::read_file(ZEDEVU_EXE), zuv::build_archive(main, members));
    e2e::write_file(root.file("SFX.EXE"), sfx);
    std::filesystem::copy_file(DOS_HOOK21_EXE, root.file("HOOK21.EXE"));
    std::vector<dosbox::DosCase> cases = {
        {"HOOK21.EXE", {"/K2", "C:\\L.LOG", "C:\\SFX.EXE", "-l"}, "", {}, {}},
        {"HOOK21.EXE", {"/K2", "C:\\D.LOG", "C:\\SFX.EXE", "-t", "-d"}, "", {}, {ZUV_DISP_EXE}},
    };
    std::vector<dosbox::DosResult> results = dosbox::run_batch(root.path(), cases);
    e2e::write_file(native.file("SFX.EXE"), sfx);
    std::string listing = e2e::run_zedevu("SFX.EXE", {"-l"}, native.path()).output;
    std::string expected = listing.substr(0, listing.find("SECOND.BIN")) + "\nBREAK!\n";
    EXPECT_EQ(dosbox::replace_all(dosbox::unix_lines(results[0].output), "C:\\SFX.EXE", "SFX.EXE"), expected);
    EXPECT_EQ(results[0].exit_code, 1);
    std::string test_run = dosbox::unix_lines(results[1].output);
    EXPECT_EQ(test_run.substr(test_run.size() - 8), "\nBREAK!\n") << test_run;
    EXPECT_EQ(test_run.find("OK"), std::string::npos) << test_run;
    EXPECT_EQ(results[1].exit_code, 1);
}

// A break while a question waits for its line ends the run there and then:
// DOS would restart the read and wait for a whole line if the handler came
// back, which HOOK21 notes in its log. Nothing is extracted.
TEST(DosBreak, ABreakWhileAQuestionWaitsEndsTheRunAtOnce) {
    struct Case {
        const char *what;
        std::vector<std::string> arguments;
        const char *question;  // the native output up to here comes first
    };
    const std::vector<Case> table = {
        {"the continue question", {"-e"}, "Pokracovat s rozbalovanim? "},
        {"the target directory", {"-y", "-b"}, "(ENTER = aktivni adresar): "},
    };
    e2e::TempDir root, native;
    zuv::MainHeader main;
    main.date_time = zuv::dos_stamp(2024, 1, 2, 3, 4, 6);
    zuv::Bytes sfx = zuv::make_sfx(e2e::read_file(ZEDEVU_EXE), zuv::build_archive(main, {member("X.BIN", 10)}));
    e2e::write_file(root.file("SFX.EXE"), sfx);
    e2e::write_file(native.file("SFX.EXE"), sfx);
    std::filesystem::copy_file(DOS_HOOK21_EXE, root.file("HOOK21.EXE"));
    std::vector<dosbox::DosCase> cases;
    for (size_t i = 0; i < table.size(); i++) {
        std::vector<std::string> arguments = {"/Q1", "C:\\" + dosbox::case_name(i) + ".LOG", "C:\\SFX.EXE"};
        arguments.insert(arguments.end(), table[i].arguments.begin(), table[i].arguments.end());
        cases.push_back({"HOOK21.EXE", arguments, "a\r\n", {}, {}});
    }
    std::vector<dosbox::DosResult> results = dosbox::run_batch(root.path(), cases);
    for (size_t i = 0; i < table.size(); i++) {
        const Case &c = table[i];
        std::string native_output = e2e::run_zedevu("SFX.EXE", c.arguments, native.path()).output;
        size_t question_end = native_output.find(c.question) + std::string(c.question).size();
        EXPECT_EQ(dosbox::replace_all(dosbox::unix_lines(results[i].output), "C:\\SFX.EXE", "SFX.EXE"),
                  native_output.substr(0, question_end) + "\nBREAK!\n")
            << c.what;
        EXPECT_EQ(results[i].exit_code, 1) << c.what;
        EXPECT_TRUE(e2e::list_directory(results[i].directory).empty()) << c.what;
        zuv::Bytes log = e2e::read_file(root.file(dosbox::case_name(i) + ".LOG"));
        EXPECT_EQ(std::string(log.begin(), log.end()), "") << c.what;
    }
}

// A critical error on the third write, as DOS raises it for a write-protected
// disk: the stub's own handler makes the write fail (Fail from DOS 3.1 on,
// Ignore before, with the failure remembered), so the module's write error
// ends the run with its message and exit code 1 and the part file is
// deleted; DOS's "Abort, Retry, Fail?" never comes up.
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
    zuv::Bytes sfx = three_member_sfx();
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
