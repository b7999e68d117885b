// The envelope digest, the keyed transform and its inverse used for sealing.
#include <gtest/gtest.h>

#include <string.h>

#include <random>
#include <string>

#include "archive_writer.h"
#include "base/crc32.h"
#include "common/test_helpers.h"
#include "envelope/envelope.h"
#include "envelope_constants.h"
#include "seal.h"

namespace {

using test_helpers::seeded_generator;

EnvelopeDigest digest_of_text(const std::string &text) {
    return zuv::digest_of(reinterpret_cast<const uint8_t *>(text.data()), text.size());
}

bool same_digest(const EnvelopeDigest &a, const EnvelopeDigest &b) {
    return a.e == b.e && a.f == b.f && a.g == b.g && a.r == b.r;
}

std::string hex(const uint8_t *bytes, size_t size) {
    static const char DIGITS[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < size; i++) {
        text += DIGITS[bytes[i] >> 4];
        text += DIGITS[bytes[i] & 15];
    }
    return text;
}

std::string digest_hex(const EnvelopeDigest &digest) {
    uint8_t bytes[DIGEST_BYTES];
    digest_to_bytes(&digest, bytes);
    return hex(bytes, sizeof bytes);
}

EnvelopeDigest random_key(std::mt19937 &generator) {
    EnvelopeDigest key;
    key.e = generator();
    key.f = generator();
    key.g = generator();
    key.r = generator();
    return key;
}

class EnvelopeDigestTest : public ::testing::Test {
  protected:
    void SetUp() override { crc_make_table(); }
};

// The empty text's digest is the starting words finished: E, F, G mixed
// away from their starting values and R all ones inverted.
TEST_F(EnvelopeDigestTest, EmptyTextIsTheStartFinished) {
    EnvelopeDigest digest;
    digest_init(&digest);
    EXPECT_EQ(digest.r, 0xFFFFFFFFu);
    EnvelopeDigest start = digest;
    digest_finish(&digest);
    EXPECT_TRUE(same_digest(digest, digest_of_text("")));
    EXPECT_EQ(digest.r, 0u);
    EXPECT_NE(digest.e, start.e);
    EXPECT_NE(digest.f, start.f);
    EXPECT_NE(digest.g, start.g);
}

// R is the plain CRC-32 register: once finished it is the ordinary CRC-32.
TEST_F(EnvelopeDigestTest, FinishedRIsTheOrdinaryCrc) {
    for (const char *text : {"", "a", "123456789", "Bezpecnostni obalka"})
        EXPECT_EQ(digest_of_text(text).r, zuv::crc32_of(reinterpret_cast<const uint8_t *>(text), strlen(text)))
            << text;
    EXPECT_EQ(digest_of_text("123456789").r, 0xCBF43926u);
}

// A second finish mixes E, F and G further and inverts R back.
TEST_F(EnvelopeDigestTest, FinishingTwiceDiffersAndInvertsRBack) {
    for (const char *text : {"", "x", "Podpis autora"}) {
        EnvelopeDigest once = digest_of_text(text);
        EnvelopeDigest twice = once;
        digest_finish(&twice);
        EXPECT_NE(twice.e, once.e) << text;
        EXPECT_NE(twice.f, once.f) << text;
        EXPECT_NE(twice.g, once.g) << text;
        EXPECT_EQ(twice.r, ~once.r) << text;
    }
}

// Only the low 8 bits of the argument count: a byte of 128..255 handed
// over as a signed char, as an unsigned one or with higher bits adds alike.
TEST_F(EnvelopeDigestTest, SignedAndUnsignedBytesAddAlike) {
    for (int value = 0; value < 256; value++) {
        EnvelopeDigest as_unsigned, as_signed, with_high_bits;
        digest_init(&as_unsigned);
        digest_init(&as_signed);
        digest_init(&with_high_bits);
        digest_add_byte(&as_unsigned, value);
        digest_add_byte(&as_signed, (signed char)value);
        digest_add_byte(&with_high_bits, value | 0x7F00);
        EXPECT_TRUE(same_digest(as_unsigned, as_signed)) << value;
        EXPECT_TRUE(same_digest(as_unsigned, with_high_bits)) << value;
    }
}

// The G update moves bits as a pair of 16-bit rotations by the byte's low
// four bits around a one-bit exchange between the halves; a model over bit
// arrays checks it, k = 0 (no rotation, exchange still done) included.
TEST_F(EnvelopeDigestTest, GUpdateExchangesOneBitBetweenRotatedHalves) {
    auto model = [](uint32_t t, unsigned k) {
        int high[16], low[16], high1[16], high2[16], low1[16], low2[16];
        for (int j = 0; j < 16; j++) {
            high[j] = (t >> (16 + j)) & 1;
            low[j] = (t >> j) & 1;
        }
        for (int j = 0; j < 16; j++) high1[j] = high[(j - (int)k + 16) % 16];
        high2[0] = low[0];
        for (int j = 1; j < 16; j++) high2[j] = high1[j - 1];
        for (int j = 0; j < 15; j++) low1[j] = low[j + 1];
        low1[15] = high1[15];
        for (int j = 0; j < 16; j++) low2[j] = low1[(j + (int)k) % 16];
        uint32_t g = 0;
        for (int j = 0; j < 16; j++) g |= (uint32_t)high2[j] << (16 + j) | (uint32_t)low2[j] << j;
        return g;
    };
    std::mt19937 generator(7);
    for (int c : {0x00, 0x10, 0xF0, 0x01, 0x0F, 0x8F, 0x35}) {
        for (int trial = 0; trial < 50; trial++) {
            EnvelopeDigest before = random_key(generator), after = before;
            digest_add_byte(&after, c);
            uint32_t t = crc_step(after.f, (uint8_t)after.e) + before.g + after.e;
            EXPECT_EQ(after.g, model(t, c & 15)) << c;
        }
    }
    // The exchange alone: with k = 0 the top bit of T lands in bit 15 and
    // bit 0 of T in bit 16.
    EXPECT_EQ(model(0x80000000u, 0), 0x00008000u);
    EXPECT_EQ(model(0x00000001u, 0), 0x00010000u);
}

// The transform writes only V0..V7: the key and V8..V15 stay as they were,
// and the destination is never a source.
TEST_F(EnvelopeDigestTest, UnsealWritesOnlyTheBlockWords) {
    std::mt19937 generator = seeded_generator("UnsealWritesOnlyTheBlockWords");
    for (int trial = 0; trial < 20; trial++) {
        EnvelopeDigest key = random_key(generator);
        const EnvelopeDigest key_copy = key;
        uint8_t block[SEALED_BLOCK_SIZE];
        for (uint8_t &byte : block) byte = (uint8_t)generator();
        uint32_t words[UNSEAL_WORDS];
        unseal_load_words(&key, block, words);
        uint32_t fixed_words[8];
        memcpy(fixed_words, words + 8, sizeof fixed_words);
        uint32_t x = unseal_schedule_start(&key);
        for (unsigned i = 0; i < UNSEAL_STEPS; i++) {
            UnsealStep step;
            unseal_schedule_step(&key, (uint16_t)i, &x, &step);
            ASSERT_LT(step.op, 8);
            ASSERT_LT(step.r, 8);
            ASSERT_LT(step.p, 16);
            ASSERT_LT(step.q, 16);
            ASSERT_NE(step.p, step.r);
            ASSERT_NE(step.q, step.r);
            unseal_operation(words, &step);
        }
        EXPECT_EQ(memcmp(fixed_words, words + 8, sizeof fixed_words), 0);
        envelope_unseal(&key, block);
        EXPECT_TRUE(same_digest(key, key_copy));
        uint8_t stored[SEALED_BLOCK_SIZE];
        unseal_store_words(words, stored);
        EXPECT_EQ(memcmp(stored, block, sizeof block), 0) << "envelope_unseal is the steps above";
    }
}

// Operation 2 rotates by 2p + (q AND 1): p = 0 with an even q leaves the
// word unchanged, an odd q rotates by one, and the top count is 31.
TEST_F(EnvelopeDigestTest, RotationCountsIncludeZero) {
    struct Case {
        uint8_t p, q;
        uint32_t expected;
    } cases[] = {{0, 2, 0x80000001u}, {0, 0, 0x80000001u}, {0, 3, 0x00000003u}, {15, 1, 0xC0000000u}, {4, 8, 0x00000180u}};
    for (const Case &c : cases) {
        uint32_t words[UNSEAL_WORDS] = {};
        words[5] = 0x80000001u;
        UnsealStep step = {2, 5, c.p, c.q};
        unseal_operation(words, &step);
        EXPECT_EQ(words[5], c.expected) << (int)c.p << " " << (int)c.q;
    }
}

// Each of the eight operations is undone in its destination word, for
// random words and random sources, equal sources included.
TEST_F(EnvelopeDigestTest, EveryOperationHasAnInverse) {
    std::mt19937 generator = seeded_generator("EveryOperationHasAnInverse");
    for (uint8_t op = 0; op < 8; op++) {
        for (int trial = 0; trial < 2000; trial++) {
            uint32_t words[UNSEAL_WORDS];
            for (uint32_t &word : words) word = generator();
            UnsealStep step = {op, (uint8_t)(generator() % 8), (uint8_t)(generator() % 16), 0};
            step.q = trial % 10 == 0 ? step.p : (uint8_t)(generator() % 16);
            if (step.p == step.r) step.p = (uint8_t)((step.p + 1) % 16);
            if (step.q == step.r) step.q = (uint8_t)((step.q + 1) % 16);
            uint32_t original[UNSEAL_WORDS];
            memcpy(original, words, sizeof words);
            unseal_operation(words, &step);
            zuv::undo_unseal_operation(words, step);
            ASSERT_EQ(memcmp(words, original, sizeof words), 0) << "op " << (int)op << " forward then back";
            zuv::undo_unseal_operation(words, step);
            unseal_operation(words, &step);
            ASSERT_EQ(memcmp(words, original, sizeof words), 0) << "op " << (int)op << " back then forward";
        }
    }
}

// The two building blocks of the inverses: the CRC step taken back, and the
// inverse of an odd number modulo 2^32.
TEST_F(EnvelopeDigestTest, CrcStepAndOddMultiplierInvert) {
    std::mt19937 generator = seeded_generator("CrcStepAndOddMultiplierInvert");
    for (int trial = 0; trial < 100000; trial++) {
        uint32_t value = generator();
        uint8_t byte = (uint8_t)generator();
        ASSERT_EQ(zuv::crc_unstep(crc_step(value, byte), byte), value);
        ASSERT_EQ(crc_step(zuv::crc_unstep(value, byte), byte), value);
        uint32_t odd = value | 1u;
        ASSERT_EQ(odd * zuv::inverse_of_odd(odd), 1u) << odd;
    }
    for (uint32_t odd : {1u, 3u, 0xFFFFFFFFu, 0x80000001u, (uint32_t)UNSEAL_OR_MASK})
        EXPECT_EQ(odd * zuv::inverse_of_odd(odd), 1u) << odd;
    EXPECT_THROW(zuv::inverse_of_odd(2), std::invalid_argument);
}

// Sealing is the exact inverse of unsealing, both ways round, for many
// random blocks and keys.
TEST_F(EnvelopeDigestTest, SealThenUnsealGivesTheBlockBack) {
    std::mt19937 generator = seeded_generator("SealThenUnsealGivesTheBlockBack");
    for (int trial = 0; trial < 300; trial++) {
        EnvelopeDigest key = random_key(generator);
        uint8_t block[SEALED_BLOCK_SIZE], original[SEALED_BLOCK_SIZE];
        for (uint8_t &byte : original) byte = (uint8_t)generator();
        memcpy(block, original, sizeof block);
        zuv::envelope_seal(&key, block);
        EXPECT_NE(memcmp(block, original, sizeof block), 0);
        envelope_unseal(&key, block);
        ASSERT_EQ(hex(block, sizeof block), hex(original, sizeof original));
        envelope_unseal(&key, block);
        zuv::envelope_seal(&key, block);
        ASSERT_EQ(hex(block, sizeof block), hex(original, sizeof original));
    }
}

// The constants are part of the envelope format. These values were taken
// from the released build; any change of a constant, of the digest or of
// the transform shows here first. Renew them only when the format is meant
// to change.
TEST_F(EnvelopeDigestTest, ReferenceValuesArePinned) {
    EXPECT_EQ(digest_hex(digest_of_text("")), "AB744415C169821201C74C0D00000000");
    EnvelopeDigest key = digest_of_text("ZEDEVU");
    EXPECT_EQ(digest_hex(key), "AD71D99A4964CC67C656F7C7E3820319");
    uint8_t block[SEALED_BLOCK_SIZE];
    for (unsigned i = 0; i < sizeof block; i++) block[i] = (uint8_t)i;
    envelope_unseal(&key, block);
    EXPECT_EQ(hex(block, sizeof block), "1BFC2E1FE24A0939DE775CB08356DF756A546791B87041B879B3C8A48BE34997");
}

}  // namespace
