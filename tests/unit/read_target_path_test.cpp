// Where extraction puts a member: its path's parts below the target
// directory, with every way out dropped and names no file can have refused.
#include <gtest/gtest.h>

#include <string>

#include "read/safe_files.h"

namespace {

// Each stored path (as converted from the code page) gives these parts.
TEST(ReadTargetPath, NoPartLeadsOutOrEndsEarly) {
    struct Case {
        std::string path;
        const char *target;  // the parts joined by '/'
        bool shortened;
        bool refused;
    };
    const Case cases[] = {
        {"A.TXT", "A.TXT", false, false},
        {"DOC/SUB/A.TXT", "DOC/SUB/A.TXT", false, false},
        {"/ROOT.TXT", "ROOT.TXT", true, false},
        {"//A//B", "A/B", true, false},
        {"../../UP.TXT", "UP.TXT", true, false},
        {"A/../../B.TXT", "A/B.TXT", true, false},
        {"./A/./B", "A/B", true, false},
        {".../A.TXT", "A.TXT", true, false},        // dots alone lead up on DOS
        {"A/..../B", "A/B", true, false},
        {"..A/B.", "..A/B.", false, false},          // dots with more are names
        {"C:/DRIVE.TXT", "DRIVE.TXT", true, false},
        {"C:", "", true, false},
        {"A/C:/X", "A/C:/X", false, false},          // a drive only in front
        {"..", "", true, false},
        {"", "", false, false},
        {std::string("..\0Z/ESCAPE.TXT", 15), "", false, true},  // a NUL would end the name at ".."
        {std::string("A/B\0", 4), "", false, true},
    };
    for (const Case &c : cases) {
        zuv::TargetPath path = zuv::target_path_of(c.path);
        std::string label = ::testing::PrintToString(c.path);
        EXPECT_EQ(path.refused, c.refused) << label;
        if (c.refused) continue;
        EXPECT_EQ(zuv::joined_path(path.components), c.target) << label;
        EXPECT_EQ(path.shortened, c.shortened) << label;
    }
}

}  // namespace
