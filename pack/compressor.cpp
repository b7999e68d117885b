// The packer's compressor for the block format.
#include "compressor.h"

#include <stdexcept>

namespace zuv {

std::vector<uint8_t> compress(const uint8_t *, size_t, int) {
    throw std::runtime_error("compressed members are not written yet");
}

}  // namespace zuv
