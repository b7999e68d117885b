// Security envelope: the 128-bit digest and the keyed transform of the
// sealed block. The packer links this same file, so sealing and
// verification cannot drift apart.
#include "base/crc32.h"
#include "envelope/envelope.h"
#include "envelope_constants.h"
#include "platform_limits.h"

#if PLATFORM_DIGEST_ROUTINE
// The DOS runtime's routine in assembly (platform/dos/digest_mix.S): E, F
// and G through a block, as mix_byte takes them byte by byte.
extern "C" __attribute__((regparm(0))) void dos_digest_mix(EnvelopeDigest *digest, const uint8_t *block,
                                                           uint32_t length, uint32_t addend);
#endif

static uint32_t join_words(const uint16_t *words) { return (uint32_t)words[0] | ((uint32_t)words[1] << 16); }

static uint32_t rotate_left32(uint32_t value, unsigned count) {
    if (count == 0) return value;
    return (value << count) | (value >> (32 - count));
}

static uint32_t rotate_right32(uint32_t value, unsigned count) {
    if (count == 0) return value;
    return (value >> count) | (value << (32 - count));
}

void digest_init(EnvelopeDigest *digest) {
    digest->e = join_words(DIGEST_INIT_WORDS);
    digest->f = join_words(DIGEST_INIT_WORDS + 2);
    digest->g = join_words(DIGEST_INIT_WORDS + 4);
    digest->r = 0xFFFFFFFFu;
}

#if !PLATFORM_DIGEST_ROUTINE
// Counts 0 to 15, without a branch: the digest rotates once per byte.
static uint16_t rotate_left16(uint16_t value, unsigned count) {
    return (uint16_t)((value << count) | (value >> ((16 - count) & 15)));
}

static uint16_t rotate_right16(uint16_t value, unsigned count) {
    return (uint16_t)((value >> count) | (value << ((16 - count) & 15)));
}

// E, F and the two halves of G, as one byte leaves them; R, the plain CRC,
// is kept apart. Each byte waits for the one before it through the low
// byte of G (its table index), so the work is ordered to keep that chain
// short: the halves of G are held apart, and G comes last into each sum.
struct MixState {
    uint32_t e, f;
    uint16_t g_high, g_low;
};

static MixState mix_state_of(const EnvelopeDigest *digest) {
    MixState s = {digest->e, digest->f, (uint16_t)(digest->g >> 16), (uint16_t)digest->g};
    return s;
}

static void store_mix_state(const MixState &s, EnvelopeDigest *digest) {
    digest->e = s.e;
    digest->f = s.f;
    digest->g = (uint32_t)s.g_high << 16 | s.g_low;
}

// The shuffle of T at the end (rotate its high half left by k, trade the
// high half's top bit for the low half's bottom bit through a one-bit
// shift of each half, rotate the low half right by k) is the same as:
// trade bit 0 of T for bit 31 - k, then rotate the high half left and the
// low half right by k + 1; fewer steps from T to the low half.
// Keeps the compiler from folding a value that is ready early back into a
// later chain of operations.
static inline void keep_order(uint32_t &value) { __asm__("" : "+r"(value)); }

static inline void mix_byte(MixState &s, uint8_t byte) {
    uint32_t ef = s.e ^ s.f;
    uint32_t e = (ef >> 8) ^ crc_table[(uint8_t)((ef ^ byte) ^ s.g_low)];
    // E with the byte in bits 8..15 and bit 0 set: always an odd multiplier.
    uint32_t odd = (uint32_t)byte << 8 | 1u;
    keep_order(odd);
    uint32_t f = s.f * (e | odd) + DIGEST_ADDEND;
    uint32_t g = ((uint32_t)s.g_high << 16 | s.g_low) + e;
    keep_order(g);
    uint32_t t = crc_step(f, (uint8_t)e) + g;
    unsigned k = byte & 15u;
    unsigned top = 31 - k;
    unsigned turn = (k + 1) & 15u;
    uint32_t low = (t & ~1u) | ((t >> top) & 1u);
    uint32_t high = (t & ~(1u << top)) | (t & 1u) << top;
    s.e = e;
    s.f = f;
    s.g_high = rotate_left16((uint16_t)(high >> 16), turn);
    s.g_low = rotate_right16((uint16_t)low, turn);
}

