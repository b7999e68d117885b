// Code tables whose codes reach 16 bits in every kind of code, the small
// ones included, built over tables and trees left full of stale entries;
// and length sets whose 16-bit sum wraps although they are damaged.
#include <gtest/gtest.h>

#include <string.h>

#include "decode_stream_writer.h"
#include "runner_engine.h"

namespace {

using namespace decode_test;

// Complete codes with lengths up to 16 that need 8 tree steps below an
// 8-bit table: for 17 symbols one code of each length 1 to 15 and two of
// 16; for 19 symbols one of each length 1 to 13, two of 15 and four of 16;
// for more symbols the 17-symbol code and no others. The lengths go to the
// symbols in a scattered order, so that canonical order (by length, then
// by symbol) differs from symbol order.
Lengths geometric_lengths(size_t count) {
    const int order[19] = {16, 3, 9, 0, 12, 5, 14, 1, 7, 10, 2, 15, 4, 11, 6, 13, 8, 18, 17};
    const int of_17[17] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 16};
    const int of_19[19] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 15, 16, 16, 16, 16};
    Lengths lengths(count, 0);
    if (count == 19)
        for (int k = 0; k < 19; k++) lengths[(size_t)order[k]] = of_19[k];
    else
        for (int k = 0; k < 17; k++) lengths[(size_t)order[k]] = of_17[k];
    return lengths;
}

// Tables and trees as a previous block could leave them: every entry a
// node number of some other code.
void fill_stale(uint16_t *table, size_t entries) {
    for (size_t i = 0; i < entries; i++) table[i] = (uint16_t)(600 + i % 400);
    for (int i = 0; i < TREE_SLOTS; i++) decode_tables.tree_left[i] = decode_tables.tree_right[i] = (uint16_t)(600 + i % 400);
}

// What decode_char or decode_position finds for a code: the table entry on
// the top bits, then the walk with bit_buffer holding the code left-aligned.
uint16_t look_up(const uint16_t *table, int table_bits, int symbol_count, uint32_t code, int length) {
    uint16_t buffer = (uint16_t)(code << (16 - length));
    bit_reader.bit_buffer = buffer;
    return walk_tree(table[buffer >> (16 - table_bits)], symbol_count, 1u << (15 - table_bits));
}

// Every symbol of a complete code is found again through its canonical
// code, whatever the tables held before: the entries no short code fills
// are cleared before the tree is hung below them.
TEST(CodeTableTrees, EveryCodeUpToSixteenBitsIsFoundThroughTableAndTree) {
    struct Case {
        const char *what;
        Lengths lengths;
        int table_bits;
        uint16_t *table;
        size_t entries;
    } cases[] = {
        {"code-length code", geometric_lengths(CODELEN_SYMBOLS), SMALL_TABLE_BITS, decode_tables.small_table, 256},
        {"position code", geometric_lengths(POSITION_SYMBOLS), SMALL_TABLE_BITS, decode_tables.small_table, 256},
        {"literal/length code", geometric_lengths(LITLEN_SYMBOLS), LITLEN_TABLE_BITS, decode_tables.litlen_table, 4096},
    };
    for (const Case &c : cases) {
        fill_stale(c.table, c.entries);
        std::vector<uint8_t> raw(c.lengths.begin(), c.lengths.end());
        make_decode_table((int)raw.size(), raw.data(), c.table_bits, c.table, (unsigned)c.entries);
        std::vector<uint32_t> codes = canonical_codes(c.lengths);
        for (size_t x = 0; x < c.lengths.size(); x++) {
            if (!c.lengths[x]) continue;
            EXPECT_EQ(look_up(c.table, c.table_bits, (int)raw.size(), codes[x], c.lengths[x]), x)
                << c.what << ", symbol " << x << " of length " << c.lengths[x];
        }
    }
}

