// Which target paths are the display program in the current directory, by
// the rules DOS compares names with.
#include <gtest/gtest.h>

#include "progress/progress.h"

namespace {

TEST(DisplayProgramName, AnySpellingDosTakesForTheSameFile) {
    const struct {
        const char *path;
        bool names_it;
    } cases[] = {
        {"ZUV$DISP.EXE", true},       {"zuv$disp.exe", true},        {"Zuv$Disp.Exe", true},
        {".\\ZUV$DISP.EXE", true},    {".\\.\\zuv$disp.exe", true},  {"C:ZUV$DISP.EXE", true},
        {"ZUV$DISPLAY.EXE", true},    {"ZUV$DISP.EXECUTE", true},    {"\\ZUV$DISP.EXE", true},
        {"C:\\GAMES\\ZUV$DISP.EXE", true},
        {"SUB\\ZUV$DISP.EXE", false}, {"C:SUB\\ZUV$DISP.EXE", false}, {"ZUV$DIS.EXE", false},
        {"ZUV$DISP.EX", false},       {"ZUV$DISP", false},           {"ZUV$DISP.COM", false},
        {"XZUV$DISP.EXE", false},     {"", false},                   {"ZUV$DISP.EXE\\A.TXT", false},
    };
    for (const auto &c : cases) EXPECT_EQ(names_display_program(c.path), c.names_it) << c.path;
}

}  // namespace
