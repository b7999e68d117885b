// Decompression: the native fast loop's tables, made from the code tables
// and the tree after each block header. Every code is resolved by entries
// that carry all it needs (a literal's byte, a match's length, a
// position's base and extra bits, the bits to consume); a code longer than
// the main table's index takes one more lookup in a sub-table, which holds
// what the tree walk would find.
#include <string.h>

#include "decode/decode.h"
#include "decode/fast_entries.h"

uint32_t litlen_symbol_entry(const DecodeTables &t, unsigned c) {
    unsigned length = t.litlen_len[c];
    uint32_t code_bits = length << CODE_BITS_SHIFT;
    if (c < 256) return KIND_LITERAL | c << LITLEN_VALUE_SHIFT | code_bits | next_index_at(LITLEN_FAST_BITS, length);
    return (c - MATCH_SYMBOL_OFFSET) << LITLEN_VALUE_SHIFT | code_bits | next_index_at(POSITION_FAST_BITS, length);
}

uint32_t position_symbol_entry(const DecodeTables &t, unsigned c) {
    unsigned extra = c ? c - 1 : 0;
    return ((1u << c) - 1) << VALUE_SHIFT | next_index_at(LITLEN_FAST_BITS, t.small_len[c] + extra);
}


// The 2^bits_left entries below tree node c, in one pass over the tree:
// a symbol the walk reaches after d steps ends the walks of its 2^(bits
// left then) entries; a node still open when the bits run out is special
// (the walk would fail there).
static void fill_sub_table(const Engine &en, uint32_t *sub, unsigned c, unsigned symbol_count, unsigned bits_left) {
    if (c < symbol_count) {
        uint32_t e = en.fast.tables.symbols[c];
        for (unsigned j = 0; j < 1u << bits_left; j++) sub[j] = e;
    } else if (bits_left == 0) {
        *sub = KIND_SPECIAL;
    } else {
        fill_sub_table(en, sub, en.tables.tree_left[c], symbol_count, bits_left - 1);
        fill_sub_table(en, sub + (1u << (bits_left - 1)), en.tables.tree_right[c], symbol_count, bits_left - 1);
    }
}

// One pass over the plain table: a main entry whose plain entries all hold
// one symbol becomes its entry; any other gets a sub-table that holds, for
// each plain entry, what the plain loop finds for each value of the bits
// below it (the symbol, or the tree walk's end).
[[gnu::noinline]] static void fill_entries(Engine &en, const FastCode &code) {
    uint32_t *symbols = en.fast.tables.symbols;
    for (unsigned c = 0; c < code.symbol_count; c++) symbols[c] = code.entry(en.tables, c);
    unsigned spread = code.plain_bits - code.main_bits;
    unsigned part_bits = MAX_CODE_LENGTH - code.plain_bits;
    unsigned sub_size = 1u << (MAX_CODE_LENGTH - code.main_bits);
    unsigned used = 0;
    for (unsigned i = 0; i < 1u << code.main_bits; i++) {
        const uint16_t *plain = code.plain + (i << spread);
        unsigned c = plain[0];
        bool one_symbol = c < code.symbol_count;
        for (unsigned k = 1; k < 1u << spread; k++) one_symbol = one_symbol && plain[k] == c;
        if (one_symbol) {
            code.main[i] = symbols[c];
        } else if (used + sub_size <= code.sub_capacity) {
            code.main[i] = KIND_SUB_TABLE | used << VALUE_SHIFT;
            for (unsigned k = 0; k < 1u << spread; k++)
                fill_sub_table(en, code.sub + used + (k << part_bits), plain[k], code.symbol_count, part_bits);
            used += sub_size;
        } else {
            code.main[i] = KIND_SPECIAL;
        }
    }
}

// n copies of e; n is the same for every code of one length, so that the
// loop's end is foreseen.
static inline uint32_t *fill_run(uint32_t *to, unsigned n, uint32_t e) {
    for (unsigned k = 0; k < n; k++) to[k] = e;
    return to + n;
}

