// Decompression: the native fast decoding loop, in the manner of
// libdeflate's. It gives exactly the plain loop's results on every input,
// damaged ones included: the same bytes, sink blocks, progress and display
// notices at the same counts, the same bit position, compressed_left and
// file position, the same fatal errors at the same codes.
//
// - Every code is resolved by tables of entries that carry all it needs
//   (a literal's byte, a match's length, a position's base and extra bits,
//   the bits to consume), made from the code tables and the tree after each
//   block header; a code longer than the main table's index takes one more
//   lookup in a sub-table, which holds what the tree walk would find.
// - A fast loop runs while the input buffer, the output and the block have
//   known margins, with no test per byte; one code at a time, with every
//   test, near the ends (the bit input's own operations, decode/bit_input.h).
// - The output is a linear buffer whose most recent WINDOW_SIZE bytes are
//   the window, so that matches never wrap and are copied in whole words
//   that may run past their end.
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "archive/archive.h"
#include "control/report.h"
#include "control/run_state.h"
#include "decode/bit_input.h"
#include "decode/decode.h"
#include "decode/fast_decoder.h"
#include "output/sink.h"
#include "progress/progress.h"

namespace {

// An entry, 32 bits. Bits 0-15: where the index of the next code's entry
// lies in the bit word before this code is taken, as BEXTR takes it: bits
// 0-7 its start, bits 8-15 its width. After a literal or a position comes
// a literal/length code (11 bits of index), after a match's length a
// position code (8 bits), so the start is 53 or 56 less the bits the code
// takes (for a position, its code and extra bits together: at most 16 +
// 15). Bit 14: a sub-table's start in the value; bit 15: special, a code to
// resolve by the plain table and the tree (damaged data only); an entry of
// either kind is resolved before an index is taken from it. Bits 16 and
// up: the value (a literal's byte, a match's length, or for a position
// 2^(extra bits + 1) - 1, its base's bit and the bits below it; 0 for
// position 0); bit 31 marks a literal.
enum : uint32_t {
    START_MASK = 255,
    LENGTH_SHIFT = 8,
    KIND_SUB_TABLE = 1u << 14,
    KIND_SPECIAL = 1u << 15,
    KIND_RARE = KIND_SUB_TABLE | KIND_SPECIAL,
    VALUE_SHIFT = 16,
    KIND_LITERAL = 1u << 31
};
inline bool is_literal(uint32_t e) { return (int32_t)e < 0; }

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
    LITLEN_SUB_BITS = MAX_CODE_LENGTH - LITLEN_FAST_BITS,
    POSITION_SUB_BITS = MAX_CODE_LENGTH - SMALL_TABLE_BITS,
    LITLEN_MAIN = 1 << LITLEN_FAST_BITS,
    LITLEN_SUB = LITLEN_SYMBOLS << LITLEN_SUB_BITS,
    POSITION_MAIN = 1 << SMALL_TABLE_BITS,
    POSITION_SUB = POSITION_SYMBOLS << POSITION_SUB_BITS
};
static_assert((int)LITLEN_FAST_BITS <= (int)LITLEN_TABLE_BITS, "each main entry stands for whole plain entries");
static_assert(LITLEN_SUB < 1 << 15, "a sub-table start fits a literal/length value");
static_assert(MAX_MATCH < 1 << 15, "a match length fits below the literal bit");

// An entry's low half, for a code of `taken` bits followed by one whose
// table has an index of `width` bits; and back, the bits taken.
inline uint32_t next_index_at(unsigned width, unsigned taken) { return width << LENGTH_SHIFT | (64 - width - taken); }
inline unsigned taken_before(uint32_t e, unsigned width) { return 64 - width - (e & START_MASK); }
// After a literal and after a position comes a literal/length code, after
// a match's length a position code.
inline unsigned litlen_taken(uint32_t e) {
    return taken_before(e, is_literal(e) ? (unsigned)LITLEN_FAST_BITS : (unsigned)SMALL_TABLE_BITS);
}
inline unsigned position_taken(uint32_t e) { return taken_before(e, LITLEN_FAST_BITS); }

struct FastTables {
    uint32_t litlen[LITLEN_MAIN];
    uint32_t litlen_sub[LITLEN_SUB];
    uint32_t position[POSITION_MAIN];
    uint32_t position_sub[POSITION_SUB];
    uint32_t symbols[LITLEN_SYMBOLS];  // each symbol's entry while a table is made
};
FastTables fast_tables;

