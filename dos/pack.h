// The packed form of a DOS executable's image, as unpack.S unpacks it: LZ77
// items coded bit by bit with an adaptive binary range coder.
//
// Every decision is one bit coded with a probability of its own context, an
// 11-bit estimate of the bit being 0 that moves 1/32 of the way towards each
// bit seen (all start at one half):
//   - literal or match, in the context of the previous item's kind;
//   - after a literal, whether the match repeats the last distance;
//   - a literal's 8 bits, high bit first, each in the context of the bits
//     above it and the LITERAL_CONTEXT_BITS high bits of the byte before;
//   - numbers (match length - 2, distance - 1) as their bit length (a 4-bit
//     tree, as a literal) and then the bits below the top one, high first,
//     each in the context of the bit length and its place. The distance is
//     coded in the context of whether the length is 2.
// The unpacker stops when the image is complete; nothing marks the end.
// The range coder is the usual one of 32-bit range and code: a bit with
// probability p of 0 takes bound = (range >> 11) * p, 0 below it; the range
// is widened by a byte whenever it fell below 2^24 before a bit is read. The
// first byte of the coder's output, always 0, is not stored.
#ifndef ZEDEVU_DOS_PACK_H
#define ZEDEVU_DOS_PACK_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dos_pack {

using Bytes = std::vector<uint8_t>;

// The packed form of an image of at most 65535 bytes.
Bytes pack(const Bytes &image);
// What the unpacker makes of a packed form, to check it; size is the image's.
Bytes unpack(const Bytes &packed, size_t size);

// The context model's probabilities as unpack.S lays them out: 32-bit words
// from PROBABILITY_BASE on in the unpacker's segment; how many there are.
size_t probability_count();

}  // namespace dos_pack

#endif
