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

// Code lengths of a Huffman code for these symbol frequencies, limited to 16
// bits; unused symbols get 0, and a lone used symbol gets 1.
std::vector<uint8_t> limited_code_lengths(const std::vector<uint32_t> &freq);

}  // namespace zuv

#endif