uint32_t litlen_symbol_entry(unsigned c) {
    unsigned length = decode_tables.litlen_len[c];
    if (c < 256) return KIND_LITERAL | c << VALUE_SHIFT | next_index_at(LITLEN_FAST_BITS, length);
    return (c - (256 - MIN_MATCH)) << VALUE_SHIFT | next_index_at(SMALL_TABLE_BITS, length);
}

uint32_t position_symbol_entry(unsigned c) {
    unsigned extra = c ? c - 1 : 0;
    return ((1u << c) - 1) << VALUE_SHIFT | next_index_at(LITLEN_FAST_BITS, decode_tables.small_len[c] + extra);
}

// A code's fast tables beside its plain table.
struct FastCode {
    const uint16_t *plain;
    unsigned plain_bits;
    unsigned symbol_count;
    uint32_t *main;
    unsigned main_bits;
    uint32_t *sub;
    unsigned sub_capacity;
    uint32_t (*entry)(unsigned);
};
const FastCode litlen_code = {decode_tables.litlen_table, LITLEN_TABLE_BITS, LITLEN_SYMBOLS, fast_tables.litlen,
                              LITLEN_FAST_BITS, fast_tables.litlen_sub, LITLEN_SUB, litlen_symbol_entry};
const FastCode position_code = {decode_tables.small_table, SMALL_TABLE_BITS, POSITION_SYMBOLS, fast_tables.position,
                                SMALL_TABLE_BITS, fast_tables.position_sub, POSITION_SUB, position_symbol_entry};

// The 2^bits_left entries below tree node c, in one pass over the tree:
// a symbol the walk reaches after d steps ends the walks of its 2^(bits
// left then) entries; a node still open when the bits run out is special
// (the walk would fail there).
void fill_sub_table(uint32_t *sub, unsigned c, unsigned symbol_count, unsigned bits_left) {
    if (c < symbol_count) {
        uint32_t e = fast_tables.symbols[c];
        for (unsigned j = 0; j < 1u << bits_left; j++) sub[j] = e;
    } else if (bits_left == 0) {
        *sub = KIND_SPECIAL;
    } else {
        fill_sub_table(sub, decode_tables.tree_left[c], symbol_count, bits_left - 1);
        fill_sub_table(sub + (1u << (bits_left - 1)), decode_tables.tree_right[c], symbol_count, bits_left - 1);
    }
}

// One pass over the plain table: a main entry whose plain entries all hold
// one symbol becomes its entry; any other gets a sub-table that holds, for
// each plain entry, what the plain loop finds for each value of the bits
// below it (the symbol, or the tree walk's end).
[[gnu::noinline]] void fill_entries(const FastCode &code) {
    uint32_t *symbols = fast_tables.symbols;
    for (unsigned c = 0; c < code.symbol_count; c++) symbols[c] = code.entry(c);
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
                fill_sub_table(code.sub + used + (k << part_bits), plain[k], code.symbol_count, part_bits);
            used += sub_size;
        } else {
            code.main[i] = KIND_SPECIAL;
        }
    }
}