// The literal/length entries of an exactly complete code straight from its
// lengths, in code order: the codes of one length are consecutive in
// symbol order and follow every shorter one, so a code of length L up to
// the main table's index takes the next 2^(11-L) main entries, and the
// codes longer than that take the next 2^(16-L) entries of the sub-tables,
// which the last main entries start one after the other, each as large as
// the bits below the index can count. These are the entries fill_entries
// makes from the table and the tree of such a code.
//
// The symbols are put in code order a quarter at a time side by side, each
// quarter's after the earlier quarters' of the same length, so that no
// place waits for the one before it; the symbols without a code go last.
[[gnu::noinline]] static void fill_litlen_entries_direct(Engine &en) {
    const uint16_t(*quarter_count)[MAX_CODE_LENGTH + 1] = en.litlen_counts;
    const uint8_t *lengths = en.tables.litlen_len;
    uint16_t count[MAX_CODE_LENGTH + 1];
    uint16_t place[LITLEN_QUARTERS][MAX_CODE_LENGTH + 1];
    unsigned at = 0;
    for (int length = 1; length <= MAX_CODE_LENGTH + 1; length++) {
        int l = length <= MAX_CODE_LENGTH ? length : 0;
        count[l] = 0;
        for (int q = 0; q < LITLEN_QUARTERS; q++) {
            place[q][l] = (uint16_t)at;
            at += quarter_count[q][l];
            count[l] = (uint16_t)(count[l] + quarter_count[q][l]);
        }
    }
    uint16_t sorted[LITLEN_SYMBOLS];
    for (unsigned x = 0; x < LITLEN_QUARTER; x++)
        for (unsigned q = 0; q < LITLEN_QUARTERS; q++) {
            unsigned c = q * LITLEN_QUARTER + x;
            if (c < LITLEN_SYMBOLS) sorted[place[q][lengths[c]]++] = (uint16_t)c;
        }
    const uint16_t *next = sorted;
    uint32_t *main = en.fast.tables.litlen;
    for (int length = 1; length <= LITLEN_FAST_BITS; length++)
        for (unsigned k = count[length]; k > 0; k--)
            main = fill_run(main, 1u << (LITLEN_FAST_BITS - length), litlen_symbol_entry(en.tables, *next++));
    uint32_t *sub = en.fast.tables.litlen_sub;
    for (int length = LITLEN_FAST_BITS + 1; length <= MAX_CODE_LENGTH; length++)
        for (unsigned k = count[length]; k > 0; k--)
            sub = fill_run(sub, 1u << (MAX_CODE_LENGTH - length), litlen_symbol_entry(en.tables, *next++));
    uint32_t used = 0;
    for (; main < en.fast.tables.litlen + LITLEN_MAIN; main++, used += 1u << LITLEN_SUB_BITS)
        *main = KIND_SUB_TABLE | used << VALUE_SHIFT;
}

// A small block's exactly complete literal/length code (see
// SmallBlockCode): the ranges from the counts of its lengths, the entries
// put in code order from the header's list of coded symbols.
static void make_small_litlen(Engine &en) {
    SmallBlockCode &s = en.fast.small_litlen;
    uint16_t place[MAX_CODE_LENGTH + 1];
    uint32_t end = 0;
    unsigned at = 0;
    for (int length = 1; length <= MAX_CODE_LENGTH; length++) {
        unsigned count = 0;
        for (int q = 0; q < LITLEN_QUARTERS; q++) count += en.litlen_counts[q][length];
        s.first_entry[length] = place[length] = (uint16_t)at;
        at += count;
        s.code_start[length] = end;
        end += count << (MAX_CODE_LENGTH - length);
        s.code_end[length] = end;
    }
    const uint8_t *lengths = en.tables.litlen_len;
    for (unsigned k = 0; k < en.coded_litlen_count; k++) {
        unsigned x = en.coded_litlen[k];
        s.entries[place[lengths[x]]++] = litlen_symbol_entry(en.tables, x);
    }
}

void make_fast_tables(Engine &en, bool litlen_direct) {
    unsigned codes = en.tables.block_codes_left;  // 0 stands for 65536
    en.fast.small_block = codes != 0 && codes <= SMALL_BLOCK_CODES;
    en.fast.small_litlen_made = en.fast.small_block && litlen_direct;
    if (en.fast.small_block) {
        if (litlen_direct) make_small_litlen(en);
        return;
    }
    if (litlen_direct)
        fill_litlen_entries_direct(en);
    else
        fill_entries(en, litlen_code(en));
    fill_entries(en, position_code(en));
}

[[gnu::noinline]] uint32_t resolve_special(Engine &e, const FastCode &code, uint64_t bits) {
    unsigned c = code.plain[bits >> (64 - code.plain_bits)];
    if (c >= code.symbol_count) {
        int x = follow_tree(e.tables, c, code.symbol_count, 1u << (15 - code.plain_bits), (unsigned)(bits >> 48));
        if (x < 0) {
            table_damaged(e);
            x = 0;
        }
        c = (unsigned)x;
    }
    return code.entry(e.tables, c);
}
