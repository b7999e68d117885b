// The block CRC-32 (libdeflate's natively, the table on DOS) and the
// envelope digest's block form, against their byte-by-byte definitions.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "base/crc32.h"
#include "envelope/envelope.h"

namespace {

std::vector<uint8_t> random_block(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(size);
    for (uint8_t &b : bytes) b = (uint8_t)random();
    return bytes;
}

// From any register value and at any length (the library works in strides
// of 8 to 64 bytes and more), the block CRC is the table's byte steps.
TEST(CrcBlock, EqualsTheByteStepsFromAnyRegister) {
    crc_make_table();
    std::vector<uint8_t> data = random_block(70000, 1);
    for (size_t length : {0, 1, 3, 7, 8, 15, 16, 63, 64, 65, 255, 256, 1000, 26624, 70000}) {
        for (uint32_t start : {0xFFFFFFFFu, 0u, 0x12345678u}) {
            uint32_t expected = start;
            for (size_t i = 0; i < length; i++) expected = crc_step(expected, data[i]);
            EXPECT_EQ(crc_block(start, data.data(), length), expected) << length << " from " << start;
        }
    }
}

// A block into the digest is each of its bytes in turn, split anywhere.
TEST(DigestBlock, EqualsTheBytesOneByOne) {
    crc_make_table();
    std::vector<uint8_t> data = random_block(70003, 2);
    EnvelopeDigest bytewise, blockwise;
    digest_init(&bytewise);
    digest_init(&blockwise);
    size_t done = 0;
    for (size_t length : {0, 1, 5, 64, 1000, 65536}) {
        for (size_t i = 0; i < length; i++) digest_add_byte(&bytewise, data[done + i]);
        digest_add_block(&blockwise, data.data() + done, length);
        done += length;
        EXPECT_EQ(blockwise.e, bytewise.e) << done;
        EXPECT_EQ(blockwise.f, bytewise.f) << done;
        EXPECT_EQ(blockwise.g, bytewise.g) << done;
        EXPECT_EQ(blockwise.r, bytewise.r) << done;
    }
}

}  // namespace
