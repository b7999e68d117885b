// Security envelope: the record behind a secured archive, its digest and
// keyed transform.
#ifndef ZEDEVU_ENVELOPE_H
#define ZEDEVU_ENVELOPE_H

#include <stdint.h>
#include <stdio.h>

enum { ENVELOPE_RECORD_SIZE = 120, SIGNATURE_FIELD_SIZE = 76, SEALED_BLOCK_SIZE = 32 };

struct EnvelopeDigest {
    uint32_t e, f, g, r;
};

void digest_init(EnvelopeDigest *digest);
void digest_add_byte(EnvelopeDigest *digest, int c);
void digest_finish(EnvelopeDigest *digest);
void envelope_unseal(const EnvelopeDigest *key, uint8_t *block);

int verify_envelope(FILE *archive, int32_t envelope_position, char *signature);

#endif
