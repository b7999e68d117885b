// The native build's check of a name as the host will see it after the
// code page's conversion.
#include <gtest/gtest.h>

#include <string>

#include "platform/posix/code_page.h"

namespace {

// A component stays one component of its directory: no '/' and no NUL
// come out of the conversion, and "." or ".." only from those bytes.
TEST(HostComponent, StaysOneComponentOfItsDirectory) {
    struct Case {
        std::string dos, host;
        bool sound;
    } cases[] = {
        {"A.TXT", "A.TXT", true},          {".", ".", true},           {"..", "..", true},
        {"\xa9" "A", ".A", true},           {"\x81.TXT", "\xc3\xbc.TXT", true},
        {"\xa9", ".", false},              {"\xa9\xa9", "..", false},  {"+AC4ALg-", "..", false},
        {"A\xaf" "B", "A/B", false},        {"\xaf", "/", false},       {"A\x80" "B", std::string("A\0B", 3), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(host_component_is_sound(c.dos.data(), c.dos.size(), c.host.data(), c.host.size()), c.sound) << c.dos;
}

}  // namespace
