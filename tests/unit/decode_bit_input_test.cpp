// The bit input of compressed members and the password keystream.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "decode_stream_writer.h"
#include "runner_engine.h"

namespace {

using namespace decode_test;

// The two lookahead bytes come first; compressed_left counts them taken.
TEST(BitInput, StartsWithTwoBytesOfLookahead) {
    MemberFixture member({0xA5, 0x3C, 0x77}, 0);
    init_bit_input();
    EXPECT_EQ(bit_reader.bit_buffer, 0xA53C);
    EXPECT_EQ(bit_reader.pending_count, 0);
    EXPECT_EQ(compressed_left, 1);
}

// get_bits(0) changes nothing; get_bits(16) is the whole buffer and takes
// exactly two more bytes.
TEST(BitInput, GetBitsOfZeroAndOfSixteen) {
    MemberFixture member({0x12, 0x34, 0x56, 0x78, 0x9A}, 0);
    init_bit_input();
    EXPECT_EQ(get_bits(0), 0);
    EXPECT_EQ(bit_reader.bit_buffer, 0x1234);
    EXPECT_EQ(compressed_left, 3);
    EXPECT_EQ(get_bits(16), 0x1234);
    EXPECT_EQ(bit_reader.bit_buffer, 0x5678);
    EXPECT_EQ(compressed_left, 1);
}

// Past the compressed size the stream is zero bytes, and a garbled member
// then reads the key bytes themselves.
TEST(BitInput, EmptyDataReadsAsZeroBytesOrKeyBytes) {
    {
        MemberFixture member({}, 0);
        init_bit_input();
        EXPECT_EQ(bit_reader.bit_buffer, 0);
        EXPECT_EQ(compressed_left, 0);
    }
    MemberFixture member({}, 0);
    member.garble("AB", 0x10);
    init_bit_input();
    EXPECT_EQ(bit_reader.bit_buffer, (0x10 + 'A') << 8 | (0x10 + 'B'));
    EXPECT_EQ(compressed_left, 0);
}

// A one-byte member: the archive byte, then a zero byte, and the file
// stands right behind that one byte.
TEST(BitInput, OneByteMemberTakesOneArchiveByte) {
    MemberFixture member({0xC3, 0xEE}, 0);
    compressed_left = 1;
    init_bit_input();
    EXPECT_EQ(bit_reader.bit_buffer, 0xC300);
    EXPECT_EQ(compressed_left, 0);
    EXPECT_EQ(member.archive_position(), 1);
}

// The file ending inside the member's data is a fatal read error.
TEST(BitInputDeath, EndOfFileInsideTheDataEndsTheRun) {
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            MemberFixture member({0x01}, 0);
            compressed_left = 3;
            init_bit_input();
        },
        testing::ExitedWithCode(1), "Nedokazu precist data z archivu!  Neni archiv poskozen\\?");
}

// Every request sequence of 0 to 17 bits reads the stream bit for bit,
// and bytes are taken exactly as the consumed bits need them.
TEST(BitInput, RandomRequestsFollowTheStreamBitForBit) {
    unsigned seed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    Bytes data(400);
    for (uint8_t &b : data) b = (uint8_t)random();
    auto stream_bit = [&](size_t i) { return i / 8 < data.size() ? (data[i / 8] >> (7 - i % 8)) & 1 : 0; };
    MemberFixture member(data, 0);
    init_bit_input();
    size_t consumed = 0;
    while (consumed < data.size() * 8 + 40) {
        int n = (int)(random() % 18);
        uint32_t expected_top = 0;
        for (int i = 0; i < 16; i++) expected_top = expected_top << 1 | (uint32_t)stream_bit(consumed + (size_t)i);
        ASSERT_EQ(bit_reader.bit_buffer, expected_top) << "after " << consumed << " bits";
        if (n <= 16) {
            ASSERT_EQ(get_bits(n), n ? expected_top >> (16 - n) : 0u);
        } else {
            fill_bits(n);
        }
        consumed += (size_t)n;
        size_t taken = (16 + consumed + 7) / 8;
        ASSERT_EQ(compressed_left, (int32_t)(taken >= data.size() ? 0 : data.size() - taken));
    }
}

// One password character gives one key byte, L characters a period of L;
// a reset starts again at the first character.
TEST(Keystream, RepeatsThePasswordWithTheModifier) {
    MemberFixture member({}, 0);
    member.garble("x", 0xF0);
    for (int i = 0; i < 5; i++) EXPECT_EQ(keystream_apply(0), (uint8_t)(0xF0 + 'x'));
    member.garble("abc", 3);
    keystream_reset();
    std::string keys;
    for (int i = 0; i < 7; i++) keys += (char)(keystream_apply(0) - 3);
    EXPECT_EQ(keys, "abcabca");
    keystream_reset();
    EXPECT_EQ(keystream_apply(0x55), (uint8_t)(0x55 ^ (3 + 'a')));
}

// A member that is not garbled takes no key bytes.
TEST(Keystream, PlainMembersLeaveThePositionAlone) {
    MemberFixture member({1, 2, 3, 4}, 0);
    run.options.password = "pw";
    init_bit_input();
    get_bits(16);
    EXPECT_EQ(keystream.key_position, 0);
}

}  // namespace
