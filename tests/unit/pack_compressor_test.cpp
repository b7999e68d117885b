// The packer's compressor, checked through a small decoder of the block
// format written here, independently of the extractor's: every stream must
// decode to its input, use only what the extractor accepts, and end exactly
// at the last byte holding a bit.
#include <gtest/gtest.h>

#include <stdint.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/test_helpers.h"
#include "compressor.h"

namespace {

using Bytes = std::vector<uint8_t>;
using test_helpers::random_bytes;

// What a stream used, for tests that must see a feature exercised.
struct StreamFacts {
    int blocks = 0;
    bool block_of_65536 = false;
    int single_value_codes = 0;  // count-0 forms, of any of the three codes
    int longest_code = 0;
    unsigned largest_position = 0;
    size_t longest_match = 0;
};

// The decoder's view of the data: bits most significant first, zero bits
// beyond the end.
struct BitSource {
    const Bytes &data;
    size_t bit = 0;
    unsigned get(int n) {
        unsigned value = 0;
        for (int i = 0; i < n; i++, bit++) {
            unsigned byte = bit / 8 < data.size() ? data[bit / 8] : 0;
            value = value << 1 | ((byte >> (7 - bit % 8)) & 1);
        }
        return value;
    }
};

// A canonical code from lengths: shorter codes first, equal lengths in
// symbol order; only complete codes are accepted, as the extractor's table
// check demands (a lone length-1 code fills half the space and is damaged).
struct Canonical {
    int single = -1;
    int count[17] = {0};       // codes of each length
    std::vector<int> symbols;  // by length, then by symbol
    bool build(const std::vector<int> &lens, std::string &why) {
        uint32_t space = 0;
        for (int len : lens) {
            if (len > 16) { why = "length above 16"; return false; }
            if (len) { count[len]++; space += 1u << (16 - len); }
        }
        if (space != 65536) { why = space ? "incomplete or oversubscribed code" : "no lengths"; return false; }
        for (int len = 1; len <= 16; len++)
            for (size_t s = 0; s < lens.size(); s++)
                if (lens[s] == len) symbols.push_back((int)s);
        return true;
    }
    // Bit by bit: the first code of each length follows the last code of
    // the length before it, shifted left by one.
    int decode(BitSource &in, StreamFacts &facts) const {
        if (single >= 0) return single;
        int code = 0, first = 0, index = 0;
        for (int len = 1; len <= 16; len++) {
            code |= (int)in.get(1);
            if (code - first < count[len]) {
                facts.longest_code = std::max(facts.longest_code, len);
                return symbols[(size_t)(index + code - first)];
            }
            index += count[len];
            first = (first + count[len]) << 1;
            code <<= 1;
        }
        return -1;
    }
};

bool read_small(BitSource &in, int symbols, int special, Canonical &code, StreamFacts &facts, std::string &why) {
    int n = (int)in.get(5);
    if (n == 0) {
        code.single = (int)in.get(5);
        facts.single_value_codes++;
        if (code.single >= symbols) { why = "single value out of range"; return false; }
        return true;
    }
    if (n > symbols) { why = "count above the symbol count"; return false; }
    std::vector<int> lens(symbols, 0);
    for (int i = 0; i < n;) {
        int c = (int)in.get(3);
        if (c == 7)
            while (in.get(1)) c++;
        lens[i++] = c;
        if (i == special) i += (int)in.get(2);
    }
    return code.build(lens, why);
}

bool read_litlen(BitSource &in, const Canonical &codelen, Canonical &code, StreamFacts &facts, std::string &why) {
    int n = (int)in.get(9);
    if (n == 0) {
        code.single = (int)in.get(9);
        facts.single_value_codes++;
        if (code.single >= 510) { why = "single value out of range"; return false; }
        return true;
    }
    if (n > 510) { why = "count above 510"; return false; }
    std::vector<int> lens;
    while ((int)lens.size() < n) {
        int c = codelen.decode(in, facts);
        if (c < 0) { why = "bad code-length code"; return false; }
        if (c == 0) lens.push_back(0);
        else if (c == 1) lens.insert(lens.end(), in.get(4) + 3, 0);
        else if (c == 2) lens.insert(lens.end(), in.get(9) + 20, 0);
        else lens.push_back(c - 2);
    }
    if ((int)lens.size() != n) { why = "zero run past the count"; return false; }
    lens.resize(510, 0);
    return code.build(lens, why);
}

// Decodes size bytes; on success the stream must have used every byte it has.
bool reference_decode(const Bytes &data, size_t size, Bytes &out, StreamFacts &facts, std::string &why) {
    BitSource in{data};
    out.clear();
    unsigned codes_left = 0;
    Canonical litlen, position;
    while (out.size() < size) {
        if (codes_left == 0) {
            codes_left = in.get(16);
            if (codes_left == 0) {
                codes_left = 65536;
                facts.block_of_65536 = true;
            }
            facts.blocks++;
            Canonical codelen;
            litlen = Canonical();
            position = Canonical();
            if (!read_small(in, 19, 3, codelen, facts, why)) return false;
            if (!read_litlen(in, codelen, litlen, facts, why)) return false;
            if (!read_small(in, 17, -1, position, facts, why)) return false;
        }
        codes_left--;
        int c = litlen.decode(in, facts);
        if (c < 0) { why = "bad literal/length code"; return false; }
        if (c < 256) {
            out.push_back((uint8_t)c);
            continue;
        }
        size_t length = (size_t)c - 253;
        int k = position.decode(in, facts);
        if (k < 0) { why = "bad position code"; return false; }
        unsigned d = k == 0 ? 0 : (1u << (k - 1)) + in.get(k - 1);
        facts.largest_position = std::max(facts.largest_position, d);
        facts.longest_match = std::max(facts.longest_match, length);
        if (d >= 26624) { why = "position beyond the window"; return false; }
        if (d + 1 > out.size()) { why = "match before the member's start"; return false; }
        if (out.size() + length > size) { why = "match past the end"; return false; }
        for (size_t i = 0; i < length; i++) out.push_back(out[out.size() - d - 1]);
    }
    if ((in.bit + 7) / 8 != data.size()) {
        why = "stream of " + std::to_string(data.size()) + " bytes ends after " + std::to_string(in.bit) + " bits";
        return false;
    }
    return true;
}

StreamFacts expect_round_trip(const Bytes &input, int method, const std::string &label) {
    StreamFacts facts;
    Bytes packed = zuv::compress(input.data(), input.size(), method);
    Bytes decoded;
    std::string why;
    bool ok = reference_decode(packed, input.size(), decoded, facts, why);
    EXPECT_TRUE(ok) << label << " method " << method << ": " << why;
    EXPECT_TRUE(ok && decoded == input) << label << " method " << method << " decodes to other bytes";
    return facts;
}

// Text with words drawn from this file's own text, so that it has the
// statistics of real text but any length.
Bytes word_text(size_t n, uint32_t seed) {
    std::ifstream file(__FILE__);
    std::stringstream all;
    all << file.rdbuf();
    std::vector<std::string> words;
    std::istringstream split(all.str());
    for (std::string w; split >> w;) words.push_back(w);
    if (words.empty()) words = {"alpha", "beta", "gamma"};
    std::mt19937 random(seed);
    Bytes out;
    while (out.size() < n) {
        const std::string &w = words[random() % words.size()];
        out.insert(out.end(), w.begin(), w.end());
        out.push_back(random() % 9 == 0 ? '\n' : ' ');
    }
    out.resize(n);
    return out;
}

const uint32_t SEED = 20261222;

struct Input {
    const char *label;
    Bytes bytes;
};

std::vector<Input> inputs() {
    std::vector<Input> list;
    list.push_back({"empty", {}});
    list.push_back({"one byte", {0x41}});
    list.push_back({"two bytes", {0x00, 0xFF}});
    list.push_back({"run of 100000 zero bytes", Bytes(100000, 0)});
    list.push_back({"run of 259 bytes", Bytes(259, 'x')});
    Bytes all256;
    for (int i = 0; i < 256; i++) all256.push_back((uint8_t)i);
    list.push_back({"all 256 byte values", all256});
    Bytes all256_twice = all256;
    all256_twice.insert(all256_twice.end(), all256.begin(), all256.end());
    list.push_back({"all 256 byte values twice", all256_twice});
    list.push_back({"text of 5000 bytes", word_text(5000, SEED)});
    list.push_back({"text over several windows", word_text(300000, SEED + 1)});
    list.push_back({"random bytes", random_bytes(70000, SEED + 2)});
    Bytes pattern;
    for (int i = 0; i < 40000; i++) pattern.push_back((uint8_t)"abcab"[i % 5]);
    list.push_back({"short period", pattern});
    Bytes mixed = random_bytes(20000, SEED + 3);
    Bytes text = word_text(20000, SEED + 4);
    mixed.insert(mixed.end(), text.begin(), text.end());
    mixed.insert(mixed.end(), mixed.begin(), mixed.begin() + 30000);
    list.push_back({"random, text, and a repeat from far back", mixed});
    return list;
}

// Every method turns every kind of input into a stream that decodes back to
// it and ends exactly at its last byte.
TEST(PackCompressor, EveryMethodRoundTripsEveryKindOfInput) {
    std::cout << "seed " << SEED << "\n";
    for (const Input &input : inputs())
        for (int method = 1; method <= 3; method++) expect_round_trip(input.bytes, method, input.label);
}

// A thread keeps its finders and parsers from one compression to the next
// and empties them between: every input, after every other kind on the same
// thread (large ones that clear all, small ones that clear a few heads),
// gives the bytes that a thread compressing nothing else gives.
TEST(PackCompressor, AThreadsEarlierInputsLeaveNoTraceInTheNextOnes) {
    std::vector<Input> list = inputs();
    list.push_back({"text of more than a piece", word_text(zuv::PIECE_SIZE + 5000, SEED + 16)});
    for (int method = 1; method <= 3; method++) {
        std::vector<Bytes> fresh;
        for (const Input &input : list) {
            std::thread alone([&] { fresh.push_back(zuv::compress(input.bytes.data(), input.bytes.size(), method)); });
            alone.join();
        }
        for (int round = 0; round < 2; round++)
            for (size_t i = 0; i < list.size(); i++) {
                const Input &input = list[round ? list.size() - 1 - i : i];
                Bytes again = zuv::compress(input.bytes.data(), input.bytes.size(), method);
                EXPECT_TRUE(again == fresh[round ? list.size() - 1 - i : i])
                    << "method " << method << ", " << input.label << ", round " << round;
            }
    }
}

// An empty input gives no bytes at all: the extractor decodes no code.
TEST(PackCompressor, EmptyInputGivesNoData) {
    for (int method = 1; method <= 3; method++) EXPECT_TRUE(zuv::compress(nullptr, 0, method).empty());
}

// One byte is a block whose three codes are all single values: 16 + 10 + 18
// + 10 bits, padded to 7 bytes.
TEST(PackCompressor, OneByteIsABlockOfSingleValueCodes) {
    Bytes input{0x41};
    StreamFacts facts = expect_round_trip(input, 1, "one byte");
    EXPECT_EQ(facts.single_value_codes, 3);
    Bytes packed = zuv::compress(input.data(), 1, 1);
    // 16 bits: one code; 10 zero bits: code-length code count 0, value 0;
    // 9 zero bits: litlen count 0, then 0x41 in 9 bits (bit 37 and 43 set);
    // 10 zero bits: position code count 0, value 0; 2 bits of padding.
    Bytes expected{0x00, 0x01, 0x00, 0x00, 0x04, 0x10, 0x00};
    EXPECT_EQ(packed, expected);
}

// A run is one literal and matches at position value 0: the position code
// has a single symbol and is sent as a single value.
TEST(PackCompressor, ARunUsesASingleValuePositionCode) {
    StreamFacts facts = expect_round_trip(Bytes(1000, 7), 2, "run");
    EXPECT_GE(facts.single_value_codes, 1);
    EXPECT_EQ(facts.largest_position, 0u);
    EXPECT_EQ(facts.longest_match, 256u);
}

// Data that repeats exactly one window later is matched from the farthest
// position value, 26623, and never beyond.
TEST(PackCompressor, MatchesReachBackAWholeWindow) {
    Bytes block = random_bytes(26624, SEED + 5);
    Bytes input = block;
    input.insert(input.end(), block.begin(), block.end());
    for (int method = 1; method <= 3; method++) {
        StreamFacts facts = expect_round_trip(input, method, "repeat after one window");
        EXPECT_EQ(facts.largest_position, 26623u) << method;
        EXPECT_LT(zuv::compress(input.data(), input.size(), method).size(), 26624u + 2000) << method;
    }
    // One byte farther is out of reach: the repeat cannot be found.
    Bytes far = block;
    far.push_back(0x55);
    far.insert(far.end(), block.begin(), block.end());
    StreamFacts facts = expect_round_trip(far, 1, "repeat after one window and a byte");
    EXPECT_LT(facts.largest_position, 26624u);
}

// Incompressible data of 65536 codes or more fills blocks of 65536 codes,
// sent with a block size of 0; more than a million codes are written out in
// stretches, and the stream goes on seamlessly across them.
TEST(PackCompressor, FullBlocksAreSentWithSizeZero) {
    Bytes input = random_bytes(1100000, SEED + 6);
    for (int method : {1, 3}) {
        StreamFacts facts = expect_round_trip(input, method, "random");
        EXPECT_TRUE(facts.block_of_65536) << method;
        EXPECT_GE(facts.blocks, 17) << method;
    }
}

// Skewed statistics whose optimal code would be deeper than 16 bits still
// give codes of at most 16 bits, longer than the 12-bit table reaches.
TEST(PackCompressor, SkewedDataGetsCodesLongerThanTwelveBitsButAtMostSixteen) {
    // Literal frequencies in a Fibonacci series, shuffled so that few
    // matches form.
    Bytes input;
    uint32_t a = 1, b = 1;
    for (int symbol = 0; symbol < 24; symbol++) {
        input.insert(input.end(), a, (uint8_t)(symbol * 10));
        uint32_t c = a + b;
        a = b;
        b = c;
    }
    std::mt19937 random(SEED + 7);
    std::shuffle(input.begin(), input.end(), random);
    input.resize(65000);
    StreamFacts facts = expect_round_trip(input, 3, "Fibonacci literals");
    EXPECT_GT(facts.longest_code, 12);
    EXPECT_LE(facts.longest_code, 16);
}

// The length limit keeps the code complete (Kraft sum exactly 1) and each
// length within 16, for frequencies whose Huffman tree is 30 deep.
TEST(PackCompressor, CodeLengthsAreLimitedAndComplete) {
    struct Case {
        const char *label;
        std::vector<uint32_t> freq;
    };
    std::vector<uint32_t> fibonacci{1, 1};
    while (fibonacci.size() < 32) fibonacci.push_back(fibonacci[fibonacci.size() - 1] + fibonacci[fibonacci.size() - 2]);
    std::vector<uint32_t> sparse(510, 0);
    sparse[3] = 5;
    sparse[509] = 9;
    std::vector<uint32_t> flat(510, 1);
    for (const Case &c : std::vector<Case>{{"fibonacci", fibonacci}, {"two symbols", sparse}, {"flat", flat}}) {
        std::vector<uint8_t> lengths = zuv::limited_code_lengths(c.freq);
        uint64_t space = 0;
        for (size_t i = 0; i < lengths.size(); i++) {
            EXPECT_LE(lengths[i], 16) << c.label;
            EXPECT_EQ(lengths[i] == 0, c.freq[i] == 0) << c.label << " symbol " << i;
            if (lengths[i]) space += 1ull << (16 - lengths[i]);
        }
        EXPECT_EQ(space, 65536u) << c.label;
    }
    std::vector<uint8_t> two = zuv::limited_code_lengths(sparse);
    EXPECT_EQ(two[3], 1);
    EXPECT_EQ(two[509], 1);
}

// More effort never costs ratio on text, and every method actually
// compresses it.
TEST(PackCompressor, HigherEffortCompressesTextAtLeastAsWell) {
    Bytes text = word_text(200000, SEED + 8);
    size_t sizes[4] = {0};
    for (int method = 1; method <= 3; method++) sizes[method] = zuv::compress(text.data(), text.size(), method).size();
    EXPECT_LE(sizes[1], sizes[2]);
    EXPECT_LE(sizes[2], sizes[3]);
    EXPECT_LT(sizes[3], text.size() / 2);
}

// The compressor takes its input in pieces of any size, across the cut
// between its own pieces, and gives exactly the bytes of the whole input at
// once.
TEST(PackCompressor, InputInPiecesGivesTheBytesOfTheWholeInput) {
    Bytes input = word_text(zuv::PIECE_SIZE + 200000, SEED + 9);
    Bytes noise = random_bytes(300000, SEED + 10);
    input.insert(input.begin() + (std::ptrdiff_t)(input.size() / 3), noise.begin(), noise.end());
    std::mt19937 random(SEED + 11);
    for (int method = 1; method <= 3; method++) {
        Bytes whole = zuv::compress(input.data(), input.size(), method);
        for (size_t largest : {(size_t)1, (size_t)4096, (size_t)300000}) {
            zuv::Compressor compressor(method, largest);  // a first buffer far too small
            Bytes pieces;
            for (size_t at = 0; at < input.size();) {
                size_t n = std::min(input.size() - at, (size_t)(random() % largest) + 1);
                compressor.write(input.data() + at, n);
                at += n;
                Bytes &out = compressor.output();
                pieces.insert(pieces.end(), out.begin(), out.end());
                out.clear();
            }
            compressor.finish();
            Bytes &out = compressor.output();
            pieces.insert(pieces.end(), out.begin(), out.end());
            EXPECT_TRUE(pieces == whole) << "method " << method << ", pieces up to " << largest;
        }
        expect_round_trip(input, method, "text with noise in the middle");
    }
}

// A member of several pieces decodes as one stream, and a piece's matches
// reach back into the piece before it: random bytes that stand right before
// a cut and again right after it cost their size once, not twice.
TEST(PackCompressor, PiecesJoinIntoOneStreamWhoseMatchesReachAcrossEachCut) {
    const size_t piece = zuv::PIECE_SIZE, repeat = 20000;
    Bytes repeated = word_text(2 * piece + 100000, SEED + 12);
    Bytes fresh = repeated;
    for (size_t cut = piece; cut < repeated.size(); cut += piece) {
        Bytes before = random_bytes(repeat, SEED + 13 + (uint32_t)cut);
        Bytes other = random_bytes(repeat, SEED + 14 + (uint32_t)cut);
        std::copy(before.begin(), before.end(), repeated.begin() + (std::ptrdiff_t)(cut - repeat));
        std::copy(before.begin(), before.end(), repeated.begin() + (std::ptrdiff_t)cut);
        std::copy(before.begin(), before.end(), fresh.begin() + (std::ptrdiff_t)(cut - repeat));
        std::copy(other.begin(), other.end(), fresh.begin() + (std::ptrdiff_t)cut);
    }
    for (int method = 1; method <= 3; method++) {
        expect_round_trip(repeated, method, "three pieces");
        size_t primed = zuv::compress(repeated.data(), repeated.size(), method).size();
        size_t unmatched = zuv::compress(fresh.data(), fresh.size(), method).size();
        EXPECT_LT(primed + 2 * (repeat - 1000), unmatched) << "method " << method;
    }
}

// Pieces whose bits end anywhere within a byte join into the stream of all
// their bits in order, the last byte padded with zero bits.
TEST(PackCompressor, PieceBitsJoinWhereverTheyEnd) {
    struct Case {
        const char *label;
        std::vector<uint64_t> bit_counts;
    };
    const Case cases[] = {
        {"whole bytes", {16, 8, 24}},
        {"an empty piece between", {5, 0, 11}},
        {"odd ends carried on", {3, 13, 1, 7, 9}},
        {"held bits that fill a byte", {6, 2, 12, 4}},
        {"one bit", {1}},
    };
    std::mt19937 random(SEED + 15);
    for (const Case &c : cases) {
        std::vector<int> all;  // every bit of every piece, in order
        zuv::BitJoiner joiner;
        Bytes out;
        for (uint64_t count : c.bit_counts) {
            zuv::PieceBits piece;
            piece.bytes.assign((size_t)(count + 7) / 8, 0);
            piece.bit_count = count;
            for (uint64_t b = 0; b < count; b++) {
                int bit = (int)(random() & 1);
                all.push_back(bit);
                piece.bytes[b / 8] = (uint8_t)(piece.bytes[b / 8] | bit << (7 - b % 8));
            }
            joiner.append(piece);
            out.insert(out.end(), joiner.out.begin(), joiner.out.end());
            joiner.out.clear();
        }
        joiner.finish();
        out.insert(out.end(), joiner.out.begin(), joiner.out.end());
        Bytes expected((all.size() + 7) / 8, 0);
        for (size_t b = 0; b < all.size(); b++) expected[b / 8] = (uint8_t)(expected[b / 8] | all[b] << (7 - b % 8));
        EXPECT_EQ(out, expected) << c.label;
    }
}

}  // namespace
