// What the packer's match finders, parsers and block writer share about the
// block format the extractor decodes.
#ifndef ZUV_LZ_FORMAT_H
#define ZUV_LZ_FORMAT_H

#include <cstddef>
#include <cstdint>

#include "format/block_format.h"

namespace zuv {

// The block format's values, typed as the packer's arithmetic wants them.
constexpr int WINDOW_SIZE = ::WINDOW_SIZE;
constexpr int MIN_MATCH = ::MIN_MATCH;
constexpr int MAX_MATCH = ::MAX_MATCH;
constexpr int MATCH_SYMBOL_OFFSET = ::MATCH_SYMBOL_OFFSET;
constexpr int LITLEN_SYMBOLS = ::LITLEN_SYMBOLS;
constexpr int POSITION_SYMBOLS = ::POSITION_SYMBOLS;
constexpr int CODELEN_SYMBOLS = ::CODELEN_SYMBOLS;
constexpr int MAX_CODE_LENGTH = ::MAX_CODE_LENGTH;
constexpr size_t MAX_BLOCK_CODES = ::MAX_BLOCK_CODES;

// One literal/length code and, for a match, its position value.
struct Code {
    uint16_t symbol;    // 0..255 a literal, 256..509 a match of length symbol - MATCH_SYMBOL_OFFSET
    uint16_t position;  // distance - 1, for a match
};

inline Code literal_code(uint8_t byte) { return Code{byte, 0}; }
inline Code match_code(int length, unsigned position) { return Code{(uint16_t)(length + MATCH_SYMBOL_OFFSET), (uint16_t)position}; }

// The position symbol of a position value: 0 for 0, else its bit count;
// symbol k > 1 is followed by k - 1 extra bits.
inline int position_symbol(unsigned position) { return position == 0 ? 0 : 32 - __builtin_clz(position); }

}  // namespace zuv

#endif
