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
              "argv0 C:\\C00\\LOGDISP.EXE, 6 words, PATH kept\r\n"
              "between: still here\r\n"
              "tail 27 [ C:\\DIR\\SETUP.EXE + 0 0 0 +<0D>]\r\n"
              "fcbs [\\DIR\\SET   ] [UP      EXE]\r\n"
              "argv0 C:\\C00\\LOGDISP.EXE, 6 words, PATH kept\r\n"
              "after: still here, heap 1\r\n");
    EXPECT_EQ(results[0].exit_code, 2);
}

}  // namespace
