// The exit clean-up when a Ctrl-Break is pending as the run ends some other
// way (a fatal message, the answer Konec): the half-written member file
// still goes, and the break is not acted on in the middle of the clean-up.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "control/control.h"
#include "platform/platform.h"

namespace {

// A break recorded before the clean-up would otherwise be delivered by the
// delete itself, and its handler would end the process before the file is
// gone.
TEST(ExitCleanupDeathTest, APendingBreakDoesNotStopTheDeleteOfAPartFile) {
    char directory[] = "/tmp/zedevu-cleanup-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    std::string part_file = std::string(directory) + "/PART.BIN";
    EXPECT_EXIT(
        {
            FILE *file = fopen(part_file.c_str(), "wb");
            fputs("half", file);
            run_state.output_file = file;
            strcpy(run_state.output_name, part_file.c_str());
            dos_set_break_handler(on_break);
            raise(SIGINT);
            exit_cleanup();
            _exit(access(part_file.c_str(), F_OK) == 0 ? 3 : 0);
        },
        ::testing::ExitedWithCode(0), "");
    unlink(part_file.c_str());
    rmdir(directory);
}

}  // namespace
