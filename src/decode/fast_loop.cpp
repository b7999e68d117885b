// Decompression: the native fast decoding loop, in the manner of
// libdeflate's. It gives exactly the plain loop's results on every input,
// damaged ones included: the same bytes, sink blocks, progress and display
// notices at the same counts, the same bit position, compressed_left and
// file position, the same failures at the same codes.
//
// - Every code is resolved by the fast tables' entries (fast_tables.cpp).
// - A fast loop runs while the input buffer, the output and the block have
//   known margins, with no test per byte; one code at a time, with every
//   test, near the ends (the bit input's own operations, decode/bit_input.h).
// - The output is a linear buffer whose most recent WINDOW_SIZE bytes are
//   the window, so that matches never wrap and are copied in whole words
//   that may run past their end (decode/fast_tables.h).
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "archive/archive.h"
#include "decode/bit_input.h"
#include "decode/decode.h"
#include "decode/fast_entries.h"
#include "decode/loops.h"

namespace {

struct Output {
    uint8_t *base;         // the buffer's first byte
    const uint8_t *ring;   // the window as the ring left it before this member
    uint8_t *next;         // where the next byte goes
    uint8_t *boundary;     // the next block end for the sink
    uint8_t *floor;        // the lowest byte a match may read from the buffer
    uint8_t *first;        // the member's first byte, until the buffer slides
    uint32_t slid;         // bytes the buffer has moved by
};

inline uint32_t produced(const Output &o) { return (uint32_t)(o.next - (o.base + WINDOW_SIZE)) + o.slid; }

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
        o.next[i] = source < 0 ? o.ring[source + WINDOW_SIZE] : o.first[source];
    }
}

