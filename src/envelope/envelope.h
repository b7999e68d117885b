// Security envelope: the record behind a secured archive, its digest and
// keyed transform.
#ifndef ZEDEVU_ENVELOPE_H
#define ZEDEVU_ENVELOPE_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "archive/archive.h"
#include "format/zuv_format.h"
#include "platform_limits.h"

// The 120 bytes behind the archive, in file order; record_crc is the CRC
// register after bytes 0..115, not inverted.
struct EnvelopeRecord {
    uint8_t reserved[ENVELOPE_RESERVED_SIZE];
    uint8_t sealed_block[SEALED_BLOCK_SIZE];
    uint8_t scrambled_signature[SIGNATURE_FIELD_SIZE];
    uint32_t record_crc;
};

// Used as bytes it is E, F, G, R, each little-endian.
struct EnvelopeDigest {
    uint32_t e, f, g, r;
};

enum { DIGEST_BYTES = 16 };

void digest_init(EnvelopeDigest *digest);
// Only the low 8 bits of c count, so signed and unsigned chars add alike.
void digest_add_byte(EnvelopeDigest *digest, int c);
// The same as digest_add_byte for each byte of the block, in order.
void digest_add_block(EnvelopeDigest *digest, const uint8_t *bytes, size_t length);
// May be applied again to a finished digest; each application mixes further.
void digest_finish(EnvelopeDigest *digest);
void digest_to_bytes(const EnvelopeDigest *digest, uint8_t *bytes);

// One step of the unseal transform: operation op writes working word r
// from sources p and q (0..15, never r).
struct UnsealStep {
    uint8_t op, r, p, q;
};

enum { UNSEAL_WORDS = 16, UNSEAL_BLOCK_WORDS = 8 };

// The schedule depends only on the key and the step index: x starts as
// unseal_schedule_start and each call advances it to step i.
uint32_t unseal_schedule_start(const EnvelopeDigest *key);
void unseal_schedule_step(const EnvelopeDigest *key, uint16_t i, uint32_t *x, UnsealStep *step);
void unseal_operation(uint32_t *words, const UnsealStep *step);
// Transforms the 32-byte block in place; the key stays as it is.
void envelope_unseal(const EnvelopeDigest *key, uint8_t *block);
// The sixteen working words of a block under a key: block words, key
// words, constant words.
void unseal_load_words(const EnvelopeDigest *key, const uint8_t *block, uint32_t *words);
void unseal_store_words(const uint32_t *words, uint8_t *block);

// What unsealing an intact record's block gives: the file digest (the
// digest of every byte in front of the record), then that digest finished
// once more XOR the signature's digest. file_digest is finished again.
void envelope_expected_block(EnvelopeDigest *file_digest, const EnvelopeDigest *signature_digest, uint8_t *block);
// The byte that scrambles signature character i: the sealed block's
// bytes in turn, with SIGNATURE_MASK's bits set.
uint8_t signature_key(const uint8_t *sealed_block, unsigned i);

// The pass over every byte in front of the envelope reads a block at a
// time: on DOS through the 8192-byte stream buffer, natively in large
// reads of its own.
enum { DIGEST_READ_BLOCK = PLATFORM_FAST_DECODE ? 65536 : 512 };

// Asked once per 8192 bytes of the pass: ENGINE_OK, or the status that
// ends it (a break).
struct EnvelopePoll {
    EngineStatus (*poll)(void *context);
    void *context;
};

// Checks the envelope at in.envelope_position: the failed checks (0 when
// it is intact, 1 when the record cannot be read or fails its own check,
// else 1 or 2), with signature the record's text (SIGNATURE_FIELD_SIZE
// characters and a NUL, empty when unread). block is the pass's buffer of
// DIGEST_READ_BLOCK bytes. The file stands where it stood afterwards; a
// seek back that fails (a seek error) or a break ends the check with
// in.status set, and the count means nothing then.
int check_envelope(ArchiveInput &in, uint8_t *block, EnvelopePoll poll, char *signature);

#endif
