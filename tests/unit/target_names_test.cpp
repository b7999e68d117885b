// The rules a member's path is held to before anything is written: what
// keep_inside leaves of it, and whether DOS can hold the names left.
#include <gtest/gtest.h>

#include <string.h>

#include "format/zuv_format.h"
#include "output/output.h"

namespace {

// DOS reads a component of three or more dots as a way up, as it reads
// "..", and takes '/' for a separator: what '/' separates is confined too.
TEST(KeepInside, DotOnlyComponentsAndForwardSlashesAreConfinedToo) {
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"...\\Y0.TXT", "Y0.TXT"},    {"A\\...\\Y7.TXT", "A\\Y7.TXT"}, {".../Y5.TXT", "Y5.TXT"},
        {"..../Y6.TXT", "Y6.TXT"},    {"DOC/A.TXT", "DOC/A.TXT"},    {"A/../../Y3.TXT", "A/Y3.TXT"},
        {"A\\.\\B.TXT", "A\\.\\B.TXT"}, {"A\\...", "A\\"},           {"A...B\\.C.\\", "A...B\\.C.\\"},
        {"/\\/X", "X"},               {"C:/.../X", "X"},
    };
    for (const Case &c : cases) {
        char path[64];
        strcpy(path, c.in);
        keep_inside(path);
        EXPECT_STREQ(path, c.out) << c.in;
    }
}

// Each component of a name part as DOS would refuse it, whatever the
// host would do with it: empty, dots alone, a device, a character DOS
// does not allow, a second dot. A directory member may end in a backslash.
TEST(NamePartDosCanHold, RefusesWhatDosCannotCreate) {
    struct Case {
        const char *name;
        unsigned file_type;
        bool allowed;
    } cases[] = {
        {"A.TXT", TYPE_BINARY, true},       {"DOC\\A.TXT", TYPE_TEXT, true},    {"A\\.\\B.TXT", TYPE_BINARY, true},
        {"\xe5" "A.TXT", TYPE_BINARY, true}, {"P\xfc\xd6LI\xe6.TXT", TYPE_TEXT, true}, {"A+B!#$%&'()-@^_`{}~.TXT", TYPE_BINARY, false},
        {"A!#$%&'()-@^_`{}~", TYPE_BINARY, true}, {"DOC\\", TYPE_DIRECTORY, true}, {"DOC/", TYPE_DIRECTORY, true}, {"DOC/.", TYPE_BINARY, false},
        {"DOC/CON", TYPE_BINARY, false}, {"NUL/A.TXT", TYPE_BINARY, false}, {"DOC", TYPE_DIRECTORY, true},
        {"CONFIG.SYS", TYPE_BINARY, true},  {"COM5", TYPE_BINARY, true},        {"LPT4.TXT", TYPE_BINARY, true},
        {"", TYPE_BINARY, false},           {"", TYPE_DIRECTORY, false},        {"DOC\\", TYPE_BINARY, false},
        {".", TYPE_BINARY, false},          {"A\\.", TYPE_BINARY, false},       {"A\\.", TYPE_DIRECTORY, false},
        {"CON", TYPE_BINARY, false},        {"con", TYPE_BINARY, false},        {"NUL", TYPE_BINARY, false},
        {"AUX.TXT", TYPE_BINARY, false},    {"Prn.Doc", TYPE_BINARY, false},    {"COM1", TYPE_BINARY, false},
        {"COM4.X", TYPE_BINARY, false},     {"LPT1", TYPE_BINARY, false},       {"LPT3.BIN", TYPE_BINARY, false},
        {"CLOCK$", TYPE_BINARY, false},     {"COM1\\Q.TXT", TYPE_BINARY, false}, {"A\\NUL\\", TYPE_DIRECTORY, false},
        {"a\x01" "b.txt", TYPE_BINARY, false}, {"A\x7f" "B", TYPE_BINARY, false}, {"A B.TXT", TYPE_BINARY, false},
        {"A*B", TYPE_BINARY, false},        {"A?B", TYPE_BINARY, false},        {"A:B", TYPE_BINARY, false},
        {"A\"B", TYPE_BINARY, false},       {"A<B", TYPE_BINARY, false},        {"A>B", TYPE_BINARY, false},
        {"A|B", TYPE_BINARY, false},        {"A,B", TYPE_BINARY, false},        {"A;B", TYPE_BINARY, false},
        {"A=B", TYPE_BINARY, false},        {"A[B", TYPE_BINARY, false},        {"A]B", TYPE_BINARY, false},
        {"A+B", TYPE_BINARY, false},        {"A/B", TYPE_BINARY, true},        {"A.B.C", TYPE_BINARY, false},
        {"A.B.C\\D", TYPE_BINARY, false},
    };
    for (const Case &c : cases) EXPECT_EQ(name_part_dos_can_hold(c.name, c.file_type), c.allowed) << c.name;
}

}  // namespace