// The same codes in a stream: a code-length code and a position code with
// codes of 9 to 16 bits (a length of 16 written as 111, nine 1 bits and a
// 0 bit), so that reading the literal/length lengths walks the code-length
// tree and the positions of matches walk the position tree, for every
// symbol of both.
TEST(CodeTableTrees, SmallCodesWithLongCodesDecodeInAStream) {
    Block block;
    block.codelen = Code(geometric_lengths(CODELEN_SYMBOLS));
    block.position = Code(geometric_lengths(POSITION_SYMBOLS));
    const int LITERALS = 10, MATCHES = POSITION_SYMBOLS;
    BitWriter w;
    w.put(LITERALS + MATCHES, 16);
    put_codelen_lengths(w, block.codelen.lengths);

    // The literal/length lengths, through every code-length symbol: zero
    // runs of one (symbol 0), of 3 to 18 (symbol 1 and 4 bits) and of 20
    // to 531 (symbol 2 and 9 bits), and the lengths 1 to 16 (symbols 3 to
    // 18). The code: 'A' to 'D' and 'H' with lengths 1 to 5, the match
    // lengths 3 to 13 with 6 to 16 and the match length 14 with 16 again.
    Lengths litlen(LITLEN_SYMBOLS, 0);
    w.put(LITLEN_SYMBOLS, 9);
    int i = 0;
    auto zeros = [&](int run) {
        if (run == 1) {
            block.codelen.put(w, 0);
        } else if (run <= 18) {
            block.codelen.put(w, 1);
            w.put((uint32_t)(run - 3), 4);
        } else {
            block.codelen.put(w, 2);
            w.put((uint32_t)(run - 20), 9);
        }
        i += run;
    };
    auto length = [&](int l) {
        block.codelen.put(w, l + 2);
        litlen[(size_t)i++] = l;
    };
    zeros('A');
    for (int l = 1; l <= 4; l++) length(l);  // 'A' to 'D'
    zeros(3);
    length(5);  // 'H'
    zeros(256 - 'I');
    for (int l = 6; l <= 16; l++) length(l);
    length(16);
    zeros(1);
    zeros(LITLEN_SYMBOLS - i);
    ASSERT_EQ(i, LITLEN_SYMBOLS);
    block.litlen = Code(litlen);
    put_position_lengths(w, block.position.lengths);

    // Literals, then one match per position symbol: back 0, then 2^(k-1)
    // for symbol k. Sources before the first byte read the zeroed window;
    // those beyond it come round the window, as in the decoder.
    Bytes ring(WINDOW_SIZE, 0), expected;
    auto put_byte = [&](uint8_t b) {
        ring[expected.size() % WINDOW_SIZE] = b;
        expected.push_back(b);
    };
    for (uint8_t b : {'A', 'B', 'C', 'D', 'H', 'H', 'D', 'C', 'B', 'A'}) {
        block.put_literal(w, b);
        put_byte(b);
    }
    for (int symbol = 0; symbol < MATCHES; symbol++) {
        uint32_t back = symbol == 0 ? 0 : 1u << (symbol - 1);
        int match_length = 3 + symbol % 12;
        block.put_match(w, match_length, back);
        for (int k = 0; k < match_length; k++)
            put_byte(ring[(expected.size() + WINDOW_SIZE - back % WINDOW_SIZE - 1) % WINDOW_SIZE]);
    }
    w.put(0, 32);
    MemberFixture member(w.bytes, (int32_t)expected.size());
    member.capture_output();
    memset(window, 0, sizeof window);
    decode_lzh();
    EXPECT_EQ(member.written(), expected);
}

// Lengths whose code space sums to twice 2^16 pass the 16-bit sum test;
// the first code that no longer fits the table shows the damage.
TEST(CodeTableTreesDeath, ASumThatWrapsTwiceIsStillADamagedTable) {
    static uint8_t lengths[CODELEN_SYMBOLS];
    for (int x = 0; x < 4; x++) lengths[x] = 1;  // 4 x 2^15
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            make_decode_table(CODELEN_SYMBOLS, lengths, SMALL_TABLE_BITS, decode_tables.small_table, 256);
        },
        testing::ExitedWithCode(1), "Soubor je poskozen");
}

}  // namespace
