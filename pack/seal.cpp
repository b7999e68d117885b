// Sealing a self-extracting file with a security envelope.
#include "seal.h"

#include <stdexcept>

namespace zuv {

void append_envelope(Bytes &, const std::string &) { throw std::runtime_error("sealing is not available yet"); }

}  // namespace zuv
