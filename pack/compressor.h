// The packer's compressor for the block format (methods 1 to 3).
#ifndef ZUV_COMPRESSOR_H
#define ZUV_COMPRESSOR_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zuv {

// Compresses size bytes into the block format; method 1 to 3 picks the
// effort. The result is exactly the bytes the extractor's decoder takes.
std::vector<uint8_t> compress(const uint8_t *data, size_t size, int method);

}  // namespace zuv

#endif