// n copies of e; n is the same for every code of one length, so that the
// loop's end is foreseen.
inline uint32_t *fill_run(uint32_t *to, unsigned n, uint32_t e) {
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
[[gnu::noinline]] void fill_litlen_entries_direct(const uint16_t (*quarter_count)[MAX_CODE_LENGTH + 1]) {
    const uint8_t *lengths = decode_tables.litlen_len;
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
    uint32_t *main = fast_tables.litlen;
    for (int length = 1; length <= LITLEN_FAST_BITS; length++)
        for (unsigned k = count[length]; k > 0; k--)
            main = fill_run(main, 1u << (LITLEN_FAST_BITS - length), litlen_symbol_entry(*next++));
    uint32_t *sub = fast_tables.litlen_sub;
    for (int length = LITLEN_FAST_BITS + 1; length <= MAX_CODE_LENGTH; length++)
        for (unsigned k = count[length]; k > 0; k--)
            sub = fill_run(sub, 1u << (MAX_CODE_LENGTH - length), litlen_symbol_entry(*next++));
    uint32_t used = 0;
    for (; main < fast_tables.litlen + LITLEN_MAIN; main++, used += 1u << LITLEN_SUB_BITS)
        *main = KIND_SUB_TABLE | used << VALUE_SHIFT;
}

// After a block header; litlen_direct as read_block_header gave it.
void make_fast_tables(bool litlen_direct) {
    if (litlen_direct)
        fill_litlen_entries_direct(litlen_counts);
    else
        fill_entries(litlen_code);
    fill_entries(position_code);
}

// The main table's entry for the top bits. A sub-table or special entry
// is neither a literal nor a match: the loop resolves it on its rare path.
inline uint32_t litlen_entry(uint64_t bits) { return fast_tables.litlen[bits >> (64 - LITLEN_FAST_BITS)]; }
inline uint32_t position_entry(uint64_t bits) { return fast_tables.position[bits >> (64 - SMALL_TABLE_BITS)]; }

// A special entry: the code as the plain loop finds it, by the plain table
// and the tree (a walk that runs out of bits is a damaged table).
[[gnu::noinline]] uint32_t resolve_special(const FastCode &code, uint64_t bits) {
    unsigned c = code.plain[bits >> (64 - code.plain_bits)];
    if (c >= code.symbol_count) {
        int x = follow_tree(c, code.symbol_count, 1u << (15 - code.plain_bits), (unsigned)(bits >> 48));
        if (x < 0) table_damaged();
        c = (unsigned)x;
    }
    return code.entry(c);
}

// A main entry that is neither a literal nor a match resolved: its
// sub-table's entry for the bits below the index, or a special one's code.
inline uint32_t resolve_rare(const FastCode &code, uint32_t e, uint64_t bits) {
    if (e & KIND_SUB_TABLE) {
        unsigned below = (unsigned)(bits >> (64 - MAX_CODE_LENGTH)) & ((1u << (MAX_CODE_LENGTH - code.main_bits)) - 1);
        e = code.sub[((e >> VALUE_SHIFT) & 0x7FFF) + below];
    }
    if (e & KIND_SPECIAL) e = resolve_special(code, bits);
    return e;
}

inline uint32_t resolved_litlen(uint64_t bits) {
    uint32_t e = litlen_entry(bits);
    if (e & KIND_RARE) e = resolve_rare(litlen_code, e, bits);
    return e;
}

inline uint32_t resolved_position(uint64_t bits) {
    uint32_t e = position_entry(bits);
    if (e & KIND_RARE) e = resolve_rare(position_code, e, bits);
    return e;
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
    COPY_OVERRUN = 32,  // the block copies below write up to 31 bytes past a match
    OUTPUT_BUFFER_SIZE = WINDOW_SIZE + SPAN + MAX_MATCH + COPY_OVERRUN
};
uint8_t output_buffer[OUTPUT_BUFFER_SIZE];

struct Output {
    uint8_t *next;         // where the next byte goes
    uint8_t *boundary;     // the next block end for the sink
    uint8_t *floor;        // the lowest byte a match may read from the buffer
    uint8_t *first;        // the member's first byte, until the buffer slides
    uint32_t slid;         // bytes the buffer has moved by
};

inline uint32_t produced(const Output &o) { return (uint32_t)(o.next - (output_buffer + WINDOW_SIZE)) + o.slid; }

inline uint64_t load_big_endian64(const uint8_t *p) {
    uint64_t word;
    memcpy(&word, p, 8);
    return __builtin_bswap64(word);
}
inline void copy8(uint8_t *to, const uint8_t *from) {
    uint64_t word;
    memcpy(&word, from, 8);
    memcpy(to, &word, 8);
}

inline void copy16(uint8_t *to, const uint8_t *from) {
    uint8_t block[16];
    memcpy(block, from, 16);
    memcpy(to, block, 16);
}

// A match of length bytes from distance bytes back, both inside the buffer.
// A move of w bytes reads only bytes that are final already when the
// distance is w or more; nearer, the bytes go one at a time (or as one
// repeated byte), so that the source repeats as a pattern. The first moves
// go whatever the length: most matches take no loop at all.
inline void copy_match(uint8_t *to, unsigned distance, unsigned length) {
    const uint8_t *from = to - distance;
    uint8_t *end = to + length;
    if (distance >= 16) {
        copy16(to, from);
        copy16(to + 16, from + 16);
        for (to += 32, from += 32; to < end; to += 32, from += 32) {
            copy16(to, from);
            copy16(to + 16, from + 16);
        }
    } else if (distance >= 8) {
        copy8(to, from);
        copy8(to + 8, from + 8);
        for (to += 16, from += 16; to < end; to += 8, from += 8) copy8(to, from);
    } else if (distance == 1) {
        uint64_t word = 0x0101010101010101ull * *from;
        for (; to < end; to += 8) memcpy(to, &word, 8);
    } else {
        for (; to < end; to++, from++) *to = *from;
    }
}

// A match that reaches back before the member's first byte (damaged data,
// or data made to read an earlier member): those bytes come from the
// window as the ring left it, the rest from this member.
[[gnu::noinline]] void copy_from_earlier(Output &o, unsigned distance, unsigned length) {
    uint32_t done = produced(o);
    for (unsigned i = 0; i < length; i++, done++) {
        int32_t source = (int32_t)done - (int32_t)distance;
        o.next[i] = source < 0 ? window[source + WINDOW_SIZE] : o.first[source];
    }
}

inline void put_match(Output &o, unsigned back, unsigned length) {
    if (back >= WINDOW_SIZE) back %= WINDOW_SIZE;  // damaged data only: keep the source inside
    unsigned distance = back + 1;
    if (distance > (size_t)(o.next - o.floor))
        copy_from_earlier(o, distance, length);
    else
        copy_match(o.next, distance, length);
    o.next += length;
}

// The block before the boundary to the sink, as the ring hands on a full
// window: progress first, with compressed_left as the codes so far leave it.
void pass_boundary(Output &o, BitInput &in) {
    store_bit_input(in);
    show_progress(progress_count(produced(o)));
    output_block(o.boundary - WINDOW_SIZE, WINDOW_SIZE);
    o.boundary += WINDOW_SIZE;
    if (o.boundary > output_buffer + WINDOW_SIZE + SPAN) {
        memmove(output_buffer, output_buffer + SPAN, (size_t)(o.next - (output_buffer + SPAN)));
        o.next -= SPAN;
        o.boundary -= SPAN;
        o.floor = output_buffer;
        o.slid += SPAN;
    }
}

// One code with every test: the zero bytes past the data, the block
// header, the refill at the buffer's end.
void careful_code(Output &o, BitInput &in) {
    DecodeTables *t = &decode_tables;
    check_zero_bytes(in);
    if (t->block_codes_left == 0) {
        store_bit_input(in);
        make_fast_tables(read_block_header(true));
        in = bit_input;
    }
    t->block_codes_left--;
    if (in.avail < REFILL_BELOW) refill_bits(in);
    uint32_t e = resolved_litlen(in.bits);
    consume_bits(in, litlen_taken(e));
    if (is_literal(e)) {
        *o.next++ = (uint8_t)(e >> VALUE_SHIFT);
        return;
    }
    if (in.avail < REFILL_BELOW) refill_bits(in);
    uint32_t p = resolved_position(in.bits);
    unsigned back = position_value(p, in.bits);
    consume_bits(in, position_taken(p));
    put_match(o, back, e >> VALUE_SHIFT);
}

// The fast loop. Its margins, from which each stretch of rounds is counted
// before it runs, with one test per round (and near the output's end one
// more):
// - bits: a round starts with at least 56 bits counted and its first
//   code's entry looked up. A literal takes at most 16 bits and the next
//   entry is looked up with 16 or more left, so three literals fit (the
//   third looked up with 24 left); a match is only ever a round's first
//   code: its code and the position's code and extra bits take at most
//   16 + 31 = 47 of the 56. Every round ends with a refill, and the next
//   round's entry is looked up before it: a refill leaves all 64 bits of
//   the word the stream's own (those below the count are the next bytes'
//   true bits), and a round takes at most 48 of them, which leaves the
//   main table's 11 index bits true before the refill as after it. The lookup
//   thus waits for the round's last code alone, not for the refill too.
// - input: a refill reads 8 bytes at the input position and moves it by at
//   most 7, and a round refills once: from p, R more rounds read below
//   p + 7 (R - 1) + 8, which stays inside the bytes read.
// - output: a round writes at most 3 literals or one match of MAX_MATCH
//   bytes (and the word copies' overrun, into the buffer's room), so the
//   rounds, counted from out_end or tested against it, start MAX_MATCH
//   bytes or more before the next boundary and before original_size:
//   neither is crossed inside the loop.
// - codes: a round takes at most three codes of the block.
// The bit count is kept modulo 64 in the low 6 bits of avail: the bits above
// are never looked at.
enum { FAST_INPUT_MARGIN = 16, FAST_OUTPUT_MARGIN = MAX_MATCH, FAST_ROUND_CODES = 3, REFILL_STEP = 7, FAST_TAIL_ROUNDS = 16 };

// The branch-free refill: the 8 bytes at p go in below the counted bits
// (those below the whole bytes counted are ORed in again next time, the
// same bits), and p moves by the whole bytes that fit: a count of 0 to 63
// becomes 56 to 63.
inline void refill_word(uint64_t &bits, unsigned &avail, const uint8_t *&p) {
    bits |= load_big_endian64(p) >> (avail & 63);
    p += REFILL_STEP - ((avail >> 3) & 7);
    avail |= 56;
}

inline void consume(uint64_t &bits, unsigned &avail, unsigned n) {
    bits <<= n;
    avail -= n;
}

// The index of the next code's entry, from the bits before an entry's code
// is consumed: the field at the entry's start, of the next table's width.
// With BEXTR, whose control is the entry's low half, that is one step once
// the entry is loaded: the chain from one code to the next is one step
// shorter than a shift by the code's bits and a shift down to the index.
#if defined(__x86_64__)
[[gnu::target("bmi")]] inline unsigned extracted_field(uint64_t bits, uint32_t e) {
    return (unsigned)__builtin_ia32_bextr_u64(bits, e);
}
#endif
template <bool Bextr>
inline unsigned field_after(uint64_t bits, uint32_t e, unsigned width) {
#if defined(__x86_64__)
    if constexpr (Bextr) return extracted_field(bits, e);
#endif
    return (unsigned)(bits >> (e & START_MASK)) & ((1u << width) - 1);
}
template <bool Bextr>
inline uint32_t litlen_after(uint64_t bits, uint32_t e) {
    return fast_tables.litlen[field_after<Bextr>(bits, e, LITLEN_FAST_BITS)];
}
template <bool Bextr>
inline uint32_t position_after(uint64_t bits, uint32_t e) {
    return fast_tables.position[field_after<Bextr>(bits, e, SMALL_TABLE_BITS)];
}

// A round's last literal: stored, and the next round's entry looked up
// before the refill, from the true bits the round has left.
template <bool Bextr>
inline uint32_t last_literal(uint32_t e, uint64_t &bits, unsigned &avail, const uint8_t *&p, uint8_t *&out,
                             unsigned &codes) {
    uint32_t next = litlen_after<Bextr>(bits, e);
    consume(bits, avail, taken_before(e, LITLEN_FAST_BITS));
    *out++ = (uint8_t)(e >> VALUE_SHIFT);
    codes--;
    refill_word(bits, avail, p);
    return next;
}

template <bool Bextr>
inline __attribute__((always_inline)) void fast_rounds_body(Output &o, BitInput &in, uint8_t *out_end) {
    if (in.end - in.next < FAST_INPUT_MARGIN || decode_tables.block_codes_left < FAST_ROUND_CODES || o.next >= out_end)
        return;
    const uint8_t *p = input_buffer + in.next;
    const uint8_t *p_start = p;
    const uint8_t *in_end = input_buffer + in.end;
    uint64_t bits = in.bits;
    unsigned avail = in.avail;
    if (avail > 63) {  // a byte-by-byte refill may count all 64: give its last byte back
        avail -= 8;
        p--;
        p_start--;
        in.fetched--;
    }
    unsigned codes = decode_tables.block_codes_left;
    uint8_t *out = o.next;
    const uint8_t *floor = o.floor;
    refill_word(bits, avail, p);
    uint32_t e = litlen_entry(bits);
    // One round of the loop below.
    auto round = [&]() __attribute__((always_inline)) {
        if (is_literal(e)) {
            uint32_t next = litlen_after<Bextr>(bits, e);  // looked up before the literal is stored
            consume(bits, avail, taken_before(e, LITLEN_FAST_BITS));
            *out++ = (uint8_t)(e >> VALUE_SHIFT);
            codes--;
            if (is_literal(next)) {
                e = next;
                next = litlen_after<Bextr>(bits, e);
                consume(bits, avail, taken_before(e, LITLEN_FAST_BITS));
                *out++ = (uint8_t)(e >> VALUE_SHIFT);
                codes--;
                if (is_literal(next)) {
                    e = last_literal<Bextr>(next, bits, avail, p, out, codes);
                    return;
                }
            }
            refill_word(bits, avail, p);
            e = next;  // looked up with 16 bits or more: the refill left them as they were
            return;
        }
        if (e & KIND_RARE) {
            e = resolve_rare(litlen_code, e, bits);
            if (is_literal(e)) {
                e = last_literal<Bextr>(e, bits, avail, p, out, codes);
                return;
            }
        }
        uint32_t pe = position_after<Bextr>(bits, e);
        consume(bits, avail, taken_before(e, SMALL_TABLE_BITS));
        codes--;
        unsigned length = e >> VALUE_SHIFT;
        if (pe & KIND_RARE) pe = resolve_rare(position_code, pe, bits);
        unsigned back = position_value(pe, bits);
        e = litlen_after<Bextr>(bits, pe);  // before the refill and the copy: see the margins
        consume(bits, avail, taken_before(pe, LITLEN_FAST_BITS));
        refill_word(bits, avail, p);
        if (back >= WINDOW_SIZE) back %= WINDOW_SIZE;  // damaged data only: keep the source inside
        unsigned distance = back + 1;
        if (distance > (size_t)(out - floor)) {
            o.next = out;
            copy_from_earlier(o, distance, length);
        } else {
            copy_match(out, distance, length);
        }
        out += length;
    };
    for (;;) {
        ptrdiff_t input_rounds = (in_end - 8 - p) / REFILL_STEP;
        size_t rounds = input_rounds > 0 ? (size_t)input_rounds : 0;
        if (out >= out_end) break;
        size_t output_rounds = (size_t)(out_end - out + FAST_OUTPUT_MARGIN - 1) / FAST_OUTPUT_MARGIN;
        // Near out_end the rounds are tested against it one by one rather
        // than counted: counted stretches would shrink there, each ending
        // in a mispredicted exit.
        bool tail = output_rounds < FAST_TAIL_ROUNDS;
        if (!tail && output_rounds < rounds) rounds = output_rounds;
        if (codes / FAST_ROUND_CODES < rounds) rounds = codes / FAST_ROUND_CODES;
        if (rounds == 0) break;
        if (tail)
            do round();
            while (--rounds && out < out_end);
        else
            do round();
            while (--rounds);
    }
    o.next = out;
    in.bits = bits;
    in.avail = avail & 63;
    in.fetched += (uint32_t)(p - p_start);
    in.next = (unsigned)(p - input_buffer);
    decode_tables.block_codes_left = (uint16_t)codes;
}

// The loop built for every processor and, on x86-64, twice more: for
// processors with BMI2, whose shifts take their count from any register and
// leave the flags alone (the loop shifts by a count of bits at every code),
// and for AMD's with it, where BEXTR takes one step (on Intel's it takes
// two, no fewer than the shifts). The one to run is chosen per member.
[[gnu::noinline]] void fast_rounds_baseline(Output &o, BitInput &in, uint8_t *out_end) {
    fast_rounds_body<false>(o, in, out_end);
}

#if defined(__x86_64__)
[[gnu::noinline, gnu::target("bmi2")]] void fast_rounds_bmi2(Output &o, BitInput &in, uint8_t *out_end) {
    fast_rounds_body<false>(o, in, out_end);
}

// Flattened, so that the BEXTR step, which needs a target of its own, is
// inlined at every lookup of the loop's body.
[[gnu::noinline, gnu::flatten, gnu::target("bmi,bmi2")]] void fast_rounds_bextr(Output &o, BitInput &in,
                                                                                 uint8_t *out_end) {
    fast_rounds_body<true>(o, in, out_end);
}
#endif

typedef void (*FastRounds)(Output &o, BitInput &in, uint8_t *out_end);

FastRounds fast_rounds_of(FastLoopForm form) {
#if defined(__x86_64__)
    if (!fast_loop_form_runs(form)) form = FAST_LOOP_FOR_THIS_PROCESSOR;
    if (form == FAST_LOOP_FOR_THIS_PROCESSOR)
        form = !fast_loop_form_runs(FAST_LOOP_WITH_BMI2)                             ? FAST_LOOP_FOR_EVERY_PROCESSOR
               : __builtin_cpu_is("amd") && fast_loop_form_runs(FAST_LOOP_WITH_BEXTR) ? FAST_LOOP_WITH_BEXTR
                                                                                      : FAST_LOOP_WITH_BMI2;
    if (form == FAST_LOOP_WITH_BMI2) return fast_rounds_bmi2;
    if (form == FAST_LOOP_WITH_BEXTR) return fast_rounds_bextr;
#else
    (void)form;
#endif
    return fast_rounds_baseline;
}

// Whether the file holds the member's data in full; if it does, its first
// bytes are in input_buffer and the file stands behind them; if not, the
// file stands where it stood. The data's last byte is looked at once for a
// member larger than the buffer (a stream that cannot seek there counts as
// cut: the plain loop is right for every file).
int data_in_file(unsigned *first) {
    FILE *file = run_state.archive_file;
    int32_t size = compressed_left;
    *first = 0;
    if (size <= 0) return 1;
    unsigned wanted = size < INPUT_BUFFER_SIZE ? (unsigned)size : (unsigned)INPUT_BUFFER_SIZE;
    unsigned got = (unsigned)fread(input_buffer, 1, wanted, file);
    long back = (long)got;
    if (got == wanted && (uint32_t)size > wanted) {
        long beyond = (long)size - (long)wanted - 1;
        if (fseek(file, beyond, SEEK_CUR) == 0) {
            back += beyond;
            if (getc(file) != EOF) {
                archive_seek((int32_t)-(beyond + 1), SEEK_CUR);
                *first = got;
                return 1;
            }
        }
    } else if (got == wanted) {
        *first = got;
        return 1;
    }
    clearerr(file);
    archive_seek((int32_t)-back, SEEK_CUR);  // back where it stood: a seek that fails is a read error
    return 0;
}

}  // namespace