// The position values below this are copied from the buffer as they are:
// they lie inside the window and reach no farther back than floor. The
// fast loop keeps it from its last rare match on; as the output only
// grows, it may be lower than it could be, never higher.
inline unsigned match_reach(const Output &o) {
    size_t behind = (size_t)(o.next - o.floor);
    return behind < WINDOW_SIZE ? (unsigned)behind : (unsigned)WINDOW_SIZE;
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
void pass_boundary(Engine &e, Output &o, BitInput &in) {
    store_bit_input(e, in);
    show_decode_progress(e, progress_count(produced(o)));
    output_block(e, o.boundary - WINDOW_SIZE, WINDOW_SIZE);
    o.boundary += WINDOW_SIZE;
    if (o.boundary > o.base + WINDOW_SIZE + SPAN) {
        memmove(o.base, o.base + SPAN, (size_t)(o.next - (o.base + SPAN)));
        o.next -= SPAN;
        o.boundary -= SPAN;
        o.floor = o.base;
        o.slid += SPAN;
    }
}

// One code with every test: the zero bytes past the data, the block
// header, the refill at the buffer's end. Every code of a small block
// comes this way.
void careful_code(Engine &en, Output &o, BitInput &in) {
    DecodeTables *t = &en.tables;
    check_zero_bytes(en, in);
    if (t->block_codes_left == 0) {
        store_bit_input(en, in);
        bool litlen_direct = read_block_header(en, true);
        in = en.bit_input;
        if (en.archive.status) return;
        make_fast_tables(en, litlen_direct);
    }
    t->block_codes_left--;
    if (in.avail < REFILL_BELOW) refill_bits(en, in);
    uint32_t e = block_litlen(en, in.bits);
    consume_bits(in, litlen_code_bits(e));
    if (is_literal(e)) {
        *o.next++ = literal_of(e);
        return;
    }
    if (in.avail < REFILL_BELOW) refill_bits(en, in);
    uint32_t p = block_position(en, in.bits);
    unsigned back = position_value(p, in.bits);
    consume_bits(in, position_taken(p));
    put_match(o, back, match_length_of(e));
}

// The fast loop. Its margins, from which each stretch of rounds is counted
// before it runs, with two tests per round (the codes it has taken, the
// output's end):
// - bits: a round starts with at least 56 bits counted and its first
//   code's entry looked up. A literal that a main entry gives takes at
//   most 11 bits (a longer code's entry is a rare one, which is resolved
//   only as a round's first code), so four literals take at most 44; a
//   match is only ever a round's first code: its code and the position's
//   code and extra bits take at most 16 + 31 = 47 of the 56. Every round
//   ends with a refill, and the next round's entry is looked up before it:
//   a refill leaves all 64 bits of the word the stream's own (those below
//   the count are the next bytes' true bits), and a round takes at most 47
//   of them, which leaves the main table's 11 index bits true before the
//   refill as after it. The lookup thus waits for the round's last code
//   alone, not for the refill too.
// - input: a refill reads 8 bytes at the input position and moves it by at
//   most 7, and a round refills once: from p, R more rounds read below
//   p + 7 (R - 1) + 8, which stays inside the bytes read.
// - output: a round writes at most 4 literals or one match of MAX_MATCH
//   bytes (and the word copies' overrun, into the buffer's room), so the
//   rounds, tested against out_end, start MAX_MATCH bytes or more before
//   the next boundary and before original_size: neither is crossed inside
//   the loop.
// - codes: a round takes one to four codes of the block, so a stretch
//   that may take as many codes as the input allows rounds runs no more
//   rounds than that.
// The bit count is kept modulo 64 in the low 6 bits of avail: the bits above
// are never looked at.
enum {
    REFILL_LOAD_BYTES = 8,                   // the word a refill reads
    REFILL_STEP = REFILL_LOAD_BYTES - 1,     // the most a refill moves the input by
    BITS_AFTER_REFILL = 8 * REFILL_STEP,     // the least a refill leaves counted
    FAST_ROUND_CODES = 4,
    // Bits a round may take: four literals of main entries, or one code
    // (a match with its position, the longest).
    ROUND_BITS = 4 * LITLEN_FAST_BITS > 2 * MAX_CODE_LENGTH + (POSITION_SYMBOLS - 2)
                     ? 4 * LITLEN_FAST_BITS
                     : 2 * MAX_CODE_LENGTH + (POSITION_SYMBOLS - 2),
    // The first refill reads a word behind the byte it may give back.
    FAST_INPUT_MARGIN = 2 * REFILL_LOAD_BYTES,
    FAST_OUTPUT_MARGIN = MAX_MATCH
};
static_assert(ROUND_BITS <= BITS_AFTER_REFILL, "a round's codes fit the bits a refill leaves");
static_assert(64 - (int)ROUND_BITS >= (int)LITLEN_FAST_BITS, "the next entry's index is true bits before the round's refill");
static_assert(FAST_INPUT_MARGIN >= REFILL_LOAD_BYTES + 1, "the first refill's word lies inside the bytes read");
static_assert((int)FAST_OUTPUT_MARGIN >= (int)MAX_MATCH && FAST_OUTPUT_MARGIN >= FAST_ROUND_CODES,
              "a round writes at most a match or four literals");
static_assert((int)OUTPUT_BUFFER_SIZE >= (int)WINDOW_SIZE + (int)SPAN + (int)FAST_OUTPUT_MARGIN + (int)COPY_OVERRUN,
              "the item that crosses the span's end and its copy's overrun fit the buffer");

// The branch-free refill: the 8 bytes at p go in below the counted bits
// (those below the whole bytes counted are ORed in again next time, the
// same bits), and p moves by the whole bytes that fit: a count of 0 to 63
// becomes 56 to 63.
inline void refill_word(uint64_t &bits, size_t &avail, const uint8_t *&p) {
    bits |= load_big_endian64(p) >> (avail & 63);
    p += REFILL_STEP - ((avail >> 3) & 7);
    avail |= BITS_AFTER_REFILL;
}

inline void consume(uint64_t &bits, size_t &avail, unsigned n) {
    bits <<= n;
    avail -= n;
}
// A literal/length code's bits consumed straight from its entry's bits 16
// and up: the shift counts modulo 64 as the processor's own shift does,
// and avail is kept modulo 64, so the value above them changes nothing.
inline void consume_litlen(uint64_t &bits, size_t &avail, uint32_t e) {
    bits <<= (e >> CODE_BITS_SHIFT) & 63;
    avail -= e >> CODE_BITS_SHIFT;
}

// The index of the next code's entry, from the bits before an entry's code
// is consumed: the field at the entry's start, of the next table's width.
// With BEXTR, whose control is the entry's low half, that is one step once
// the entry is loaded: the chain from one code to the next is one step
// shorter than a shift by the code's bits and a shift down to the index.
#if defined(__x86_64__)
[[gnu::target("bmi")]] inline size_t extracted_field(uint64_t bits, uint32_t e) {
    return (size_t)__builtin_ia32_bextr_u64(bits, e);
}
#endif
template <bool Bextr>
inline size_t field_after(uint64_t bits, uint32_t e, unsigned width) {
#if defined(__x86_64__)
    if constexpr (Bextr) return extracted_field(bits, e);
#endif
    return (size_t)(bits >> (e & START_MASK)) & ((1u << width) - 1);
}
template <bool Bextr>
inline uint32_t litlen_after(const FastTables &t, uint64_t bits, uint32_t e) {
    return t.litlen[field_after<Bextr>(bits, e, LITLEN_FAST_BITS)];
}
template <bool Bextr>
inline uint32_t position_after(const FastTables &t, uint64_t bits, uint32_t e) {
    return t.position[field_after<Bextr>(bits, e, POSITION_FAST_BITS)];
}

// A literal of a round stored at `at`, the next code's entry looked up
// before its bits are consumed.
template <bool Bextr>
inline uint32_t round_literal(const FastTables &t, uint32_t e, uint64_t &bits, size_t &avail, uint8_t *at) {
    uint32_t next = litlen_after<Bextr>(t, bits, e);
    consume_litlen(bits, avail, e);
    *at = literal_of(e);
    return next;
}

// A round's last literal: stored, and the next round's entry looked up
// before the refill, from the true bits the round has left.
template <bool Bextr>
inline uint32_t last_literal(const FastTables &t, uint32_t e, uint64_t &bits, size_t &avail, const uint8_t *&p,
                             uint8_t *&out, int &codes_left) {
    uint32_t next = round_literal<Bextr>(t, e, bits, avail, out++);
    codes_left--;
    refill_word(bits, avail, p);
    return next;
}

template <bool Bextr>
inline __attribute__((always_inline)) void fast_rounds_body(Engine &en, Output &o, BitInput &in, uint8_t *out_end) {
    if (in.end - in.next < FAST_INPUT_MARGIN || en.tables.block_codes_left < FAST_ROUND_CODES || o.next >= out_end)
        return;
    const FastTables &t = en.fast.tables;
    const uint8_t *p = en.input_buffer + in.next;
    const uint8_t *p_start = p;
    const uint8_t *in_end = en.input_buffer + in.end;
    uint64_t bits = in.bits;
    size_t avail = in.avail;
    if (avail > 63) {  // a byte-by-byte refill may count all 64: give its last byte back
        avail -= 8;
        p--;
        p_start--;
        in.fetched--;
    }
    unsigned codes = en.tables.block_codes_left;
    int codes_left = 0;  // of those a stretch may still take
    uint8_t *out = o.next;
    unsigned reach = match_reach(o);
    refill_word(bits, avail, p);
    uint32_t e = litlen_entry(t, bits);
    // One round of the loop below. Its rare paths are marked as such, so
    // that the compiler keeps the loop's own values (avail above all, which
    // the refill waits for) in registers rather than theirs.
    auto round = [&]() __attribute__((always_inline)) {
        if (is_literal(e)) {
            // Up to four literals, each one's successor looked up before
            // it is stored; the output and the code count move once.
            uint32_t next = round_literal<Bextr>(t, e, bits, avail, out);
            unsigned stored = 1;
            if (is_literal(next)) {
                next = round_literal<Bextr>(t, next, bits, avail, out + 1);
                stored = 2;
                if (is_literal(next)) {
                    next = round_literal<Bextr>(t, next, bits, avail, out + 2);
                    stored = 3;
                    if (is_literal(next)) {
                        next = round_literal<Bextr>(t, next, bits, avail, out + 3);
                        stored = 4;
                    }
                }
            }
            out += stored;
            codes_left -= (int)stored;
            refill_word(bits, avail, p);
            e = next;  // looked up inside the true bits: the refill left them as they were
            return;
        }
        if (__builtin_expect(e & KIND_RARE, 0)) {
            e = resolve_rare(en, litlen_code(en), e, bits);
            if (is_literal(e)) {
                e = last_literal<Bextr>(t, e, bits, avail, p, out, codes_left);
                return;
            }
        }
        uint32_t pe = position_after<Bextr>(t, bits, e);
        consume_litlen(bits, avail, e);
        codes_left--;
        unsigned length = match_length_of(e);
        if (__builtin_expect(pe & KIND_RARE, 0)) pe = resolve_rare(en, position_code(en), pe, bits);
        unsigned back = position_value(pe, bits);
        e = litlen_after<Bextr>(t, bits, pe);  // before the refill and the copy: see the margins
        consume(bits, avail, taken_before(pe, LITLEN_FAST_BITS));
        refill_word(bits, avail, p);
        if (__builtin_expect(back >= reach, 0)) {  // near the member's start, or damaged data
            o.next = out;
            put_match(o, back, length);
            reach = match_reach(o);
        } else {
            copy_match(out, back + 1, length);
        }
        out += length;
    };
    for (;;) {
        ptrdiff_t input_rounds = (in_end - REFILL_LOAD_BYTES - p) / REFILL_STEP;
        size_t rounds = input_rounds > 0 ? (size_t)input_rounds : 0;
        if (out >= out_end || codes < FAST_ROUND_CODES) break;
        // Every round is tested against out_end, and the stretch ends when
        // it has taken as many codes as the input lets it run rounds: a
        // round takes one code or more, and the last finds the
        // FAST_ROUND_CODES it may take.
        if (codes - (FAST_ROUND_CODES - 1) < rounds) rounds = codes - (FAST_ROUND_CODES - 1);
        if (rounds == 0) break;
        // The stretch ends when it has taken the codes it may take (its
        // last round three more, at most).
        codes_left = (int)rounds;
        do round();
        while (codes_left > 0 && out < out_end);
        codes -= (unsigned)((int)rounds - codes_left);
    }
    o.next = out;
    in.bits = bits;
    in.avail = (unsigned)(avail & 63);
    in.fetched += (uint32_t)(p - p_start);
    in.next = (unsigned)(p - en.input_buffer);
    en.tables.block_codes_left = (uint16_t)codes;
}

// The loop built for every processor and, on x86-64, twice more: for
// processors with BMI2, whose shifts take their count from any register and
// leave the flags alone (the loop shifts by a count of bits at every code),
// and for AMD's with it, where BEXTR takes one step (on Intel's it takes
// two, no fewer than the shifts). The one to run is chosen per member.
[[gnu::noinline]] void fast_rounds_baseline(Engine &en, Output &o, BitInput &in, uint8_t *out_end) {
    fast_rounds_body<false>(en, o, in, out_end);
}

#if defined(__x86_64__)
[[gnu::noinline, gnu::target("bmi2")]] void fast_rounds_bmi2(Engine &en, Output &o, BitInput &in, uint8_t *out_end) {
    fast_rounds_body<false>(en, o, in, out_end);
}

// Flattened, so that the BEXTR step, which needs a target of its own, is
// inlined at every lookup of the loop's body.
[[gnu::noinline, gnu::flatten, gnu::target("bmi,bmi2")]] void fast_rounds_bextr(Engine &en, Output &o, BitInput &in,
                                                                                 uint8_t *out_end) {
    fast_rounds_body<true>(en, o, in, out_end);
}
#endif

typedef void (*FastRounds)(Engine &en, Output &o, BitInput &in, uint8_t *out_end);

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
int data_in_file(Engine &e, unsigned *first) {
    FILE *file = e.archive.file;
    int32_t size = e.archive.compressed_left;
    *first = 0;
    if (size <= 0) return 1;
    unsigned wanted = size < INPUT_BUFFER_SIZE ? (unsigned)size : (unsigned)INPUT_BUFFER_SIZE;
    unsigned got = archive_read(e.archive, e.input_buffer, wanted);
    long back = (long)got;
    if (got == wanted && (uint32_t)size > wanted) {
        long beyond = (long)size - (long)wanted - 1;
        if (fseek(file, beyond, SEEK_CUR) == 0) {
            back += beyond;
            if (getc(file) != EOF) {
                archive_seek(e.archive, (int32_t)-(beyond + 1), SEEK_CUR);
                *first = got;
                return 1;
            }
        }
    } else if (got == wanted) {
        *first = got;
        return 1;
    }
    clearerr(file);
    archive_seek(e.archive, (int32_t)-back, SEEK_CUR);  // back where it stood
    return 0;
}

}  // namespace