// The same steps natively, with a shorter chain from one byte to the next.
// The CRC table is linear (crc_table[a ^ b] = crc_table[a] ^ crc_table[b]),
// so a lookup whose index mixes a value known early with one known late is
// split in two, the early half looked up off the chain:
// - E's lookup: ef and the byte early, G's low byte late;
// - T's lookup: E early, the product late; the addend's low byte is taken
//   into a table of its own, so that the lookup waits for the product alone;
// - G's low byte itself is T's low half turned, with one bit exchanged: the
//   next byte looks up the turned half straight from T, and takes the
//   exchanged bit's part (where it lands in the low byte) as an early half.
static void mix_block_split(MixState &state, const uint8_t *bytes, size_t length) {
    uint32_t after_addend[256];
    for (unsigned x = 0; x < 256; x++) after_addend[x] = crc_table[(uint8_t)(x + DIGEST_ADDEND)];
    // By k: the exchanged bit lands in bit 15 - k of G's low half.
    uint32_t exchanged_bit[16];
    for (unsigned k = 0; k < 16; k++) exchanged_bit[k] = 15 - k < 8 ? crc_table[1u << (15 - k)] : 0;
    MixState s = state;  // in registers: the bytes read could otherwise be the state
    uint8_t turned_low = (uint8_t)s.g_low;  // G's low byte but for the exchanged bit
    uint32_t exchange = 0;                  // that bit's part of the lookup
    for (size_t i = 0; i < length; i++) {
        uint8_t byte = bytes[i];
        uint32_t ef = s.e ^ s.f;
        uint32_t early = (ef >> 8) ^ crc_table[(uint8_t)(ef ^ byte)] ^ exchange;
        keep_order(early);
        uint32_t e = early ^ crc_table[turned_low];
        uint32_t odd = (uint32_t)byte << 8 | 1u;
        keep_order(odd);
        uint32_t product = s.f * (e | odd);
        uint32_t f = product + DIGEST_ADDEND;
        uint32_t g = ((uint32_t)s.g_high << 16 | s.g_low) + e;
        keep_order(g);
        uint32_t f_early = (f >> 8) ^ crc_table[(uint8_t)e];
        keep_order(f_early);
        uint32_t t = (f_early ^ after_addend[(uint8_t)product]) + g;
        s.e = e;
        s.f = f;
        // Where T's bit 0 and bit 31 - k differ, the exchange flips bit
        // 15 - k of the low half once turned (T's bit 0 lands there) and of
        // the high half before it is turned.
        unsigned k = byte & 15u, turn = (k + 1) & 15u;
        uint16_t turned = rotate_right16((uint16_t)t, turn);
        turned_low = (uint8_t)turned;
        uint32_t differs = (t ^ (t >> (31 - k))) & 1u;
        exchange = (0u - differs) & exchanged_bit[k];
        uint16_t flip = (uint16_t)(differs << (15 - k));
        s.g_low = (uint16_t)(turned ^ flip);
        s.g_high = rotate_left16((uint16_t)((t >> 16) ^ flip), turn);
    }
    state = s;
}

#endif

void digest_add_byte(EnvelopeDigest *digest, int c) {
    uint8_t byte = (uint8_t)c;
    digest_add_block(digest, &byte, 1);
}

// R through the block CRC at once; E, F and G byte by byte in locals
// (natively, for a block large enough to pay for the table, split; on DOS
// in the runtime's routine).
enum { SPLIT_LOOP_FROM = 4096 };
void digest_add_block(EnvelopeDigest *digest, const uint8_t *bytes, size_t length) {
    digest->r = crc_block(digest->r, bytes, length);
#if PLATFORM_DIGEST_ROUTINE
    dos_digest_mix(digest, bytes, (uint32_t)length, DIGEST_ADDEND);
#else
    MixState s = mix_state_of(digest);
    if (PLATFORM_FAST_DECODE && length >= SPLIT_LOOP_FROM)
        mix_block_split(s, bytes, length);
    else
        for (size_t i = 0; i < length; i++) mix_byte(s, bytes[i]);
    store_mix_state(s, digest);
#endif
}

// Four CRC steps on v with the bytes of x from the top down, each OR-ed
// with the pass index moved up by one more bit (bits past 7 are dropped).
static uint32_t mix4(uint32_t v, uint32_t x, unsigned i) {
    v = crc_step(v, (uint8_t)((x >> 24) | i));
    v = crc_step(v, (uint8_t)((x >> 16) | (i << 1)));
    v = crc_step(v, (uint8_t)((x >> 8) | (i << 2)));
    return crc_step(v, (uint8_t)(x | (i << 3)));
}

void digest_finish(EnvelopeDigest *digest) {
    for (unsigned i = 0; i < DIGEST_FINISH_PASSES; i++) {
        digest->e = mix4(digest->e, digest->f, i);
        digest->f = mix4(digest->f, digest->g, i);
        digest->g = mix4(digest->g, digest->e + digest->f, i);
    }
    digest->r = ~digest->r;
}