FastLoopForm fast_loop_form;

bool fast_loop_form_runs(FastLoopForm form) {
#if defined(__x86_64__)
    if (form == FAST_LOOP_WITH_BMI2) return __builtin_cpu_supports("bmi2");
    if (form == FAST_LOOP_WITH_BEXTR) return __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
#endif
    return form == FAST_LOOP_FOR_THIS_PROCESSOR || form == FAST_LOOP_FOR_EVERY_PROCESSOR;
}

int decode_fast(void) {
    if (!PLATFORM_FAST_DECODE) return 0;
    unsigned first;
    if (!data_in_file(&first)) return 0;

    decode_tables.block_codes_left = 0;
    BitInput in = BitInput();
    in.data_size = compressed_left;
    in.chunk_size = INPUT_BUFFER_SIZE;
    in.garbled = member_header.garbled;
    in.end = first;
    in.file_read = (int32_t)first;
    if (in.garbled)
        for (unsigned i = 0; i < first; i++) input_buffer[i] = keystream_apply(input_buffer[i]);
    refill_bits(in);
    store_bit_input(in);
    show_progress(0);

    FastRounds fast_rounds = fast_rounds_of(fast_loop_form);
    Output o;
    o.next = o.first = o.floor = output_buffer + WINDOW_SIZE;
    o.boundary = o.next + WINDOW_SIZE;
    o.slid = 0;
    uint32_t limit = member_header.original_size > 0 ? (uint32_t)member_header.original_size : 0;
    while (produced(o) < limit) {
        uint32_t room = limit - produced(o);
        uint32_t to_boundary = (uint32_t)(o.boundary - o.next);
        if (to_boundary < room) room = to_boundary;
        if (room > FAST_OUTPUT_MARGIN) fast_rounds(o, in, o.next + (room - FAST_OUTPUT_MARGIN));
        if (produced(o) >= limit) break;
        careful_code(o, in);
        if (o.next >= o.boundary) pass_boundary(o, in);
    }
    store_bit_input(in);
    check_zero_bytes(in);
    uint32_t rest = (uint32_t)(o.next - (o.boundary - WINDOW_SIZE));
    if (rest != 0) output_block(o.boundary - WINDOW_SIZE, (uint16_t)rest);

    // The window as the ring would leave it, for the next member.
    uint32_t total = produced(o);
    if (total >= WINDOW_SIZE) {
        unsigned ring_end = total % WINDOW_SIZE;
        memcpy(window, o.next - ring_end, ring_end);
        memcpy(window + ring_end, o.next - WINDOW_SIZE, WINDOW_SIZE - ring_end);
    } else {
        memcpy(window, o.first, total);
    }
    finish_bit_input();
    return 1;
}
