// Decompression: the sliding-window decoder of compressed members (the
// plain loop of both builds, and the choice of loop) and the stored copy,
// both handing their bytes to the engine's host.
#include <stddef.h>
#include <string.h>

#include "archive/archive.h"
#include "base/crc32.h"
#include "decode/bit_input.h"
#include "decode/decode.h"
#include "decode/loops.h"
#if PLATFORM_DECODE_ROUTINE
#include "decode/decode_run.h"
#endif

static_assert(FAST_COPY_LIMIT - 1 + MAX_MATCH <= WINDOW_SIZE, "a block move that starts below the limit ends inside the window");
static_assert(WINDOW_SIZE <= 0xFFFF, "block lengths are 16-bit");

void start_decode(Engine &e) {
    e.tables.block_codes_left = 0;
    init_bit_input(e);
}

// A full window to the host, progress first; false once the decoding has
// failed, when neither is shown.
static bool flush_window(Engine &e, uint32_t produced) {
    if (e.archive.status) return false;
    show_decode_progress(e, progress_count(produced));
    output_block(e, e.window, WINDOW_SIZE);
    return !e.archive.status;
}

// The forward copy of a match whose source lies below its destination and
// which ends inside the window. A distance of at least the length means no
// overlap: one block move. Otherwise each byte is read after the one before
// it was written, so the source repeats as a pattern.
static void move_match(uint8_t *window, unsigned s, unsigned r, unsigned length) {
    unsigned distance = r - s;
    if (distance >= length) {
        memcpy(window + r, window + s, length);
    } else if (distance == 1) {
        memset(window + r, window[s], length);
    } else {
        for (unsigned i = 0; i < length; i++) window[r + i] = window[s + i];
    }
}

#if PLATFORM_DECODE_ROUTINE
static_assert(RUN_WINDOW_SIZE == WINDOW_SIZE && RUN_WRITE_LIMIT == FAST_COPY_LIMIT && RUN_LITLEN_LEN == offsetof(DecodeTables, litlen_len) &&
                  RUN_LITLEN_TABLE == offsetof(DecodeTables, litlen_table) &&
                  RUN_SMALL_LEN == offsetof(DecodeTables, small_len) &&
                  RUN_SMALL_TABLE == offsetof(DecodeTables, small_table) &&
                  RUN_TREE_LEFT == offsetof(DecodeTables, tree_left) &&
                  RUN_TREE_RIGHT == offsetof(DecodeTables, tree_right) &&
                  RUN_CODES_LEFT == offsetof(DecodeTables, block_codes_left),
              "the loop in assembly reads the tables as they are laid out");
static_assert(RUN_IN_BITS_LOW == offsetof(BitInput, bits) && RUN_IN_BITS_HIGH == offsetof(BitInput, bits) + 4 &&
                  RUN_IN_AVAIL == offsetof(BitInput, avail) && RUN_IN_NEXT == offsetof(BitInput, next) &&
                  RUN_IN_END == offsetof(BitInput, end) && RUN_IN_FETCHED == offsetof(BitInput, fetched),
              "the loop in assembly reads the bit input as it is laid out");

// The loop in assembly from here, as far as it goes: the match length it
// stopped after (the caller reads the position and copies), or 0 when it
// stopped before a symbol. It stops at once where it cannot go on (a block
// header first, a write position too near the window's end, input too
// short for its refill). It takes no garbled member, whose bytes the plain
// loop fetches one at a time.
//
// Stopped before a code with fewer bits than a code takes (the chunk's end
// was near), it makes the refill that the code's first step makes anyway,
// across into the next chunk, and goes on; unless that refill fetched past
// the data, when the plain loop checks the zero bytes before the code.
static unsigned decode_run(Engine &e, BitInput &in, unsigned &r, uint32_t &produced, uint32_t limit) {
    if (in.garbled) return 0;
    for (;;) {
        unsigned start = r;
        unsigned length = dos_decode_run(&in, &r, limit - produced, &e.tables, e.window, e.input_buffer);
        produced += r - start;
        if (length || in.avail >= REFILL_BELOW || produced >= limit) return length;
        refill_bits(e, in);
        if (in.data_size <= 0 || in.fetched > (uint32_t)in.data_size) return 0;
    }
}
#endif

