// Sealing a self-extracting file with a security envelope: the record's
// sealed block is the verifier's expected block run backwards through the
// keyed transform.
#include "seal.h"

#include <cstring>
#include <stdexcept>
#include <vector>

#include "base/crc32.h"
#include "envelope_constants.h"
#include "format/zuv_format.h"

namespace zuv {

EnvelopeDigest digest_of(const uint8_t *data, size_t size) {
    crc_make_table();
    EnvelopeDigest digest;
    digest_init(&digest);
    for (size_t i = 0; i < size; i++) digest_add_byte(&digest, data[i]);
    digest_finish(&digest);
    return digest;
}

// Newton's step x <- x(2 - ax) doubles the number of correct low bits; an
// odd a is its own inverse modulo 8, so four steps give 48 >= 32 bits.
uint32_t inverse_of_odd(uint32_t odd) {
    if (!(odd & 1)) throw std::invalid_argument("only odd numbers have an inverse modulo 2^32");
    uint32_t x = odd;
    for (int n = 0; n < 4; n++) x *= 2u - odd * x;
    return x;
}

// The top bytes of the 256 CRC table entries are all different, so the top
// byte of a step's result names the table index it used; the rest follows.
uint32_t crc_unstep(uint32_t value, uint8_t byte) {
    static uint8_t index_of_top[256];
    static bool ready = false;
    if (!ready) {
        crc_make_table();
        std::vector<bool> seen(256, false);
        for (unsigned i = 0; i < 256; i++) {
            uint8_t top = (uint8_t)(crc_table[i] >> 24);
            if (seen[top]) throw std::logic_error("CRC table top bytes repeat");
            seen[top] = true;
            index_of_top[top] = (uint8_t)i;
        }
        ready = true;
    }
    uint8_t index = index_of_top[value >> 24];
    return ((value ^ crc_table[index]) << 8) | (uint8_t)(index ^ byte);
}

static uint32_t rotate_right32(uint32_t value, unsigned count) {
    count &= 31;
    return count ? (value >> count) | (value << (32 - count)) : value;
}

// Undoes four CRC steps taken with the bytes of x, least significant first.
static uint32_t crc_unsteps4(uint32_t value, uint32_t x) {
    for (int shift = 24; shift >= 0; shift -= 8) value = crc_unstep(value, (uint8_t)(x >> shift));
    return value;
}

void undo_unseal_operation(uint32_t *words, const UnsealStep &step) {
    unsigned p = step.p, q = step.q;
    uint32_t a = words[p], b = words[q], w = words[step.r];
    switch (step.op) {
    case 0: w = w - a + b; break;
    case 1: w *= inverse_of_odd((a ^ b) | 1u); break;
    case 2: w = rotate_right32(w, 2 * p + (q & 1u)); break;
    case 3: w = crc_unsteps4(w ^ b, a); break;
    case 4: w = crc_unsteps4(w, a ^ b); break;
    case 5: w -= 16 * p + q; break;
    case 6: w += 16 * p + q; break;
    default:
        w *= inverse_of_odd((a & b) | UNSEAL_OR_MASK);
        w -= words[8 + ((p ^ q) & 7u)];
        w *= inverse_of_odd(2u * a + 1u);
        break;
    }
    words[step.r] = w;
}

// The schedule depends only on the key, so it is taken forwards first and
// the operations are then undone from the last to the first.
void envelope_seal(const EnvelopeDigest *key, uint8_t *block) {
    crc_make_table();
    std::vector<UnsealStep> steps(UNSEAL_STEPS);
    uint32_t x = unseal_schedule_start(key);
    for (unsigned i = 0; i < UNSEAL_STEPS; i++) unseal_schedule_step(key, (uint16_t)i, &x, &steps[i]);
    uint32_t words[UNSEAL_WORDS];
    unseal_load_words(key, block, words);
    for (size_t i = steps.size(); i-- > 0;) undo_unseal_operation(words, steps[i]);
    unseal_store_words(words, block);
}

static void put_le32(uint8_t *p, uint32_t value) {
    for (int n = 0; n < 4; n++) p[n] = (uint8_t)(value >> (8 * n));
}

Bytes envelope_record(EnvelopeDigest file_digest, uint64_t file_size, const std::string &signature) {
    if (signature.size() > MAX_SIGNATURE_LENGTH)
        throw std::invalid_argument("the signature is longer than 76 characters");
    // The verifier's signature ends at the first NUL; one inside would leave
    // the rest unbound.
    if (signature.find('\0') != std::string::npos) throw std::invalid_argument("the signature contains a NUL");
    if (file_size > 0x7FFFFFFFu) throw std::invalid_argument("the file is too long for an envelope");

    const uint8_t *text = reinterpret_cast<const uint8_t *>(signature.data());
    EnvelopeDigest sig_digest = digest_of(text, signature.size());

    uint8_t block[SEALED_BLOCK_SIZE];
    envelope_expected_block(&file_digest, &sig_digest, block);
    envelope_seal(&sig_digest, block);

    uint8_t record[ENVELOPE_RECORD_SIZE] = {};
    std::memcpy(record + ENVELOPE_SEALED_OFFSET, block, SEALED_BLOCK_SIZE);
    for (unsigned i = 0; i < SIGNATURE_FIELD_SIZE; i++) {
        uint8_t plain = i < signature.size() ? text[i] : 0;
        record[ENVELOPE_SIGNATURE_OFFSET + i] = (uint8_t)(plain ^ signature_key(block, i));
    }
    uint32_t crc = crc_block(CRC_START, record, ENVELOPE_CRC_OFFSET);
    put_le32(record + ENVELOPE_CRC_OFFSET, crc);  // the register itself, not inverted
    return Bytes(record, record + ENVELOPE_RECORD_SIZE);
}

void append_envelope(Bytes &file, const std::string &signature) {
    Bytes record = envelope_record(digest_of(file.data(), file.size()), file.size(), signature);
    file.insert(file.end(), record.begin(), record.end());
}

}  // namespace zuv
