// Decompression, inside: the native fast loop's tables and output buffer,
// and the making of its tables after each block header.
#ifndef ZEDEVU_DECODE_FAST_TABLES_H
#define ZEDEVU_DECODE_FAST_TABLES_H

#include <stdint.h>

// Included by decode/decode.h, behind the plain tables' sizes.
#include "format/block_format.h"

// An entry, 32 bits. Bits 0-15: where the index of the next code's entry
// lies in the bit word before this code is taken, as BEXTR takes it: bits
// 0-7 its start, bits 8-15 its width. After a literal or a position comes
// a literal/length code (11 bits of index), after a match's length a
// position code (8 bits), so the start is 53 or 56 less the bits the code
// takes (for a position, its code and extra bits together: at most 16 +
// 15). Bit 14: a sub-table's start in the value; bit 15: special, a code to
// resolve by the plain table and the tree (damaged data only); an entry of
// either kind is resolved before an index is taken from it. Above them:
// - in a literal/length entry, bits 16-21 the bits its code takes, which
//   the loop shifts by as they stand (see consume_litlen), bits 22-30 the
//   value (a literal's byte, a match's length) and bit 31 marking a
//   literal;
// - in a position entry, bits 16-31 the value, 2^(extra bits + 1) - 1: its
//   base's bit and the bits below it (0 for position 0);
// - in a sub-table's entry, bits 16-30 the sub-table's start.
enum : uint32_t {
    START_MASK = 255,
    LENGTH_SHIFT = 8,
    KIND_SUB_TABLE = 1u << 14,
    KIND_SPECIAL = 1u << 15,
    KIND_RARE = KIND_SUB_TABLE | KIND_SPECIAL,
    VALUE_SHIFT = 16,
    CODE_BITS_SHIFT = 16,
    LITLEN_VALUE_SHIFT = 22,
    KIND_LITERAL = 1u << 31
};

// The main literal/length table is indexed by 11 bits, one fewer than the
// plain table, so that with its sub-tables it takes less of the cache; the
// position table by the plain table's 8. A sub-table is indexed by the
// bits below the main table's index, as many as a code can still take:
// 16 - main bits. A valid code has at most one main entry with a sub-table
// per code longer than the main index: LITLEN_SYMBOLS and POSITION_SYMBOLS
// sub-tables cover every case; should damaged data ask for more, the entry
// is special and resolved as the plain loop resolves a code.
enum {
    LITLEN_FAST_BITS = 11,
    POSITION_FAST_BITS = SMALL_TABLE_BITS,
    LITLEN_SUB_BITS = MAX_CODE_LENGTH - LITLEN_FAST_BITS,
    POSITION_SUB_BITS = MAX_CODE_LENGTH - POSITION_FAST_BITS,
    LITLEN_MAIN = 1 << LITLEN_FAST_BITS,
    LITLEN_SUB = LITLEN_SYMBOLS << LITLEN_SUB_BITS,
    POSITION_MAIN = 1 << POSITION_FAST_BITS,
    POSITION_SUB = POSITION_SYMBOLS << POSITION_SUB_BITS
};
static_assert((int)LITLEN_FAST_BITS <= (int)LITLEN_TABLE_BITS, "each main entry stands for whole plain entries");
static_assert(LITLEN_SUB < 1 << 15, "a sub-table start fits a literal/length value");
static_assert(MAX_MATCH < 1 << (31 - LITLEN_VALUE_SHIFT), "a match length fits below the literal bit");
static_assert(MAX_CODE_LENGTH < 1 << (LITLEN_VALUE_SHIFT - CODE_BITS_SHIFT), "a code's bits fit below the value");
static_assert(LITLEN_VALUE_SHIFT - CODE_BITS_SHIFT == 6, "the value starts where a shift's count modulo 64 ends");

struct FastTables {
    uint32_t litlen[LITLEN_MAIN];
    uint32_t litlen_sub[LITLEN_SUB];
    uint32_t position[POSITION_MAIN];
    uint32_t position_sub[POSITION_SUB];
    uint32_t symbols[LITLEN_SYMBOLS];  // each symbol's entry while a table is made
};

// A small block gets no fast tables: making them costs more than its few
// codes would gain. Its codes are resolved one at a time by the plain
// tables or, for an exactly complete literal/length code (which has no
// plain table then), canonically: the codes of each length, left-aligned
// to 16 bits, run from code_start to code_end, and their entries, in code
// order, from first_entry on.
enum { SMALL_BLOCK_CODES = 128 };
struct SmallBlockCode {
    uint32_t code_start[MAX_CODE_LENGTH + 1];
    uint32_t code_end[MAX_CODE_LENGTH + 1];
    uint16_t first_entry[MAX_CODE_LENGTH + 1];
    uint32_t entries[LITLEN_SYMBOLS];
};

// The output: a linear buffer whose first WINDOW_SIZE bytes hold the
// history once the buffer has slid, then SPAN bytes of output, then room
// for the item that crosses the last boundary and for copies that run past
// their end. Each time the output passes a boundary (every WINDOW_SIZE
// bytes of the member) the WINDOW_SIZE bytes before it go to the sink,
// exactly the blocks the ring would hand on; when the last boundary of the
// span is passed, the most recent WINDOW_SIZE bytes (and the few after the
// boundary) move to the front. Matches may read WINDOW_SIZE bytes back.
enum {
    SPAN = 16 * WINDOW_SIZE,  // a slide moves WINDOW_SIZE bytes per SPAN: 6 % more traffic
    // The block copies write up to 31 bytes past a match: a 32-byte step
    // that starts before its end (copy_match).
    COPY_OVERRUN = 2 * 16,
    OUTPUT_BUFFER_SIZE = WINDOW_SIZE + SPAN + MAX_MATCH + COPY_OVERRUN
};

struct FastState {
    FastTables tables;
    SmallBlockCode small_litlen;
    bool small_block;         // the current block has no fast tables
    bool small_litlen_made;   // and its literal/length code is small_litlen
    uint8_t output_buffer[OUTPUT_BUFFER_SIZE];
};

#endif
