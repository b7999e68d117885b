// Load and execute under DOSBox: the display program's road from
// dos_run_program to the child and back.
#include <gtest/gtest.h>

#include <filesystem>

#include "dosbox_runner.h"
#include "harness.h"

namespace {

// The child gets the tail byte for byte, FCBs parsed from it and the
// environment; the caller carries on afterwards. DOS puts the child's own
// full path behind the environment whatever the block had there, and
// function 29h (as DOSBox has it) stops a file name only at the blank, so
// a path in the first word shows up in the FCBs as it does here.
TEST(DosExec, TheChildGetsTailFcbsAndEnvironmentAndTheCallerCarriesOn) {
    e2e::TempDir root;
    std::filesystem::copy_file(DOS_EXEC_TEST_EXE, root.file("EXECTEST.EXE"));
    std::vector<dosbox::DosCase> cases = {{"EXECTEST.EXE", {}, "", {}, {DOS_LOG_DISPLAY_EXE}}};
    std::vector<dosbox::DosResult> results = dosbox::run_batch(root.path(), cases);
    EXPECT_EQ(results[0].output,
              "before\r\n"
              "tail 24 [ A.EXE X.TXT 100 50 20 E<0D>]\r\n"
              "fcbs [A       EXE] [X       TXT]\r\n"
              "argv0 C:\\C00\\LOGDISP.EXE, 6 words, PATH kept, environment 57\r\n"
              "between: still here\r\n"
              "tail 27 [ C:\\DIR\\SETUP.EXE + 0 0 0 +<0D>]\r\n"
              "fcbs [\\DIR\\SET   ] [UP      EXE]\r\n"
              "argv0 C:\\C00\\LOGDISP.EXE, 6 words, PATH kept, environment 57\r\n"
              "after: still here, heap 1\r\n");
    EXPECT_EQ(results[0].exit_code, 2);
}

size_t count_of(const std::string &text, const std::string &part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) count++;
    return count;
}

// With -d the display program gets the stub's environment however large DOS
// lets it be: HOOK21 starts the stub with padding strings behind its own
// environment, and LOGDISP (as ZUV$DISP.EXE) reports the size of the
// strings it got, at the start and the end notice of a listing. Only a
// block for the child of 8192 bytes or more is not sent.
TEST(DosExec, TheDisplayProgramGetsAnEnvironmentOfAnySizeBelowTheLimit) {
    struct Case {
        unsigned padding;     // at least this many bytes of strings; 0: DOSBox's own 57
        unsigned environment;  // the size LOGDISP reports; 0: not run
    };
    const std::vector<Case> table = {{0, 57}, {4096, 4157}, {8100, 8157}, {8192, 0}};
    e2e::TempDir root, display;
    zuv::MainHeader main;
    main.date_time = zuv::dos_stamp(2024, 1, 2, 3, 4, 6);
    zuv::Bytes archive = zuv::build_archive(main, {e2e::member_of("X.BIN", "x\n", main.date_time)});
    e2e::write_file(root.file("SFX.EXE"), zuv::make_sfx(e2e::read_file(ZEDEVU_EXE), archive));
    std::filesystem::copy_file(DOS_HOOK21_EXE, root.file("HOOK21.EXE"));
    std::filesystem::copy_file(DOS_LOG_DISPLAY_EXE, display.file("ZUV$DISP.EXE"));
    std::vector<dosbox::DosCase> cases;
    for (const Case &c : table) {
        std::vector<std::string> arguments = {"C:\\L.LOG", "C:\\SFX.EXE", "-l", "-d"};
        if (c.padding) arguments.insert(arguments.begin(), "/E" + std::to_string(c.padding));
        cases.push_back({"HOOK21.EXE", arguments, "", {}, {display.file("ZUV$DISP.EXE")}});
    }
    std::vector<dosbox::DosResult> results = dosbox::run_batch(root.path(), cases);
    for (size_t i = 0; i < table.size(); i++) {
        const Case &c = table[i];
        std::string output = dosbox::unix_lines(results[i].output);
        size_t notices = c.environment ? 2 : 0;
        EXPECT_EQ(count_of(output, "tail "), notices) << c.padding << "\n" << output;
        EXPECT_EQ(count_of(output, ", environment " + std::to_string(c.environment) + "\n"), notices) << c.padding;
        EXPECT_NE(output.find("    1 files "), std::string::npos) << c.padding;
        EXPECT_EQ(results[i].exit_code, 0) << c.padding;
    }
}

}  // namespace
