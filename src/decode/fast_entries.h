// Decompression, inside: the native fast loop's entries (their layout is in
// decode/fast_tables.h) as the table making and the loop read them, and the
// rare entries' resolution.
#ifndef ZEDEVU_DECODE_FAST_ENTRIES_H
#define ZEDEVU_DECODE_FAST_ENTRIES_H

#include <stdint.h>

#include "decode/decode.h"

inline bool is_literal(uint32_t e) { return (int32_t)e < 0; }

// An entry's low half, for a code of `taken` bits followed by one whose
// table has an index of `width` bits; and back, the bits taken.
inline uint32_t next_index_at(unsigned width, unsigned taken) { return width << LENGTH_SHIFT | (64 - width - taken); }
inline unsigned taken_before(uint32_t e, unsigned width) { return 64 - width - (e & START_MASK); }
// A literal/length entry's fields: the bits its code takes, its literal
// byte or match length (bit 31 is clear in a match's entry).
inline unsigned litlen_code_bits(uint32_t e) { return (e >> CODE_BITS_SHIFT) & 63; }
inline uint8_t literal_of(uint32_t e) { return (uint8_t)(e >> LITLEN_VALUE_SHIFT); }
inline unsigned match_length_of(uint32_t e) { return e >> LITLEN_VALUE_SHIFT; }
// After a position comes a literal/length code.
inline unsigned position_taken(uint32_t e) { return taken_before(e, LITLEN_FAST_BITS); }

uint32_t litlen_symbol_entry(const DecodeTables &t, unsigned c);
uint32_t position_symbol_entry(const DecodeTables &t, unsigned c);

// A code's fast tables beside its plain table.
struct FastCode {
    const uint16_t *plain;
    unsigned plain_bits;
    unsigned symbol_count;
    uint32_t *main;
    unsigned main_bits;
    uint32_t *sub;
    unsigned sub_capacity;
    uint32_t (*entry)(const DecodeTables &t, unsigned c);
};
inline FastCode litlen_code(Engine &e) {
    return {e.tables.litlen_table, LITLEN_TABLE_BITS, LITLEN_SYMBOLS, e.fast.tables.litlen,
            LITLEN_FAST_BITS,      e.fast.tables.litlen_sub, LITLEN_SUB, litlen_symbol_entry};
}
inline FastCode position_code(Engine &e) {
    return {e.tables.small_table, SMALL_TABLE_BITS, POSITION_SYMBOLS, e.fast.tables.position,
            POSITION_FAST_BITS,   e.fast.tables.position_sub, POSITION_SUB, position_symbol_entry};
}

// After a block header, the tables for the block's codes (see
// SmallBlockCode); litlen_direct as read_block_header gave it.
void make_fast_tables(Engine &e, bool litlen_direct);

// The main table's entry for the top bits. A sub-table or special entry
// is neither a literal nor a match: the loop resolves it on its rare path.
inline uint32_t litlen_entry(const FastTables &t, uint64_t bits) { return t.litlen[bits >> (64 - LITLEN_FAST_BITS)]; }
inline uint32_t position_entry(const FastTables &t, uint64_t bits) {
    return t.position[bits >> (64 - POSITION_FAST_BITS)];
}

// A special entry: the code as the plain loop finds it, by the plain table
// and the tree (a walk that runs out of bits is a damaged table, and
// symbol 0 stands in until the loop looks at the status).
uint32_t resolve_special(Engine &e, const FastCode &code, uint64_t bits);

// A main entry that is neither a literal nor a match resolved: its
// sub-table's entry for the bits below the index, or a special one's code.
inline uint32_t resolve_rare(Engine &en, const FastCode &code, uint32_t e, uint64_t bits) {
    if (e & KIND_SUB_TABLE) {
        unsigned below = (unsigned)(bits >> (64 - MAX_CODE_LENGTH)) & ((1u << (MAX_CODE_LENGTH - code.main_bits)) - 1);
        e = code.sub[((e >> VALUE_SHIFT) & 0x7FFF) + below];
    }
    if (e & KIND_SPECIAL) e = resolve_special(en, code, bits);
    return e;
}

inline uint32_t resolved_litlen(Engine &en, uint64_t bits) {
    uint32_t e = litlen_entry(en.fast.tables, bits);
    if (e & KIND_RARE) e = resolve_rare(en, litlen_code(en), e, bits);
    return e;
}

inline uint32_t resolved_position(Engine &en, uint64_t bits) {
    uint32_t e = position_entry(en.fast.tables, bits);
    if (e & KIND_RARE) e = resolve_rare(en, position_code(en), e, bits);
    return e;
}

// A small block's literal/length entry: the canonical code's, found by the
// lengths' code ranges.
inline uint32_t small_litlen_entry(const SmallBlockCode &s, uint64_t bits) {
    uint32_t code = (uint32_t)(bits >> (64 - MAX_CODE_LENGTH));
    unsigned length = 1;
    while (code >= s.code_end[length]) length++;  // the last end is 2^16: the code is complete
    return s.entries[s.first_entry[length] + ((code - s.code_start[length]) >> (MAX_CODE_LENGTH - length))];
}

// The entry of the next code of the block, whichever tables it has.
inline uint32_t block_litlen(Engine &en, uint64_t bits) {
    if (!en.fast.small_block) return resolved_litlen(en, bits);
    if (en.fast.small_litlen_made) return small_litlen_entry(en.fast.small_litlen, bits);
    return resolve_special(en, litlen_code(en), bits);
}
inline uint32_t block_position(Engine &en, uint64_t bits) {
    if (!en.fast.small_block) return resolved_position(en, bits);
    return resolve_special(en, position_code(en), bits);
}

// The position value of an entry: its base and its extra bits, which are
// the last of the bits it takes. Turned so that those bits end the word,
// they are kept by the value's mask, and its top bit, the base's, is set.
inline unsigned position_value(uint32_t e, uint64_t bits) {
    unsigned n = position_taken(e);
    unsigned taken = (unsigned)(bits << n | bits >> ((64 - n) & 63));  // n = 0: bits | bits
    unsigned mask = e >> VALUE_SHIFT;
    return (taken | ((mask + 1) >> 1)) & mask;
}

#endif
