// Sealing a self-extracting file with a security envelope.
#ifndef ZUV_SEAL_H
#define ZUV_SEAL_H

#include <string>

#include "archive_writer.h"
#include "envelope/envelope.h"

namespace zuv {

enum { ENVELOPE_SIZE = ENVELOPE_RECORD_SIZE, MAX_SIGNATURE_LENGTH = SIGNATURE_FIELD_SIZE };

// file is a complete self-extracting file whose main header carries
// FLAG_SECURED and an envelope position equal to file.size(); appends the
// 120-byte envelope record that binds signature (at most 76 characters) to
// every byte in front of it.
void append_envelope(Bytes &file, const std::string &signature);
// The record for a file of file_size bytes whose digest (started, every
// byte added, finished once) is file_digest.
Bytes envelope_record(EnvelopeDigest file_digest, uint64_t file_size, const std::string &signature);

// The pieces of sealing, for tests.
// The digest of a byte sequence, finished once.
EnvelopeDigest digest_of(const uint8_t *data, size_t size);
// The inverse of envelope_unseal under the same key.
void envelope_seal(const EnvelopeDigest *key, uint8_t *block);
// Undoes unseal_operation of step in its destination word.
void undo_unseal_operation(uint32_t *words, const UnsealStep &step);
// v such that crc_step(v, byte) == value.
uint32_t crc_unstep(uint32_t value, uint8_t byte);
// The inverse of an odd number modulo 2^32.
uint32_t inverse_of_odd(uint32_t odd);

}  // namespace zuv

#endif