static void put_le32(uint8_t *p, uint32_t value) {
    p[0] = (uint8_t)value;
    p[1] = (uint8_t)(value >> 8);
    p[2] = (uint8_t)(value >> 16);
    p[3] = (uint8_t)(value >> 24);
}

static uint32_t get_le32(const uint8_t *p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

void digest_to_bytes(const EnvelopeDigest *digest, uint8_t *bytes) {
    put_le32(bytes, digest->e);
    put_le32(bytes + 4, digest->f);
    put_le32(bytes + 8, digest->g);
    put_le32(bytes + 12, digest->r);
}

static uint32_t key_word(const EnvelopeDigest *key, unsigned index) {
    switch (index & 3u) {
    case 0: return key->e;
    case 1: return key->f;
    case 2: return key->g;
    default: return key->r;
    }
}

uint32_t unseal_schedule_start(const EnvelopeDigest *key) { return key->e + key->f + key->g + key->r; }

void unseal_schedule_step(const EnvelopeDigest *key, uint16_t i, uint32_t *x, UnsealStep *step) {
    uint32_t value = rotate_right32(*x, i & 31u);
    value *= 2u * (uint32_t)i + 1u;
    value ^= key_word(key, i) >> ((i >> 2) % UNSEAL_SHIFT_MODULUS);
    value ^= key_word(key, i >> 3) << ((i >> 5) % UNSEAL_SHIFT_MODULUS);
    value = crc_step(value, (uint8_t)i);
    *x = value;
    unsigned op = value & 7u;
    unsigned r = (value >> 5) & 7u;
    // Each operation and each destination perturbs its source index by the
    // low four bits of its own key-block byte.
    unsigned p = ((value >> 11) & 15u) ^ (UNSEAL_KEY_BLOCK[2 * op + 1] & 15u);
    unsigned q = ((value >> 17) & 15u) ^ (UNSEAL_KEY_BLOCK[2 * r] & 15u);
    if (p == r) p = (p + 1) & 15u;
    if (q == r) q = (q + 1) & 15u;
    step->op = (uint8_t)op;
    step->r = (uint8_t)r;
    step->p = (uint8_t)p;
    step->q = (uint8_t)q;
}

// Four CRC steps on v with the bytes of x, least significant first.
static uint32_t crc_steps4(uint32_t v, uint32_t x) {
    for (int n = 0; n < 4; n++) {
        v = crc_step(v, (uint8_t)x);
        x >>= 8;
    }
    return v;
}

void unseal_operation(uint32_t *words, const UnsealStep *step) {
    unsigned p = step->p, q = step->q;
    uint32_t a = words[p], b = words[q], w = words[step->r];
    switch (step->op) {
    case 0: w = w + a - b; break;
    case 1: w *= (a ^ b) | 1u; break;
    case 2: w = rotate_left32(w, 2 * p + (q & 1u)); break;
    case 3: w = crc_steps4(w, a) ^ b; break;
    case 4: w = crc_steps4(w, a ^ b); break;
    case 5: w += 16 * p + q; break;
    case 6: w -= 16 * p + q; break;
    default:
        w *= 2u * a + 1u;
        w += words[8 + ((p ^ q) & 7u)];
        w *= (a & b) | UNSEAL_OR_MASK;
        break;
    }
    words[step->r] = w;
}

void unseal_load_words(const EnvelopeDigest *key, const uint8_t *block, uint32_t *words) {
    for (unsigned n = 0; n < UNSEAL_BLOCK_WORDS; n++) words[n] = get_le32(block + 4 * n);
    for (unsigned n = 0; n < 4; n++) words[8 + n] = key_word(key, n);
    for (unsigned n = 0; n < 4; n++) words[12 + n] = join_words(UNSEAL_CONST_WORDS + 2 * n);
}

void unseal_store_words(const uint32_t *words, uint8_t *block) {
    for (unsigned n = 0; n < UNSEAL_BLOCK_WORDS; n++) put_le32(block + 4 * n, words[n]);
}

void envelope_unseal(const EnvelopeDigest *key, uint8_t *block) {
    uint32_t words[UNSEAL_WORDS];
    unseal_load_words(key, block, words);
    uint32_t x = unseal_schedule_start(key);
    for (uint16_t i = 0; i < UNSEAL_STEPS; i++) {
        UnsealStep step;
        unseal_schedule_step(key, i, &x, &step);
        unseal_operation(words, &step);
    }
    unseal_store_words(words, block);
}
