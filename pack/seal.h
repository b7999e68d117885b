// Sealing a self-extracting file with a security envelope.
#ifndef ZUV_SEAL_H
#define ZUV_SEAL_H

#include <string>

#include "archive_writer.h"

namespace zuv {

enum { ENVELOPE_SIZE = 120, MAX_SIGNATURE_LENGTH = 76 };

// file is a complete self-extracting file whose main header carries
// FLAG_SECURED and an envelope position equal to file.size(); appends the
// 120-byte envelope record that binds signature (at most 76 characters) to
// every byte in front of it.
void append_envelope(Bytes &file, const std::string &signature);

}  // namespace zuv

#endif
