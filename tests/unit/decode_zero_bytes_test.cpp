// The zero bytes past a member's data: a decoder may take a few of them
// (the look-ahead takes two when the codes end in the data's last byte),
// and needing more is damaged data, the same in the fast and the plain loop.
#include <gtest/gtest.h>

#include <string.h>

#include "decode/bit_input.h"
#include "decode_stream_writer.h"
#include "runner_engine.h"

namespace {

using namespace decode_test;

// A block whose literal 'A' is the one-bit code 0, so that the zero bits
// past the header decode as 'A' after 'A'; the header's bit count in bits.
Bytes header_of_a_block_of_as(unsigned *bits) {
    BitWriter w;
    Block block;
    Lengths litlen(510, 0);
    litlen['A'] = litlen['B'] = 1;
    block.litlen = Code(litlen);
    Lengths position(17, 0);
    position[0] = position[1] = 1;
    block.position = Code(position);
    block.put_header(w, 0);
    *bits = w.bit_count;
    return w.bytes;
}

uint32_t crc32_of(const Bytes &bytes) {
    uint32_t value = 0xFFFFFFFFu;
    for (uint8_t b : bytes) value = crc_step(value, b);
    return ~value;
}

void decode_as(const Bytes &data, int32_t count) {
    MemberFixture member(data, count);
    memset(window, 0, sizeof window);
    decode_lzh();
    EXPECT_EQ(~crc_register, crc32_of(Bytes((size_t)count, 'A')));
    EXPECT_EQ(compressed_left, 0);
}

// With d data bytes and a header of H bits, 'A' number K starts at bit
// H + K - 1 and ends at H + K; the byte-by-byte reader then has taken
// ceil((16 + H + K) / 8) bytes. Up to d + 4 of them the member decodes;
// one 'A' more, and the run ends as for a damaged table.
TEST(ZeroBytesPastTheData, AFewAreReadAndOneMoreIsDamaged) {
    unsigned header_bits;
    Bytes data = header_of_a_block_of_as(&header_bits);
    int32_t most = (int32_t)(8 * (data.size() + ZERO_BYTES_ALLOWED) - 16 - header_bits);
    for (bool plain : {false, true}) {
        plain_loop_only = plain;
        decode_as(data, most);
        EXPECT_EXIT(
            {
                stdout_to_stderr();
                decode_as(data, most + 1);
            },
            testing::ExitedWithCode(1), "Soubor je poskozen");
        plain_loop_only = false;
    }
}

}  // namespace