// The DOS build's loop, over the window as a ring: the bit input in a local
// copy, handed back to the record around every call that can look at it.
// On DOS the loop in assembly takes the stretches where it can, leaving the
// symbols it does not take to this one.
static void decode_plain(Engine &e) {
    uint8_t *window = e.window;
    start_decode(e);
    show_decode_progress(e, 0);
    BitInput in = e.bit_input;
    unsigned r = 0;
    // Counted unsigned: a positive original_size is below 2^31 and a match
    // adds at most 256, so the count cannot wrap.
    uint32_t produced = 0;
    uint32_t limit = e.archive.member.original_size > 0 ? (uint32_t)e.archive.member.original_size : 0;
    // A failure is looked at once per window (flush_window) and at the end:
    // every round produces a byte or more, so no more than a window's worth
    // of them follows it.
    while (produced < limit) {
        unsigned length = 0;
#if PLATFORM_DECODE_ROUTINE
        length = decode_run(e, in, r, produced, limit);
        if (!length && produced >= limit) break;
#endif
        if (!length) {
            uint16_t c = next_char(e, in);
            if (c < 256) {
                window[r++] = (uint8_t)c;
                produced++;
                if (r == WINDOW_SIZE) {
                    r = 0;
                    store_bit_input(e, in);
                    if (!flush_window(e, produced)) return;
                }
                continue;
            }
            length = c - MATCH_SYMBOL_OFFSET;
        }
        produced += length;
        unsigned back = next_position(e, in);
        while (back >= WINDOW_SIZE) back -= WINDOW_SIZE;  // damaged data only: keep the source inside
        int s = (int)r - (int)back - 1;
        if (s < 0) s += WINDOW_SIZE;
        // On DOS the loop in assembly moves the matches of its stretches;
        // the few left here (a chunk's last symbol, the window's end, a
        // garbled member) take the byte loop, which spares the block move's
        // code in the stub.
        if (!PLATFORM_DECODE_ROUTINE && (unsigned)s < r && r < FAST_COPY_LIMIT) {
            move_match(window, (unsigned)s, r, length);
            r += length;
            continue;
        }
        for (; length > 0; length--) {
            window[r++] = window[s++];
            if (r == WINDOW_SIZE) {
                r = 0;
                store_bit_input(e, in);
                if (!flush_window(e, produced)) return;
            }
            if (s == WINDOW_SIZE) s = 0;
        }
    }
    store_bit_input(e, in);
    check_zero_bytes(e, in);
    if (e.archive.status) return;
    if (r != 0) output_block(e, window, (uint16_t)r);
    finish_bit_input(e);
}

// Natively the fast loop, for every member whose data the file holds in
// full; the plain loop otherwise, so that a file cut inside the data fails
// exactly where it does on DOS.
void decode_lzh(Engine &e) {
    if constexpr (PLATFORM_FAST_DECODE) {
        if (!e.plain_loop_only && decode_fast(e)) return;
        if (e.archive.status) return;  // a seek back that failed
    }
    decode_plain(e);
}

void copy_stored(Engine &e) {
    int32_t done = 0;
    show_decode_progress(e, 0);
    while (e.archive.compressed_left > 0 && !e.archive.status) {
        int32_t left = e.archive.compressed_left;
        uint16_t n = (uint16_t)(left > WINDOW_SIZE ? WINDOW_SIZE : left);
        if (archive_read(e.archive, e.window, n) != n) {
            note_failure(e.archive.status, ENGINE_READ_ERROR);
            return;
        }
        if (e.archive.member.garbled)
            keystream_apply_to(e.keystream, e.window, n);
        output_block(e, e.window, n);
        if (e.archive.status) return;
        e.archive.compressed_left = left - n;
        done += n;
        show_decode_progress(e, done);
    }
}

EngineStatus decode_member(Engine &e) {
    const MemberHeader *m = &e.archive.member;
    e.archive.crc = CRC_START;
    if (m->file_type == TYPE_DIRECTORY) return e.archive.status;
    keystream_reset(e.keystream, m->password_modifier);
    if (m->method == 0)
        copy_stored(e);
    else
        decode_lzh(e);
    return e.archive.status;
}
