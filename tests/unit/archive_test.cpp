// CRC-32 and the text form of DOS stamps.
#include <gtest/gtest.h>

#include <string.h>

#include "archive/archive.h"
#include "base/crc32.h"
#include "runner_engine.h"

namespace {

uint32_t crc_of(const char *text) {
    crc_make_table();
    crc_register = 0xFFFFFFFFu;
    crc_update((const uint8_t *)text, (uint16_t)strlen(text));
    return ~crc_register;
}

// The register's complement is the ordinary CRC-32, for every length modulo
// four (the block update goes in rounds of four bytes).
TEST(Crc32, MatchesTheStandardCheckValues) {
    EXPECT_EQ(crc_of(""), 0x00000000u);
    EXPECT_EQ(crc_of("a"), 0xE8B7BE43u);
    EXPECT_EQ(crc_of("abc"), 0x352441C2u);
    EXPECT_EQ(crc_of("123456789"), 0xCBF43926u);
    EXPECT_EQ(crc_of("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
}

// Whatever the rounds the block update takes, every length and alignment
// gives what a byte at a time gives, and a block split anywhere gives the
// same as the whole.
TEST(Crc32, BlocksOfEveryLengthAndAlignmentAgreeWithSingleSteps) {
    crc_make_table();
    uint8_t data[300];
    for (unsigned i = 0; i < sizeof data; i++) data[i] = (uint8_t)(i * 167 + 13);
    for (unsigned start = 0; start < 8; start++) {
        for (unsigned length = 0; start + length <= sizeof data; length += 1 + length / 16) {
            uint32_t expected = 0xFFFFFFFFu;
            for (unsigned i = 0; i < length; i++) expected = crc_step(expected, data[start + i]);
            crc_register = 0xFFFFFFFFu;
            crc_update(data + start, (uint16_t)length);
            ASSERT_EQ(crc_register, expected) << "start " << start << ", length " << length;
            crc_register = 0xFFFFFFFFu;
            crc_update(data + start, (uint16_t)(length / 3));
            crc_update(data + start + length / 3, (uint16_t)(length - length / 3));
            ASSERT_EQ(crc_register, expected) << "split, start " << start << ", length " << length;
        }
    }
}

// crc_step is one table step with no inversion and leaves the register alone.
TEST(Crc32, StepLeavesTheRegisterAlone) {
    crc_make_table();
    crc_register = 0x12345678u;
    uint32_t value = 0xFFFFFFFFu;
    for (const char *p = "abc"; *p; p++) value = crc_step(value, (uint8_t)*p);
    EXPECT_EQ(~value, 0x352441C2u);
    EXPECT_EQ(crc_register, 0x12345678u);
}

TEST(FormatStamp, WritesEveryFieldUnchecked) {
    struct Case {
        uint32_t stamp;
        const char *text;
    } cases[] = {
        {0x20E58ACCu, "1996-07-05 17:22:24"},
        {0x00000000u, "1980-00-00 00:00:00"},
        {0xFFFFFFFFu, "2107-15-31 31:63:62"},
        {0x20E11640u, "1996-07-01 02:50:00"},
    };
    for (const Case &c : cases) {
        char buffer[20];
        format_stamp(buffer, c.stamp);
        EXPECT_STREQ(buffer, c.text) << std::hex << c.stamp;
    }
}

}  // namespace
