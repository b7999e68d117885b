// The Huffman code tables: table builds, block headers and every kind of
// damaged table.
#include <gtest/gtest.h>

#include <functional>

#include "decode_stream_writer.h"
#include "runner_engine.h"

namespace {

using namespace decode_test;

Lengths with_lengths(size_t count, std::initializer_list<std::pair<int, int>> symbol_lengths) {
    Lengths lengths(count, 0);
    for (auto [symbol, length] : symbol_lengths) lengths[(size_t)symbol] = length;
    return lengths;
}

void build_small(const Lengths &lengths) {
    uint8_t raw[CODELEN_SYMBOLS] = {0};
    for (size_t i = 0; i < lengths.size(); i++) raw[i] = (uint8_t)lengths[i];
    make_decode_table((int)lengths.size(), raw, SMALL_TABLE_BITS, decode_tables.small_table, 256);
}

// Two codes of length 1 fill the table exactly, half each, clearing nothing.
TEST(MakeDecodeTable, TwoLengthsOfOneOwnHalfTheTableEach) {
    for (uint16_t &entry : decode_tables.small_table) entry = 0xBEEF;
    build_small(with_lengths(19, {{4, 1}, {9, 1}}));
    for (int i = 0; i < 256; i++) ASSERT_EQ(decode_tables.small_table[i], i < 128 ? 4 : 9) << i;
}

// A length set without any nonzero length passes and changes nothing.
TEST(MakeDecodeTable, AllZeroLengthsLeaveTheTableAsItWas) {
    for (uint16_t &entry : decode_tables.small_table) entry = 0xBEEF;
    build_small(Lengths(17, 0));
    for (uint16_t entry : decode_tables.small_table) ASSERT_EQ(entry, 0xBEEF);
}

// Codes longer than the table's 12 bits hang below it as tree nodes
// numbered from 510, never beyond the last of the 1019 entries.
TEST(MakeDecodeTable, LongCodesBecomeTreeNodesFrom510) {
    Lengths lengths(510, 0);
    for (int x = 0; x < 255; x++) lengths[x] = 8;
    for (int x = 255; x < 270; x++) lengths[x] = 12;
    for (int x = 270; x < 286; x++) lengths[x] = 16;  // 255 * 256 + 15 * 16 + 16 = 65536
    uint8_t raw[510];
    for (int x = 0; x < 510; x++) raw[x] = (uint8_t)lengths[x];
    make_decode_table(510, raw, 12, decode_tables.litlen_table, 4096);
    uint16_t node = decode_tables.litlen_table[4095];
    EXPECT_GE(node, 510);
    EXPECT_LT(node, TREE_SLOTS);
    // The last code, 16 ones, walks right four times to symbol 285.
    uint16_t c = node;
    for (int step = 0; step < 4 && c >= 510; step++) c = decode_tables.tree_right[c];
    EXPECT_EQ(c, 285);
}

// A complete code whose tree needs more nodes than are left stops at the
// end of the arrays as a damaged table (here only 19 nodes remain).
TEST(MakeDecodeTableDeath, TreeOverflowIsADamagedTable) {
    static uint8_t raw[1000];
    for (int x = 0; x < 255; x++) raw[x] = 8;
    for (int x = 255; x < 511; x++) raw[x] = 16;  // 255 * 256 + 256 = 65536, 240 nodes
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            make_decode_table(1000, raw, 12, decode_tables.litlen_table, 4096);
        },
        testing::ExitedWithCode(1), "Soubor je poskozen");
}

// A tree walk that the table bits cannot end (a loop left by damaged data)
// stops as a damaged table after at most four steps.
TEST(DecodeCharDeath, AnEndlessWalkIsADamagedTable) {
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            for (uint16_t &entry : decode_tables.litlen_table) entry = 600;
            decode_tables.tree_left[600] = decode_tables.tree_right[600] = 600;
            decode_tables.block_codes_left = 5;
            decode_char();
        },
        testing::ExitedWithCode(1), "Soubor je poskozen");
}

