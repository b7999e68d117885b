// Security envelope: verification of the record behind a secured archive
// against the signature it carries and every byte of the file in front of it.
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "archive/archive.h"
#include "base/crc32.h"
#include "envelope/envelope.h"


// The record's fields lie in file order, without padding, up to its CRC.
static_assert(offsetof(EnvelopeRecord, record_crc) == ENVELOPE_CRC_OFFSET, "the record as the file holds it");

// The record at position; 0 when it cannot be read whole.
static int read_record(FILE *archive, int32_t position, EnvelopeRecord *record) {
    uint8_t bytes[ENVELOPE_RECORD_SIZE];
    if (position < 0 || fseek(archive, (long)position, SEEK_SET) != 0) return 0;
    if (fread(bytes, 1, sizeof bytes, archive) != sizeof bytes) return 0;
    memcpy(record, bytes, ENVELOPE_CRC_OFFSET);
    record->record_crc = read_le32(bytes + ENVELOPE_CRC_OFFSET);
    return 1;
}

// Unlike every other CRC of the archive, the record's is the register itself.
static int record_crc_matches(const EnvelopeRecord *record) {
    return crc_block(CRC_START, (const uint8_t *)record, ENVELOPE_CRC_OFFSET) == record->record_crc;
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

// Every byte in front of the envelope, a block at a time. A pending break
// is looked at once per stream buffer's worth, where DOS would see it
// during a read: one that ends the pass leaves its status in in. A file
// shorter than length ends the digest where it ends.
static_assert(DIGEST_READ_BLOCK % ARCHIVE_BUFFER_SIZE == 0 || ARCHIVE_BUFFER_SIZE % DIGEST_READ_BLOCK == 0,
              "each break poll falls on a block's start");
static void digest_file(EnvelopeDigest *digest, ArchiveInput &in, uint8_t *block, EnvelopePoll poll) {
    int32_t length = in.envelope_position;
    digest_init(digest);
    rewind(in.file);
    for (int32_t done = 0; done < length;) {
        if ((done & (ARCHIVE_BUFFER_SIZE - 1)) == 0) {
            note_failure(in.status, poll.poll(poll.context));
            if (in.status) return;
        }
        unsigned wanted = length - done < DIGEST_READ_BLOCK ? (unsigned)(length - done) : (unsigned)DIGEST_READ_BLOCK;
        unsigned got = archive_read(in, block, wanted);
        digest_add_block(digest, block, got);
        if (got != wanted) break;
        done += (int32_t)got;
    }
    digest_finish(digest);
}

// The failed comparisons of the record at the envelope's position, 0 to 2;
// 1 when the record cannot be read or fails its own check.
static int compare_envelope(ArchiveInput &in, uint8_t *pass_block, EnvelopePoll poll, char *signature) {
    EnvelopeRecord record;
    if (!read_record(in.file, in.envelope_position, &record)) return 1;
    if (!record_crc_matches(&record)) return 1;
    unscramble_signature(&record, signature);
    uint8_t block[SEALED_BLOCK_SIZE];
    memcpy(block, record.sealed_block, SEALED_BLOCK_SIZE);

    EnvelopeDigest sig_digest, file_digest;
    digest_text(&sig_digest, signature);
    digest_file(&file_digest, in, pass_block, poll);
    envelope_unseal(&sig_digest, block);

    uint8_t expected[SEALED_BLOCK_SIZE];
    envelope_expected_block(&file_digest, &sig_digest, expected);
    int failures = 0;
    if (memcmp(block, expected, DIGEST_BYTES) != 0) failures++;
    if (memcmp(block + DIGEST_BYTES, expected + DIGEST_BYTES, DIGEST_BYTES) != 0) failures++;
    return failures;
}

int check_envelope(ArchiveInput &in, uint8_t *block, EnvelopePoll poll, char *signature) {
    signature[0] = 0;
    long entry_position = ftell(in.file);
    int failures = compare_envelope(in, block, poll, signature);
    // The member loop goes on behind the main header, as without the check;
    // from anywhere else it would read the wrong bytes as headers.
    if (entry_position < 0 || fseek(in.file, entry_position, SEEK_SET) != 0) note_failure(in.status, ENGINE_SEEK_ERROR);
    return failures;
}
