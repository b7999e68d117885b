// The block format of compressed members (methods 1 to 3), once for the
// packer that writes it and the decoder that reads it. C headers only.
#ifndef ZEDEVU_BLOCK_FORMAT_H
#define ZEDEVU_BLOCK_FORMAT_H

enum {
    // The sliding window: the farthest a match reaches back, and the
    // decoder's output block.
    WINDOW_SIZE = 26624,
    MIN_MATCH = 3,
    MAX_MATCH = 256,
    // Literal/length symbols: 256 literals, then one per match length; a
    // match's symbol is its length plus MATCH_SYMBOL_OFFSET.
    MATCH_SYMBOL_OFFSET = 256 - MIN_MATCH,
    LITLEN_SYMBOLS = MATCH_SYMBOL_OFFSET + MAX_MATCH + 1,
    // Position symbols: 0 for the position value 0, else the value's bit
    // count (1 to 16); symbol k > 1 is followed by k - 1 extra bits.
    POSITION_SYMBOLS = 17,
    CODELEN_SYMBOLS = 19,
    MAX_CODE_LENGTH = 16,
    // A block's code count is 16 bits, with 0 standing for this many.
    MAX_BLOCK_CODES = 65536
};
static_assert(LITLEN_SYMBOLS == 510 && POSITION_SYMBOLS - 1 == 16, "the symbol counts a block header gives");

#endif
