// The envelope digest and the unseal transform against a second, plain
// model written from the format's description: a bit-by-bit CRC step, the
// key as an array, the key block read as 16-bit words. Another producer of
// envelopes builds from that description with the same constants, so the
// module must agree with it on every input, not only with its own packer.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <random>
#include <vector>

#include "base/crc32.h"
#include "common/test_helpers.h"
#include "envelope/envelope.h"
#include "envelope_constants.h"

namespace {

namespace model {

// The reflected CRC-32 step taken one bit at a time: no table shared with
// the module.
uint32_t crc_step(uint32_t value, uint8_t byte) {
    value ^= byte;
    for (int bit = 0; bit < 8; bit++) value = (value & 1u) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
    return value;
}

uint32_t rotl32(uint32_t v, unsigned k) { return k % 32 == 0 ? v : (v << (k % 32)) | (v >> (32 - k % 32)); }
uint32_t rotr32(uint32_t v, unsigned k) { return k % 32 == 0 ? v : (v >> (k % 32)) | (v << (32 - k % 32)); }
uint16_t rotl16(uint16_t v, unsigned k) { return k % 16 == 0 ? v : (uint16_t)((v << (k % 16)) | (v >> (16 - k % 16))); }
uint16_t rotr16(uint16_t v, unsigned k) { return k % 16 == 0 ? v : (uint16_t)((v >> (k % 16)) | (v << (16 - k % 16))); }

uint32_t word32(const uint16_t *low_word_first, unsigned index) {
    return (uint32_t)low_word_first[2 * index] | ((uint32_t)low_word_first[2 * index + 1] << 16);
}

struct Digest {
    uint32_t w[4];  // E, F, G, R
};

Digest init() { return {{word32(DIGEST_INIT_WORDS, 0), word32(DIGEST_INIT_WORDS, 1), word32(DIGEST_INIT_WORDS, 2), 0xFFFFFFFFu}}; }

void add(Digest &d, uint8_t c) {
    uint32_t &E = d.w[0], &F = d.w[1], &G = d.w[2], &R = d.w[3];
    R = crc_step(R, c);
    E = crc_step(E ^ F, (uint8_t)(c ^ (G & 0xFF)));
    F = F * (E | ((uint32_t)c << 8) | 1u) + DIGEST_ADDEND;
    G = G + E;
    uint32_t T = crc_step(F, (uint8_t)(E & 0xFF)) + G;
    uint16_t H = (uint16_t)(T >> 16), L = (uint16_t)T;
    unsigned k = c & 0x0F;
    uint16_t H1 = rotl16(H, k);
    uint16_t H2 = (uint16_t)(((H1 << 1) & 0xFFFF) | (L & 1));
    uint16_t L1 = (uint16_t)((H1 & 0x8000) | (L >> 1));
    uint16_t L2 = rotr16(L1, k);
    G = (uint32_t)H2 * 65536u + L2;
}

uint32_t mix4(uint32_t v, uint32_t x, unsigned i) {
    v = crc_step(v, (uint8_t)(((x >> 24) & 0xFF) | (i & 0xFF)));
    v = crc_step(v, (uint8_t)(((x >> 16) & 0xFF) | ((i << 1) & 0xFF)));
    v = crc_step(v, (uint8_t)(((x >> 8) & 0xFF) | ((i << 2) & 0xFF)));
    return crc_step(v, (uint8_t)((x & 0xFF) | ((i << 3) & 0xFF)));
}

void finish(Digest &d) {
    for (unsigned i = 0; i < DIGEST_FINISH_PASSES; i++) {
        d.w[0] = mix4(d.w[0], d.w[1], i);
        d.w[1] = mix4(d.w[1], d.w[2], i);
        d.w[2] = mix4(d.w[2], d.w[0] + d.w[1], i);
    }
    d.w[3] = ~d.w[3];
}

std::vector<uint8_t> bytes_of(const Digest &d) {
    std::vector<uint8_t> out;
    for (uint32_t word : d.w)
        for (int n = 0; n < 4; n++) out.push_back((uint8_t)(word >> (8 * n)));
    return out;
}

uint32_t crc4(uint32_t v, uint32_t bytes) {
    for (int n = 0; n < 4; n++) v = crc_step(v, (uint8_t)(bytes >> (8 * n)));
    return v;
}

void unseal(const Digest &key, uint8_t *block) {
    uint32_t V[16];
    for (int n = 0; n < 8; n++)
        V[n] = (uint32_t)block[4 * n] | ((uint32_t)block[4 * n + 1] << 8) | ((uint32_t)block[4 * n + 2] << 16) |
               ((uint32_t)block[4 * n + 3] << 24);
    const uint32_t *K = key.w;
    for (int n = 0; n < 4; n++) V[8 + n] = K[n];
    for (int n = 0; n < 4; n++) V[12 + n] = word32(UNSEAL_CONST_WORDS, n);
    uint16_t KW[8];
    for (int n = 0; n < 8; n++) KW[n] = (uint16_t)(UNSEAL_KEY_BLOCK[2 * n] | (UNSEAL_KEY_BLOCK[2 * n + 1] << 8));
    uint32_t X = K[0] + K[1] + K[2] + K[3];
    for (uint32_t i = 0; i < UNSEAL_STEPS; i++) {
        X = rotr32(X, i % 32);
        X = X * (2 * i + 1);
        X ^= K[i % 4] >> ((i >> 2) % UNSEAL_SHIFT_MODULUS);
        X ^= K[(i >> 3) % 4] << ((i >> 5) % UNSEAL_SHIFT_MODULUS);
        X = crc_step(X, (uint8_t)(i % 256));
        unsigned op = X & 7, r = (X >> 5) & 7, p = (X >> 11) & 15, q = (X >> 17) & 15;
        p ^= (KW[op] >> 8) & 15;
        q ^= KW[r] & 15;
        if (p == r) p = (p + 1) % 16;
        if (q == r) q = (q + 1) % 16;
        uint32_t y;
        switch (op) {
        case 0: V[r] = V[r] + V[p] - V[q]; break;
        case 1: V[r] = V[r] * ((V[p] ^ V[q]) | 1u); break;
        case 2: V[r] = rotl32(V[r], 2 * p + (q & 1)); break;
        case 3: V[r] = crc4(V[r], V[p]) ^ V[q]; break;
        case 4: V[r] = crc4(V[r], V[p] ^ V[q]); break;
        case 5: V[r] = V[r] + (16 * p + q); break;
        case 6: V[r] = V[r] - (16 * p + q); break;
        default:
            y = V[r] * (2 * V[p] + 1);
            y = y + V[8 + ((p ^ q) & 7)];
            V[r] = y * ((V[p] & V[q]) | UNSEAL_OR_MASK);
            break;
        }
    }
    for (int n = 0; n < 8; n++)
        for (int b = 0; b < 4; b++) block[4 * n + b] = (uint8_t)(V[n] >> (8 * b));
}

}  // namespace model

class EnvelopeModel : public ::testing::Test {
  protected:
    void SetUp() override { crc_make_table(); }
};

// Digests of random texts of every length up to 300, finished once and
// twice, are those of the model, byte for byte in E F G R order.
TEST_F(EnvelopeModel, DigestsAgreeWithThePlainModel) {
    std::mt19937 generator = test_helpers::seeded_generator("DigestsAgreeWithThePlainModel");
    for (int length = 0; length <= 300; length++) {
        std::vector<uint8_t> text(length);
        for (uint8_t &byte : text) byte = (uint8_t)generator();
        EnvelopeDigest digest;
        digest_init(&digest);
        model::Digest expected = model::init();
        for (uint8_t byte : text) {
            digest_add_byte(&digest, (char)byte);  // handed over as a signed char, as the signature is
            model::add(expected, byte);
        }
        for (int finishes = 1; finishes <= 2; finishes++) {
            digest_finish(&digest);
            model::finish(expected);
            uint8_t bytes[DIGEST_BYTES];
            digest_to_bytes(&digest, bytes);
            ASSERT_EQ(std::vector<uint8_t>(bytes, bytes + DIGEST_BYTES), model::bytes_of(expected))
                << "length " << length << ", finished " << finishes << " times";
        }
    }
}

// The unseal of random blocks under random keys, and under the digests of
// short texts, is the model's.
TEST_F(EnvelopeModel, UnsealAgreesWithThePlainModel) {
    std::mt19937 generator = test_helpers::seeded_generator("UnsealAgreesWithThePlainModel");
    for (int trial = 0; trial < 500; trial++) {
        model::Digest key_model;
        for (uint32_t &word : key_model.w) word = generator();
        if (trial % 5 == 0) {
            key_model = model::init();
            for (int n = 0; n < trial % 17; n++) model::add(key_model, (uint8_t)generator());
            model::finish(key_model);
        }
        EnvelopeDigest key = {key_model.w[0], key_model.w[1], key_model.w[2], key_model.w[3]};
        uint8_t block[SEALED_BLOCK_SIZE], expected[SEALED_BLOCK_SIZE];
        for (uint8_t &byte : block) byte = (uint8_t)generator();
        memcpy(expected, block, sizeof block);
        envelope_unseal(&key, block);
        model::unseal(key_model, expected);
        ASSERT_EQ(memcmp(block, expected, sizeof block), 0) << "trial " << trial;
        EXPECT_EQ(key.e, key_model.w[0]);
        EXPECT_EQ(key.r, key_model.w[3]);
    }
}

}  // namespace