// Streams whose block header describes a damaged table, one per kind; each
// ends the run with the table message and exit code 1.
TEST(BlockHeaderDeath, EveryKindOfDamagedTableEndsTheRun) {
    Block good;
    struct Case {
        const char *what;
        std::function<void(BitWriter &)> header;
    } cases[] = {
        {"a single code-length length of 1",
         [&](BitWriter &w) {
             w.put(1, 16);
             put_codelen_lengths(w, {1});
         }},
        {"a code-length length above 16",
         [&](BitWriter &w) {
             w.put(1, 16);
             Lengths l = full_codelen_lengths();
             l[5] = 17;
             put_codelen_lengths(w, l);
         }},
        {"a code-length single value beyond the symbols",
         [&](BitWriter &w) {
             w.put(1, 16);
             w.put(0, 5);
             w.put(19, 5);
         }},
        {"a literal/length count above 510",
         [&](BitWriter &w) {
             w.put(1, 16);
             put_codelen_lengths(w, good.codelen.lengths);
             w.put(511, 9);
         }},
        {"a zero run past entry 509",
         [&](BitWriter &w) {
             w.put(1, 16);
             put_codelen_lengths(w, good.codelen.lengths);
             w.put(510, 9);
             good.codelen.put(w, 0);  // one zero length, then 20 + 490 more
             good.codelen.put(w, 2);
             w.put(490, 9);
         }},
        {"a literal/length single value beyond the symbols",
         [&](BitWriter &w) {
             w.put(1, 16);
             put_codelen_lengths(w, good.codelen.lengths);
             w.put(0, 9);
             w.put(510, 9);
         }},
        {"an incomplete literal/length code",
         [&](BitWriter &w) {
             w.put(1, 16);
             put_codelen_lengths(w, good.codelen.lengths);
             Lengths l = full_litlen_lengths();
             l[509] = 0;
             put_litlen_lengths(w, good.codelen, l);
         }},
        {"an oversubscribed position code",
         [&](BitWriter &w) {
             w.put(1, 16);
             put_codelen_lengths(w, good.codelen.lengths);
             put_litlen_lengths(w, good.codelen, good.litlen.lengths);
             Lengths l = full_position_lengths();
             l[0] = 3;
             put_position_lengths(w, l);
         }},
        {"a position length above 16 among the counted ones",
         [&](BitWriter &w) {
             w.put(1, 16);
             put_codelen_lengths(w, good.codelen.lengths);
             put_litlen_lengths(w, good.codelen, good.litlen.lengths);
             Lengths l = full_position_lengths();
             l[16] = 20;
             put_position_lengths(w, l);
         }},
    };
    for (const Case &c : cases) {
        BitWriter w;
        c.header(w);
        w.put(0, 32);
        EXPECT_EXIT(
            {
                stdout_to_stderr();
                MemberFixture member(w.bytes, 100);
                decode_lzh();
            },
            testing::ExitedWithCode(1), "Soubor je poskozen")
            << c.what;
    }
}

// For a garbled member the message comes too, after the pause.
TEST(BlockHeaderDeath, AGarbledMemberWithADamagedTableEndsTheRun) {
    BitWriter w;
    w.put(1, 16);
    put_codelen_lengths(w, {1});
    Bytes data = w.bytes;
    for (size_t i = 0; i < data.size(); i++) data[i] ^= (uint8_t)(7 + 'k');
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            MemberFixture member(data, 100);
            member.garble("k", 7);
            decode_lzh();
        },
        testing::ExitedWithCode(1), "Soubor je poskozen");
}

// A code-length count of 3 still reads the zero-run count after the third
// length, and lengths counted beyond a small code's symbols are read and
// dropped; the stream stays in step either way.
TEST(BlockHeader, SpecialIndexAndExcessLengthsKeepTheBitPosition) {
    BitWriter w;
    w.put(2, 16);
    // Code-length code: three lengths (symbols 0, 1, 2 as 1, 2, 2), then a
    // zero-run count of 3, which carries the index past the count.
    w.put(3, 5);
    put_small_length(w, 1);
    put_small_length(w, 2);
    put_small_length(w, 2);
    w.put(3, 2);
    // Literal/length code: a single value, 'Q'.
    w.put(0, 9);
    w.put('Q', 9);
    // Position code: 19 lengths of which the last two (beyond 17) drop out.
    Lengths position = full_position_lengths();
    w.put(19, 5);
    for (int length : position) put_small_length(w, length);
    put_small_length(w, 16);
    put_small_length(w, 0);
    // Second block: every literal decodes to 'R'.
    w.put(1, 16);
    w.put(0, 5);
    w.put(0, 5);
    w.put(0, 9);
    w.put('R', 9);
    w.put(0, 5);
    w.put(0, 5);
    w.put(0, 16);
    MemberFixture member(w.bytes, 3);
    member.capture_output();
    decode_lzh();
    EXPECT_EQ(member.written(), Bytes({'Q', 'Q', 'R'}));
    EXPECT_EQ(compressed_left, 0);
}

}  // namespace
