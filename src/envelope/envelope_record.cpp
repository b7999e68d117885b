// Security envelope: what sealing and verifying share about the record,
// its expected block and the signature's scrambling key.
#include "envelope/envelope.h"
#include "envelope_constants.h"

void envelope_expected_block(EnvelopeDigest *file_digest, const EnvelopeDigest *signature_digest, uint8_t *block) {
    digest_to_bytes(file_digest, block);
    digest_finish(file_digest);
    file_digest->e ^= signature_digest->e;
    file_digest->f ^= signature_digest->f;
    file_digest->g ^= signature_digest->g;
    file_digest->r ^= signature_digest->r;
    digest_to_bytes(file_digest, block + DIGEST_BYTES);
}

uint8_t signature_key(const uint8_t *sealed_block, unsigned i) {
    return (uint8_t)(sealed_block[i % SEALED_BLOCK_SIZE] | SIGNATURE_MASK);
}
