// The packed form of a DOS executable's image, as unpack.S unpacks it: LZ77
// items under canonical prefix codes that the packer fits to the image, so
// that the unpacker takes each code with one table look-up.
//
// The packed form is a bit stream, read high bit first from 16-bit units
// stored low byte first. Its codes have at most CODE_BITS_MAX bits; in each
// code the symbols go in order of code length and, within a length, of
// symbol (the canonical order), and every code is complete. First comes
// the header:
//   - the lengths of the code lengths' own code, one for each of its
//     HEADER_SYMBOLS symbols: a bit 0 when unused, else a bit 1 and the
//     length - 1 in HEADER_LENGTH_BITS bits;
//   - under that code, the code lengths of the two main tables (the second
//     for the item after a byte 66h or 67h, the size prefixes of 16-bit
//     x86 code, after which other bytes follow than elsewhere) and of the
//     long match lengths' table, each as tokens: a length (0, unused, to
//     CODE_BITS_MAX), HEADER_REPEAT and RUN_BITS bits (the length before
//     again, that count - 1 times), or HEADER_END (zeros to the table's end).
// Then the items, until the image is complete (nothing marks the end),
// each a main symbol from the table for the byte before:
//   - below 256, a literal byte;
//   - else a match: (symbol - 256) mod LENGTH_CLASSES is its length - 2,
//     the last class a long match whose length - LONG_MATCH + 1 follows as
//     a number under the long match lengths' code; (symbol - 256) div
//     LENGTH_CLASSES is its distance's number code, DISTANCE_CODES for a
//     repeat of the last match's distance, whose number does not follow.
// A number from 1 on has the code K, its bit length - 1, and its K bits
// below the top one follow as they are.
#ifndef ZEDEVU_DOS_PACK_H
#define ZEDEVU_DOS_PACK_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dos_pack {

using Bytes = std::vector<uint8_t>;
using Lengths = std::vector<uint8_t>;

constexpr unsigned LITERALS = 256, CODE_BITS_MAX = 11;
// The header's code: the lengths 0 to CODE_BITS_MAX, the repeat, the end.
constexpr unsigned HEADER_REPEAT = CODE_BITS_MAX + 1, HEADER_END = HEADER_REPEAT + 1, HEADER_SYMBOLS = HEADER_END + 1;
constexpr unsigned HEADER_LENGTH_BITS = 3, HEADER_CODE_BITS_MAX = 8, RUN_BITS = 8, RUN_MAX = 1u << RUN_BITS;
// Long match lengths' numbers are below 2^11, distances at most 2^15.
constexpr unsigned LENGTH_CODES = 11, DISTANCE_CODES = 16;
constexpr unsigned MAIN_TABLES = 2, LENGTH_CLASSES = 8, MATCH_MIN = 2, LONG_MATCH = MATCH_MIN + LENGTH_CLASSES - 1;
constexpr unsigned MAIN_SYMBOLS = LITERALS + LENGTH_CLASSES * (DISTANCE_CODES + 1);

// The packed form of an image of at most 65535 bytes.
Bytes pack(const Bytes &image);
// What the unpacker makes of a packed form, to check it; size is the image's.
Bytes unpack(const Bytes &packed, size_t size);

}  // namespace dos_pack

#endif
