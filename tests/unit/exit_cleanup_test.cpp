// The exit clean-up when a Ctrl-Break is pending as the run ends some other
// way (a fatal message, the answer Konec): the half-written member file
// still goes, and the break is not acted on in the middle of the clean-up.
// Below the target directory it deletes the temporary it created and
// nothing that has taken that temporary's name since.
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
            run.state.output_file = file;
            strcpy(run.state.output_name, part_file.c_str());
            dos_set_break_handler(on_break);
            raise(SIGINT);
            exit_cleanup();
            _exit(access(part_file.c_str(), F_OK) == 0 ? 3 : 0);
        },
        ::testing::ExitedWithCode(0), "");
    unlink(part_file.c_str());
    rmdir(directory);
}


// The temporary is deleted by the clean-up; a file put under its name by
// someone else after it was created (the temporary renamed away) is not.
TEST(ExitCleanup, DeletesOnlyTheTemporaryThisRunCreated) {
    char directory[] = "/tmp/zedevu-cleanup-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    std::string root = std::string(directory) + "/";
    std::string temporary = root + "ZEDEVU$0.TMP", moved = root + "MOVED";
    dos_set_output_root(root.c_str());
    for (bool swapped : {false, true}) {
        run.state.output_file = dos_create_new(temporary.c_str(), "wb");
        ASSERT_NE(run.state.output_file, nullptr);
        fputs("half", run.state.output_file);
        strcpy(run.state.output_name, temporary.c_str());
        if (swapped) {
            ASSERT_EQ(rename(temporary.c_str(), moved.c_str()), 0);
            FILE *other = fopen(temporary.c_str(), "wb");
            fputs("someone else's", other);
            fclose(other);
        }
        exit_cleanup();
        EXPECT_EQ(access(temporary.c_str(), F_OK) == 0, swapped) << swapped;
        EXPECT_EQ(run.state.output_file, nullptr);
        EXPECT_EQ(run.state.output_name[0], 0);
    }
    dos_set_output_root(nullptr);
    unlink(temporary.c_str());
    unlink(moved.c_str());
    rmdir(directory);
}

}  // namespace