int decode_fast(Engine &e) {
    unsigned first;
    if (!data_in_file(e, &first)) return 0;

    e.tables.block_codes_left = 0;
    e.fast.small_block = false;
    BitInput in = BitInput();
    in.data_size = e.archive.compressed_left;
    in.chunk_size = INPUT_BUFFER_SIZE;
    in.garbled = e.archive.member.garbled;
    in.end = first;
    in.file_read = (int32_t)first;
    if (in.garbled) keystream_apply_to(e.keystream, e.input_buffer, first);
    refill_bits(e, in);
    store_bit_input(e, in);
    show_decode_progress(e, 0);

    FastRounds fast_rounds = fast_rounds_of(e.fast_loop_form);
    Output o;
    o.base = e.fast.output_buffer;
    o.ring = e.window;
    o.next = o.first = o.floor = o.base + WINDOW_SIZE;
    o.boundary = o.next + WINDOW_SIZE;
    o.slid = 0;
    uint32_t limit = e.archive.member.original_size > 0 ? (uint32_t)e.archive.member.original_size : 0;
    while (produced(o) < limit) {
        uint32_t room = limit - produced(o);
        uint32_t to_boundary = (uint32_t)(o.boundary - o.next);
        if (to_boundary < room) room = to_boundary;
        if (room > FAST_OUTPUT_MARGIN && !e.fast.small_block) fast_rounds(e, o, in, o.next + (room - FAST_OUTPUT_MARGIN));
        if (produced(o) >= limit || e.archive.status) break;
        careful_code(e, o, in);
        if (e.archive.status) break;
        if (o.next >= o.boundary) pass_boundary(e, o, in);
    }
    store_bit_input(e, in);
    check_zero_bytes(e, in);
    if (e.archive.status) return 1;
    uint32_t rest = (uint32_t)(o.next - (o.boundary - WINDOW_SIZE));
    if (rest != 0) output_block(e, o.boundary - WINDOW_SIZE, (uint16_t)rest);

    // The window as the ring would leave it, for the next member.
    uint32_t total = produced(o);
    if (total >= WINDOW_SIZE) {
        unsigned ring_end = total % WINDOW_SIZE;
        memcpy(e.window, o.next - ring_end, ring_end);
        memcpy(e.window + ring_end, o.next - WINDOW_SIZE, WINDOW_SIZE - ring_end);
    } else {
        memcpy(e.window, o.first, total);
    }
    finish_bit_input(e);
    return 1;
}
