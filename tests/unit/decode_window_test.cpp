// The window decoder and the stored copy, on streams built bit for bit and
// checked against a plain model of the format.
#include <gtest/gtest.h>

#include <string.h>

#include <random>
#include <string>

#include "decode_stream_writer.h"
#include "runner_engine.h"

namespace {

using namespace decode_test;

// The model: a match copies length bytes from back + 1 bytes behind, one
// at a time, through a ring of the window's size.
struct Model {
    Bytes out;
    Bytes ring = Bytes(WINDOW_SIZE, 0);
    void literal(uint8_t b) {
        ring[out.size() % WINDOW_SIZE] = b;
        out.push_back(b);
    }
    void match(int length, uint32_t back) {
        for (int i = 0; i < length; i++) literal(ring[(out.size() + WINDOW_SIZE - back % WINDOW_SIZE - 1) % WINDOW_SIZE]);
    }
};

// Writes a literal or a match to both the stream and the model.
struct StreamAndModel {
    Block block;
    BitWriter w;
    Model model;
    void literal(uint8_t b) {
        block.put_literal(w, b);
        model.literal(b);
    }
    void match(int length, uint32_t back) {
        block.put_match(w, length, back);
        model.match(length, back);
    }
    Bytes decode(int32_t original_size) {
        w.put(0, 16);
        MemberFixture member(w.bytes, original_size);
        member.capture_output();
        memset(window, 0, sizeof window);  // as at the start of a run
        decode_lzh();
        EXPECT_EQ(~crc_register, crc32_of_bytes(model.out));
        return member.written();
    }
    // The stream as written so far (its end already put), through the
    // plain loop or the fast one, with the window as the ring left it
    // (the model's starting ring): the bytes written.
    Bytes decode_in_loop(bool plain, const Bytes &earlier) {
        plain_loop_only = plain;
        MemberFixture member(w.bytes, (int32_t)model.out.size());
        member.capture_output();
        memcpy(window, earlier.data(), WINDOW_SIZE);
        decode_lzh();
        plain_loop_only = false;
        return member.written();
    }
    // The stream as written so far (its end already put), from a window
    // of zeros: each loop gives the model's bytes and CRC and takes every bit.
    void expect_both_loops_give_the_model() {
        for (bool plain : {false, true}) {
            SCOPED_TRACE(plain ? "plain loop" : "fast loop");
            EXPECT_TRUE(decode_in_loop(plain, Bytes(WINDOW_SIZE, 0)) == model.out);
            EXPECT_EQ(~crc_register, crc32_of_bytes(model.out));
            EXPECT_EQ(compressed_left, 0);
        }
    }
    static uint32_t crc32_of_bytes(const Bytes &bytes) {
        uint32_t value = 0xFFFFFFFFu;
        for (uint8_t b : bytes) value = crc_step(value, b);
        return ~value;
    }
};

// Literals, short and long matches, overlapping ones (back 0 and 1), a
// match across the window's end, position value 26623 and matches at every
// distance class decode as the model says, into the sink and the CRC.
TEST(DecodeLzh, MatchesOfEveryKindFollowTheModel) {
    unsigned seed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    StreamAndModel s;
    s.block.put_header(s.w, 0);  // 65536 codes, more than this test uses
    for (int i = 0; i < 300; i++) s.literal((uint8_t)random());
    s.match(256, 0);    // 256 copies of the byte before
    s.match(9, 1);      // a two-byte pattern
    s.match(3, 299);
    while (s.model.out.size() < WINDOW_SIZE - 100) s.match(256, 100 + random() % 200);
    s.match(250, 7);    // crosses the window's end
    s.literal('x');
    s.match(40, WINDOW_SIZE - 1);  // the byte at the write position itself
    for (uint32_t back = 1; back < WINDOW_SIZE; back = back * 2 + 1) s.match(5 + (int)(back % 200), back);
    while (s.model.out.size() < 3 * WINDOW_SIZE + 17) s.match(3 + random() % 254, random() % WINDOW_SIZE);
    size_t size = s.model.out.size();
    Bytes decoded = s.decode((int32_t)size);
    ASSERT_EQ(decoded.size(), size);
    EXPECT_TRUE(decoded == s.model.out);
}

// Every short distance with every length up to a few words, and matches
// into the previous pass over the window whose source stands just above
// the write position (1 to 20 bytes, right after a short match) or ends
// exactly at the window's end: the copies that move several bytes at once
// give the bytes of the model and leave the window's oldest bytes alone.
TEST(DecodeLzh, ShortDistancesAndSourcesJustAboveTheWritePosition) {
    StreamAndModel s;
    s.block.put_header(s.w, 0);
    for (int i = 0; i < 64; i++) s.literal((uint8_t)(i * 37 + 1));
    for (uint32_t back = 0; back < 20; back++)
        for (int length = 3; length <= 40; length++) s.match(length, back);
    while (s.model.out.size() < WINDOW_SIZE - 300) s.match(200, 5000);
    for (int i = 0; s.model.out.size() < WINDOW_SIZE + 10; i++) s.literal((uint8_t)(i * 11));
    for (uint32_t above = 1; above <= 20; above++)
        for (int length : {3, 4, 7, 8, 9, 15, 16, 17, 40}) {
            s.match(length % 7 + 3, 40);  // a short match first, then one reading the bytes after it
            s.match(length, WINDOW_SIZE - 1 - above);
        }
    // The source ends at the window's last byte, then one byte short of it.
    for (int length : {3, 8, 13}) {
        size_t r = s.model.out.size() % WINDOW_SIZE;
        s.match(length, (uint32_t)(r + length - 1));
        r = s.model.out.size() % WINDOW_SIZE;
        s.match(length, (uint32_t)(r + length));
    }
    Bytes decoded = s.decode((int32_t)s.model.out.size());
    EXPECT_TRUE(decoded == s.model.out);
}

// The last match is never cut short at original_size: all of it reaches
// the sink.
TEST(DecodeLzh, AFinalMatchRunsPastTheOriginalSize) {
    StreamAndModel s;
    s.block.put_header(s.w, 10);
    s.literal('a');
    s.literal('b');
    s.match(20, 1);
    Bytes decoded = s.decode(5);
    EXPECT_EQ(decoded, s.model.out);
    EXPECT_EQ(decoded.size(), 22u);
}

// Position values of 26624 and more (damaged data) read inside the window.
TEST(DecodeLzh, PositionValuesBeyondTheWindowStayInside) {
    StreamAndModel s;
    s.block.put_header(s.w, 10);
    s.literal('a');
    s.match(256, 65535);
    s.match(256, 40000);
    s.match(100, WINDOW_SIZE);
    EXPECT_EQ(s.decode(613), s.model.out);
}

// A match that reaches back before the member's first byte reads the
// window as the ring left it (here as an earlier member would have filled
// it), wherever in the window it starts, and may run on into the member's
// own bytes; in both loops, and over more than one window of output.
TEST(DecodeLzh, MatchesBeforeTheMembersStartReadTheWindowAsTheRingLeftIt) {
    StreamAndModel s;
    for (int i = 0; i < WINDOW_SIZE; i++) s.model.ring[(size_t)i] = (uint8_t)(i * 7 + 3);
    const Bytes earlier = s.model.ring;
    s.block.put_header(s.w, 0);
    s.literal('a');
    s.match(40, 20);  // from 19 bytes before the start into the member's first bytes
    s.match(256, WINDOW_SIZE - 1);
    s.match(200, 5000);
    for (int i = 0; i < WINDOW_SIZE / 100; i++) s.literal((uint8_t)i);
    s.match(256, WINDOW_SIZE - 1);  // inside the member by now
    s.w.put(0, 16);
    for (bool plain : {false, true}) {
        SCOPED_TRACE(plain ? "plain loop" : "fast loop");
        EXPECT_TRUE(s.decode_in_loop(plain, earlier) == s.model.out);
    }
}

// A block size of 0 means 65536 codes: the second block header is read
// exactly after them. Single-value codes consume no bits.
TEST(DecodeLzh, BlockSizeZeroGives65536Codes) {
    BitWriter w;
    for (uint8_t letter : {'Z', 'Q'}) {
        w.put(0, 16);
        w.put(0, 5), w.put(0, 5);    // code-length code: one value, 0
        w.put(0, 9), w.put(letter, 9);  // literal/length code: one value
        w.put(0, 5), w.put(0, 5);    // position code: one value
    }
    w.put(0, 16);
    MemberFixture member(w.bytes, 65536 + 3);
    member.capture_output();
    decode_lzh();
    Bytes expected(65536, 'Z');
    expected.insert(expected.end(), 3, 'Q');
    EXPECT_TRUE(member.written() == expected);
    EXPECT_EQ(compressed_left, 0);
}

Lengths with_two_lengths_of_one() {
    Lengths lengths(17, 0);
    lengths[0] = lengths[1] = 1;
    return lengths;
}

// Two codes of length 1 and codes up to 16 bits long decode in a stream.
TEST(DecodeLzh, TwoLengthsOfOneAndCodesOfSixteenBits) {
    StreamAndModel s;
    Lengths litlen(510, 0);
    for (int x = 0; x < 255; x++) litlen[x] = 8;
    for (int x = 255; x < 270; x++) litlen[x] = 12;
    for (int x = 270; x < 286; x++) litlen[x] = 16;  // matches of 17 to 32 bytes
    s.block.litlen = Code(litlen);
    s.block.position = Code(with_two_lengths_of_one());
    s.block.put_header(s.w, 300);
    for (int x = 0; x < 270; x++) s.literal((uint8_t)x);
    for (int length = 17; length <= 32; length++) s.match(length, length % 2);
    EXPECT_EQ(s.decode((int32_t)s.model.out.size()), s.model.out);
}

Lengths one_per_length_down_to_16(Lengths lengths, int symbol, int from) {
    for (int length = from; length <= 16; length++) lengths[(size_t)symbol++] = length;
    lengths[(size_t)symbol] = 16;
    return lengths;
}

// A complete literal/length code with one letter of length 1: the code's
// other half goes to the other 255 literals and match length 3, 9 bits each.
Lengths letter_of_length_one(uint8_t letter) {
    Lengths lengths(510, 0);
    for (int x = 0; x <= 256; x++) lengths[(size_t)x] = x == letter ? 1 : 9;
    return lengths;
}

// Literals 127 to 135 with codes of 9 to 16 bits and 16 again, match
// lengths 243 to 254 with 6 to 16 bits and 16 again.
Lengths codes_of_every_length() {
    Lengths litlen(510, 0);
    for (int x = 0; x < 127; x++) litlen[(size_t)x] = 8;
    litlen = one_per_length_down_to_16(litlen, 127, 9);
    for (int x = 256; x < 256 + 240; x++) litlen[(size_t)x] = 9;
    return one_per_length_down_to_16(litlen, 256 + 240, 6);
}

// Codes of every length up to 16 bits: chains of one code per length
// below the 8-bit literals, the 9-bit matches and the 1-bit position code
// (sub-tables of the fast tables as deep as the trees below the main
// tables go), each used with position values of every class: both loops
// give the model's bytes and take every bit.
TEST(DecodeLzh, CodesOfEveryLengthUpTo16BitsInBothLoops) {
    StreamAndModel s;
    s.block.litlen = Code(codes_of_every_length());
    s.block.position = Code(one_per_length_down_to_16(Lengths(17, 0), 0, 1));
    s.block.put_header(s.w, 0);
    for (int i = 0; i < WINDOW_SIZE; i++) s.literal((uint8_t)(i % 136));
    for (int length = 3; length <= 254; length++) {
        int k = length % 17;
        uint32_t low = k == 0 ? 0 : 1u << (k - 1);
        s.match(length, low + (uint32_t)(length * 977) % (low ? low : 1));
        s.literal((uint8_t)(127 + length % 9));
    }
    s.w.put(0, 16);
    s.expect_both_loops_give_the_model();
}

// Streams of many blocks of one size, around the size below which the fast
// loop makes no fast tables for a block: with a complete literal/length
// code of short codes, of codes up to 16 bits, of one letter of length 1,
// and a one-value code that takes no bits (the only one with a plain
// table then), each with literals and matches (a match crossing the
// blocks' ends is never split: each code is whole in its block). Both
// loops give the model's bytes and take every bit.
TEST(DecodeLzh, StreamsOfSmallBlocksDecodeAsTheModelInBothLoops) {
    unsigned seed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    struct Case {
        const char *what;
        Lengths litlen;  // empty: the one-value code of 'Z'
        int literals;    // literals 0 to literals - 1 have codes
        int longest;     // and match lengths 3 to longest
    };
    const Case cases[] = {
        {"short codes", full_litlen_lengths(), 256, MAX_MATCH},
        {"codes up to 16 bits", codes_of_every_length(), 136, 254},
        {"a letter of length 1", letter_of_length_one('e'), 256, MIN_MATCH},
        {"one value", Lengths(), 0, 0},
    };
#if PLATFORM_FAST_DECODE
    const int small = SMALL_BLOCK_CODES;
#else
    const int small = 128;  // the same sizes where only the plain loop runs
#endif
    // Above small, a block's last codes fall at each place of the fast
    // loop's round of up to four literals.
    const int sizes[] = {1, 2, 7, small - 1, small, small + 1, small + 2, small + 3, small + 4};
    for (const Case &c : cases)
        for (int size : sizes) {
            SCOPED_TRACE(std::string(c.what) + ", blocks of " + std::to_string(size) + " codes");
            StreamAndModel s;
            if (!c.litlen.empty()) s.block.litlen = Code(c.litlen);
            while (s.model.out.size() < 2 * WINDOW_SIZE + 100) {
                if (c.litlen.empty()) {
                    s.w.put((uint32_t)size, 16);
                    put_codelen_lengths(s.w, s.block.codelen.lengths);
                    s.w.put(0, 9), s.w.put('Z', 9);
                    put_position_lengths(s.w, s.block.position.lengths);
                    for (int k = 0; k < size; k++) s.model.literal('Z');
                    continue;
                }
                s.block.put_header(s.w, (uint16_t)size);
                for (int k = 0; k < size; k++) {
                    if (s.model.out.size() > 0 && random() % 3 == 0)
                        s.match(MIN_MATCH + (int)(random() % (c.longest - MIN_MATCH + 1)), random() % WINDOW_SIZE);
                    else
                        s.literal((uint8_t)(random() % c.literals));
                }
            }
            s.w.put(0, 16);
            s.expect_both_loops_give_the_model();
        }
}

// The fast loop is built three times on x86-64: for every processor, with
// BMI2's shifts, and with BEXTR for its lookups. Each that this processor
// runs decodes literals and matches of every length, at distances near and
// far, over several windows, as the model does.
TEST(DecodeLzh, EachBuildOfTheFastLoopDecodesAsTheModel) {
    unsigned seed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    StreamAndModel s;
    s.block.put_header(s.w, 0);
    for (int i = 0; i < 1000; i++) s.literal((uint8_t)random());
    for (int length = MIN_MATCH; length <= MAX_MATCH; length++) {
        s.match(length, (uint32_t)(length % 40));
        for (int i = length % 4; i > 0; i--) s.literal((uint8_t)random());
    }
    while (s.model.out.size() < 3 * WINDOW_SIZE) {
        s.match(MIN_MATCH + (int)(random() % (MAX_MATCH - MIN_MATCH + 1)), random() % WINDOW_SIZE);
        s.literal((uint8_t)random());
    }
    s.w.put(0, 16);
    const struct {
        FastLoopForm form;
        const char *what;
    } forms[] = {{FAST_LOOP_FOR_EVERY_PROCESSOR, "built for every processor"},
                 {FAST_LOOP_WITH_BMI2, "built with BMI2"},
                 {FAST_LOOP_WITH_BEXTR, "built with BEXTR"},
                 {FAST_LOOP_FOR_THIS_PROCESSOR, "chosen for this processor"}};
    for (const auto &f : forms) {
        if (!fast_loop_form_runs(f.form)) continue;
        SCOPED_TRACE(f.what);
        fast_loop_form = f.form;
        EXPECT_TRUE(s.decode_in_loop(false, Bytes(WINDOW_SIZE, 0)) == s.model.out);
        fast_loop_form = FAST_LOOP_FOR_THIS_PROCESSOR;
        EXPECT_EQ(~crc_register, StreamAndModel::crc32_of_bytes(s.model.out));
        EXPECT_EQ(compressed_left, 0);
    }
}

// A literal/length set of only zero lengths keeps the code before it, with
// every code taking no bits, and so does the next member's first block.
// The fast loop makes a complete code's entries without the plain table,
// and that table is made for such a set all the same: each loop, after
// either loop, decodes the set by the last code read, not an older one,
// whether the bits point at a short code or a long one.
TEST(DecodeLzh, ASetOfZeroLengthsKeepsTheLastCodeAfterEitherLoop) {
    struct Case {
        Lengths last_code;
        uint8_t letter;  // whose code the bits after the set's header begin with
    };
    const Case cases[] = {
        {letter_of_length_one('Q'), 'Q'},
        {codes_of_every_length(), 130},  // 12 bits, one past the fast main table
        {codes_of_every_length(), 135},  // 16 bits
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("letter " + std::to_string(c.letter));
        BitWriter first;
        Block block;
        for (const Lengths &code : {letter_of_length_one('Z'), c.last_code}) {
            block.litlen = Code(code);
            block.put_header(first, 2);
            block.put_literal(first, c.letter);
            block.put_literal(first, 'a');
        }
        first.put(0, 16);
        BitWriter second;
        second.put(5, 16);
        put_codelen_lengths(second, block.codelen.lengths);
        put_litlen_lengths(second, block.codelen, Lengths(3, 0));
        put_position_lengths(second, block.position.lengths);
        block.put_literal(second, c.letter);
        second.put(0, 16);
        for (bool first_plain : {false, true})
            for (bool second_plain : {false, true}) {
                SCOPED_TRACE(std::string(first_plain ? "plain" : "fast") + " loop, then " + (second_plain ? "plain" : "fast"));
                reset_decode_tables();
                memset(window, 0, sizeof window);
                plain_loop_only = first_plain;
                {
                    MemberFixture member(first.bytes, 4);
                    member.capture_output();
                    decode_lzh();
                    EXPECT_TRUE(member.written() == Bytes({c.letter, 'a', c.letter, 'a'}));
                }
                plain_loop_only = second_plain;
                MemberFixture member(second.bytes, 5);
                member.capture_output();
                decode_lzh();
                plain_loop_only = false;
                EXPECT_TRUE(member.written() == Bytes(5, c.letter));
            }
    }
}

// Nothing is decoded for an original_size of 0 or of 2^31 and more, and
// still the bit input takes its two bytes of lookahead.
TEST(DecodeLzh, EmptyAndNegativeSizesDecodeNothing) {
    for (int32_t size : {0, INT32_MIN, -1}) {
        MemberFixture member({1, 2, 3, 4}, size);
        member.capture_output();
        decode_lzh();
        EXPECT_TRUE(member.written().empty()) << size;
        EXPECT_EQ(compressed_left, 2) << size;
        EXPECT_EQ(~crc_register, 0u) << size;
    }
}

// A garbled compressed member is decrypted on the way in, lookahead included.
TEST(DecodeLzh, GarbledMembersAreDecryptedByteForByte) {
    StreamAndModel s;
    s.block.put_header(s.w, 50);
    for (const char *p = "garbled garbled garbled"; *p; p++) s.literal((uint8_t)*p);
    s.w.put(0, 16);
    Bytes data = s.w.bytes;
    const char *password = "Heslo";
    for (size_t i = 0; i < data.size(); i++) data[i] ^= (uint8_t)(0x40 + password[i % 5]);
    MemberFixture member(data, (int32_t)s.model.out.size());
    member.garble(password, 0x40);
    member.capture_output();
    decode_lzh();
    EXPECT_EQ(member.written(), s.model.out);
}

// The stored copy: blocks of the window's size, the keystream running on
// across them, and exactly the compressed size in bytes.
TEST(CopyStored, CopiesBlocksAndDecryptsAcrossThem) {
    for (size_t size : {(size_t)0, (size_t)1, (size_t)WINDOW_SIZE, (size_t)WINDOW_SIZE + 1, (size_t)3 * WINDOW_SIZE + 5}) {
        Bytes plain(size);
        for (size_t i = 0; i < size; i++) plain[i] = (uint8_t)(i * 7 + i / 300);
        Bytes data = plain;
        for (size_t i = 0; i < size; i++) data[i] ^= (uint8_t)(9 + "abc"[i % 3]);
        MemberFixture member(data, 12345);
        member.garble("abc", 9);
        member.capture_output();
        copy_stored();
        EXPECT_TRUE(member.written() == plain) << size;
        EXPECT_EQ(compressed_left, 0);
        EXPECT_EQ(member.archive_position(), (long)size);
    }
}

// Data that ends before the compressed size is a fatal read error, after
// the whole blocks that could be read.
TEST(CopyStoredDeath, AShortReadEndsTheRun) {
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            MemberFixture member(Bytes(WINDOW_SIZE + 10, 'x'), 0);
            compressed_left = 2 * WINDOW_SIZE;
            copy_stored();
        },
        testing::ExitedWithCode(1), "Nedokazu precist data z archivu!  Neni archiv poskozen\\?");
}

}  // namespace
