// Decompression: the sliding-window decoder of compressed members and the
// stored copy, both handing their bytes to the data sink.
#include <string.h>

#include "archive/archive.h"
#include "archive/crc32.h"
#include "control/control.h"
#include "decode/bit_state.h"
#include "decode/decode.h"
#include "output/output.h"
#include "progress/progress.h"

// The last WINDOW_SIZE bytes produced, and at the same time the buffer that
// goes to the sink whenever it fills. Kept from member to member.
uint8_t window[WINDOW_SIZE];


static_assert(FAST_COPY_LIMIT - 1 + MAX_MATCH <= WINDOW_SIZE, "a block move that starts below the limit ends inside the window");
static_assert(WINDOW_SIZE <= 0xFFFF, "block lengths are 16-bit");

void start_decode(void) {
    decode_tables.block_codes_left = 0;
    init_bit_input();
}

// Progress takes a signed count; only a damaged original_size near 2^31
// can carry the produced count beyond it.
static int32_t progress_count(uint32_t produced) { return produced > 0x7FFFFFFFu ? 0x7FFFFFFF : (int32_t)produced; }

static void flush_window(uint32_t produced) {
    show_progress(progress_count(produced));
    output_block(window, WINDOW_SIZE);
}

// Word moves for the native build: 8 bytes through a register, unaligned.
static inline void move8(uint8_t *to, const uint8_t *from) {
    uint64_t word;
    memcpy(&word, from, 8);
    memcpy(to, &word, 8);
}
static inline void move4(uint8_t *to, const uint8_t *from) {
    uint32_t word;
    memcpy(&word, from, 4);
    memcpy(to, &word, 4);
}

// The forward copy of a match (3 to 256 bytes) whose source and destination
// both lie inside the window and are at least 8 bytes apart, in either
// order. Each 8-byte move reads bytes that are final already: with the
// source below, they were written before the move (or precede the match);
// with the source above, no earlier move reached them. The last move may
// overlap the one before it and then writes the same bytes again; it reads
// below length - 8 + 8 of the source, which no move has changed yet, or
// has written already with their final values.
static void move_far(uint8_t *to, const uint8_t *from, unsigned length) {
    if (length >= 8) {
        unsigned i = 0;
        do {
            move8(to + i, from + i);
            i += 8;
        } while (i + 8 <= length);
        if (i < length) move8(to + length - 8, from + length - 8);
    } else if (length >= 4) {  // no overlap: the distance exceeds the length
        move4(to, from);
        move4(to + length - 4, from + length - 4);
    } else {
        to[0] = from[0];
        to[1] = from[1];
        to[2] = from[2];
    }
}

// The common match natively: source at least 16 bytes below the
// destination, and 16 bytes of window after the match. It is moved in
// 16-byte steps, the last of which may run up to 15 bytes past the match;
// those bytes are still needed (a later match may read the window's oldest
// bytes there), so they are saved before and put back after. The source
// ends below the destination, so no step reads a byte spilled over. One
// step covers most matches, with no branch on the length.
enum { SPILL_GAP = 16, SPILL_COPY_LIMIT = WINDOW_SIZE - MAX_MATCH - SPILL_GAP };
static inline void move16(uint8_t *to, const uint8_t *from) {
    move8(to, from);
    move8(to + 8, from + 8);
}
static void move_spilling(uint8_t *to, const uint8_t *from, unsigned length) {
    uint8_t saved[SPILL_GAP];
    memcpy(saved, to + length, SPILL_GAP);
    move16(to, from);
    for (unsigned i = SPILL_GAP; i < length; i += SPILL_GAP) move16(to + i, from + i);
    memcpy(to + length, saved, SPILL_GAP);
}

// The forward copy of a match whose source lies below its destination and
// which ends inside the window. A distance of at least the length means no
// overlap: one block move. Otherwise each byte is read after the one before
// it was written, so the source repeats as a pattern.
static void move_match(unsigned s, unsigned r, unsigned length) {
    unsigned distance = r - s;
    if (PLATFORM_FAST_DECODE && distance >= 8) {
        move_far(window + r, window + s, length);
    } else if (distance >= length) {
        memcpy(window + r, window + s, length);
    } else if (distance == 1) {
        memset(window + r, window[s], length);
    } else {
        for (unsigned i = 0; i < length; i++) window[r + i] = window[s + i];
    }
}

// The loop keeps the bit input in locals (BitState) and hands it back to
// the BitReader around every call that can look at it.
void decode_lzh(void) {
    start_decode();
    show_progress(0);
    BitState in = load_bit_state();
    unsigned r = 0;
    // Counted unsigned: a positive original_size is below 2^31 and a match
    // adds at most 256, so the count cannot wrap.
    uint32_t produced = 0;
    uint32_t limit = member_header.original_size > 0 ? (uint32_t)member_header.original_size : 0;
    while (produced < limit) {
        uint16_t c = loop_char(in);
        if (c < 256) {
            window[r++] = (uint8_t)c;
            produced++;
            if (r == WINDOW_SIZE) {
                r = 0;
                store_bit_state(in);
                flush_window(produced);
            }
            continue;
        }
        unsigned length = c - (256 - MIN_MATCH);
        produced += length;
        unsigned back = loop_position(in);
        while (back >= WINDOW_SIZE) back -= WINDOW_SIZE;  // damaged data only: keep the source inside
        int s = (int)r - (int)back - 1;
        if (s < 0) s += WINDOW_SIZE;
        if (PLATFORM_FAST_DECODE && r < SPILL_COPY_LIMIT && (unsigned)s + SPILL_GAP <= r) {
            move_spilling(window + r, window + s, length);
            r += length;
            continue;
        }
        if ((unsigned)s < r && r < FAST_COPY_LIMIT) {
            move_match((unsigned)s, r, length);
            r += length;
            continue;
        }
        // Natively also a source above the destination (a match into the
        // previous pass over the window) that wraps neither position.
        if (PLATFORM_FAST_DECODE && r < FAST_COPY_LIMIT && (unsigned)s - r >= 8 && (unsigned)s + length <= WINDOW_SIZE) {
            move_far(window + r, window + s, length);
            r += length;
            continue;
        }
        for (; length > 0; length--) {
            window[r++] = window[s++];
            if (r == WINDOW_SIZE) {
                r = 0;
                store_bit_state(in);
                flush_window(produced);
            }
            if (s == WINDOW_SIZE) s = 0;
        }
    }
    store_bit_state(in);
    if (r != 0) output_block(window, (uint16_t)r);
    finish_bit_input();
}

void copy_stored(void) {
    int32_t done = 0;
    show_progress(0);
    while (compressed_left > 0) {
        uint16_t n = (uint16_t)(compressed_left > WINDOW_SIZE ? WINDOW_SIZE : compressed_left);
        if (fread(window, 1, n, run_state.archive_file) != n)
            fatal_error(ARCHIVE_READ_ERROR);
        if (member_header.garbled)
            for (uint16_t i = 0; i < n; i++) window[i] = keystream_apply(window[i]);
        output_block(window, n);
        compressed_left -= n;
        done += n;
        show_progress(done);
    }
}
