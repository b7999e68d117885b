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
    MAX_BLOCK_CODES = 65536,
    BLOCK_COUNT_BITS = 16
};

// A block header: the code count, the code-length code, the literal/length
// code's lengths (sent by the code-length code), the position code.
enum {
    // The code-length and position codes: a 5-bit count of lengths (0:
    // one symbol only, its value in 5 more bits), then each length in the
    // 3-bit form: 0 to 6 as they are, LONG_LENGTH_FORM and up as 111, a 1
    // bit per step above it and a 0 bit. Behind the code-length code's
    // third length, a 2-bit count of zero lengths that follow it.
    SMALL_COUNT_BITS = 5,
    LENGTH_FORM_BITS = 3,
    LONG_LENGTH_FORM = (1 << LENGTH_FORM_BITS) - 1,
    CODELEN_ZERO_RUN_AFTER = 3,
    CODELEN_ZERO_RUN_BITS = 2,
    // The literal/length lengths: a 9-bit count (0: one symbol only, its
    // value in 9 more bits), then code-length symbols: ONE_ZERO_LENGTH,
    // a short or a long run of zero lengths with its extra bits, or a
    // length plus CODELEN_LENGTH_OFFSET.
    LITLEN_COUNT_BITS = 9,
    ONE_ZERO_LENGTH = 0,
    SHORT_ZERO_RUN = 1,
    LONG_ZERO_RUN = 2,
    CODELEN_LENGTH_OFFSET = 3 - 1,
    SHORT_ZERO_RUN_BITS = 4,
    SHORT_ZERO_RUN_MIN = 3,
    LONG_ZERO_RUN_BITS = 9,
    LONG_ZERO_RUN_MIN = SHORT_ZERO_RUN_MIN + (1 << SHORT_ZERO_RUN_BITS) + 1
};
static_assert(LONG_LENGTH_FORM + (16 - LENGTH_FORM_BITS - 1) >= MAX_CODE_LENGTH, "the 3-bit form reaches every length");
static_assert(CODELEN_LENGTH_OFFSET + MAX_CODE_LENGTH == CODELEN_SYMBOLS - 1, "a code-length symbol for every length");
static_assert(LONG_ZERO_RUN_MIN == 20, "a long run starts behind the longest short one and one more");
static_assert(LITLEN_SYMBOLS - 1 < (1 << LITLEN_COUNT_BITS) && CODELEN_SYMBOLS < (1 << SMALL_COUNT_BITS),
              "each count and single value fits its field");
static_assert(LITLEN_SYMBOLS == 510 && POSITION_SYMBOLS - 1 == 16, "the symbol counts a block header gives");

#endif
