// Security envelope: verification of the record behind a secured archive
// against the signature it carries and every byte of the file in front of it.
#include <stdio.h>
#include <string.h>

#include "archive/archive.h"
#include "archive/crc32.h"
#include "control/report.h"
#include "control/run_state.h"
#include "envelope/envelope.h"
#include "platform_limits.h"


static unsigned read_field(FILE *archive, uint8_t *field, unsigned size) {
    return (unsigned)fread(field, 1, size, archive);
}

// The record at position, field by field; 0 when it cannot be read whole.
static int read_record(FILE *archive, int32_t position, EnvelopeRecord *record) {
    if (position < 0 || fseek(archive, (long)position, SEEK_SET) != 0) return 0;
    unsigned got = read_field(archive, record->reserved, sizeof record->reserved);
    got += read_field(archive, record->sealed_block, SEALED_BLOCK_SIZE);
    got += read_field(archive, record->scrambled_signature, SIGNATURE_FIELD_SIZE);
    uint8_t crc_bytes[4];
    got += read_field(archive, crc_bytes, sizeof crc_bytes);
    record->record_crc = (uint32_t)crc_bytes[0] | ((uint32_t)crc_bytes[1] << 8) | ((uint32_t)crc_bytes[2] << 16) |
                         ((uint32_t)crc_bytes[3] << 24);
    return got == ENVELOPE_RECORD_SIZE;
}

// Unlike every other CRC of the archive, the record's is the register itself.
static int record_crc_matches(const EnvelopeRecord *record) {
    crc_register = 0xFFFFFFFFu;
    crc_update(record->reserved, sizeof record->reserved);
    crc_update(record->sealed_block, SEALED_BLOCK_SIZE);
    crc_update(record->scrambled_signature, SIGNATURE_FIELD_SIZE);
    return crc_register == record->record_crc;
}

static void unscramble_signature(EnvelopeRecord *record, char *signature) {
    for (unsigned i = 0; i < SIGNATURE_FIELD_SIZE; i++) {
        record->scrambled_signature[i] ^= signature_key(record->sealed_block, i);
        signature[i] = (char)record->scrambled_signature[i];
    }
    signature[SIGNATURE_FIELD_SIZE] = 0;
}

static void digest_text(EnvelopeDigest *digest, const char *text) {
    digest_init(digest);
    while (*text) digest_add_byte(digest, *text++);
    digest_finish(digest);
}

// Every byte in front of the envelope, a block at a time (on DOS through
// the 8192-byte stream buffer; natively in large reads of their own). A
// pending break is looked at once per stream buffer's worth, where DOS
// would see it during a read. A file shorter than length ends the digest
// where it ends.
enum { DIGEST_READ_BLOCK = PLATFORM_FAST_DECODE ? 65536 : 512 };
static_assert(DIGEST_READ_BLOCK % ARCHIVE_BUFFER_SIZE == 0 || ARCHIVE_BUFFER_SIZE % DIGEST_READ_BLOCK == 0,
              "each break poll falls on a block's start");
static void digest_file(EnvelopeDigest *digest, FILE *archive, int32_t length) {
    static uint8_t block[DIGEST_READ_BLOCK];
    digest_init(digest);
    rewind(archive);
    for (int32_t done = 0; done < length;) {
        if ((done & (ARCHIVE_BUFFER_SIZE - 1)) == 0) poll_break();
        unsigned wanted = length - done < DIGEST_READ_BLOCK ? (unsigned)(length - done) : (unsigned)DIGEST_READ_BLOCK;
        unsigned got = (unsigned)fread(block, 1, wanted, archive);
        digest_add_block(digest, block, got);
        if (got != wanted) break;
        done += (int32_t)got;
    }
    digest_finish(digest);
}

// The failed comparisons of the record at position, 0 to 2; 1 when the
// record cannot be read or fails its own check.
static int check_envelope(FILE *archive, int32_t position, char *signature) {
    EnvelopeRecord record;
    if (!read_record(archive, position, &record)) return 1;
    if (!record_crc_matches(&record)) return 1;
    unscramble_signature(&record, signature);
    uint8_t block[SEALED_BLOCK_SIZE];
    memcpy(block, record.sealed_block, SEALED_BLOCK_SIZE);

    EnvelopeDigest sig_digest, file_digest;
    digest_text(&sig_digest, signature);
    digest_file(&file_digest, archive, position);
    envelope_unseal(&sig_digest, block);

    uint8_t expected[SEALED_BLOCK_SIZE];
    envelope_expected_block(&file_digest, &sig_digest, expected);
    int failures = 0;
    if (memcmp(block, expected, DIGEST_BYTES) != 0) failures++;
    if (memcmp(block + DIGEST_BYTES, expected + DIGEST_BYTES, DIGEST_BYTES) != 0) failures++;
    return failures;
}

int verify_envelope(FILE *archive, int32_t envelope_position, char *signature) {
    printf("*** Overuji platnost bezpecnostni obalky ... ");
    fflush(stdout);  // the pass over the file can take a while
    long entry_position = ftell(archive);
    int failures = check_envelope(archive, envelope_position, signature);
    // The member loop goes on behind the main header, as without the check;
    // from anywhere else it would read the wrong bytes as headers.
    if (entry_position < 0 || fseek(archive, entry_position, SEEK_SET) != 0) fatal_error(ARCHIVE_READ_ERROR);
    if (failures == 0) {
        printf("Bezpecnostni obalka je neporusena!\n");
        run_state.envelope_intact = true;
    }
    return failures;
}
