// Huffman code lengths limited to 16 bits, and the canonical codes the
// extractor builds from them.
#ifndef ZUV_CODE_LENGTHS_H
#define ZUV_CODE_LENGTHS_H

#include <cstdint>

#include "lz_format.h"

namespace zuv {

// Code lengths for the n symbol frequencies in freq, none above 16 bits;
// unused symbols get 0, a lone used symbol gets 1, and two or more used
// symbols always form a complete code (the extractor rejects any other).
void limited_lengths(const uint32_t *freq, int n, uint8_t *len);

// Canonical codes: shorter codes first, codes of one length in symbol order.
void canonical_codes(const uint8_t *len, int n, uint16_t *code);

}  // namespace zuv

#endif
