// What the packer's match finders, parsers and block writer share about the
// block format the extractor decodes.
#ifndef ZUV_LZ_FORMAT_H
#define ZUV_LZ_FORMAT_H

#include <cstddef>
#include <cstdint>

namespace zuv {

constexpr int WINDOW_SIZE = 26624;   // the extractor's window: the farthest a match reaches back
constexpr int MIN_MATCH = 3;
constexpr int MAX_MATCH = 256;
constexpr int LITLEN_SYMBOLS = 510;  // 256 literals, then lengths 3..256
constexpr int POSITION_SYMBOLS = 17;
constexpr int CODELEN_SYMBOLS = 19;
constexpr size_t MAX_BLOCK_CODES = 65536;  // written as a block size of 0

// One literal/length code and, for a match, its position value.
struct Code {
    uint16_t symbol;    // 0..255 a literal, 256..509 a match of length symbol - 253
    uint16_t position;  // distance - 1, for a match
};

inline Code literal_code(uint8_t byte) { return Code{byte, 0}; }
inline Code match_code(int length, unsigned position) { return Code{(uint16_t)(length + 253), (uint16_t)position}; }

// The position symbol of a position value: 0 for 0, else its bit count;
// symbol k > 1 is followed by k - 1 extra bits.
inline int position_symbol(unsigned position) { return position == 0 ? 0 : 32 - __builtin_clz(position); }

}  // namespace zuv

#endif
