// Decompression: the sliding-window decoder of compressed members (the
// plain loop of both builds, and the choice of loop) and the stored copy,
// both handing their bytes to the data sink.
#include <string.h>

#include "archive/archive.h"
#include "control/report.h"
#include "control/run_state.h"
#include "decode/bit_input.h"
#include "decode/decode.h"
#include "decode/fast_decoder.h"
#include "output/sink.h"
#include "progress/progress.h"

// The last WINDOW_SIZE bytes produced, and at the same time the buffer that
// goes to the sink whenever it fills. Kept from member to member.
uint8_t window[WINDOW_SIZE];
bool plain_loop_only;

static_assert(FAST_COPY_LIMIT - 1 + MAX_MATCH <= WINDOW_SIZE, "a block move that starts below the limit ends inside the window");
static_assert(WINDOW_SIZE <= 0xFFFF, "block lengths are 16-bit");

void start_decode(void) {
    decode_tables.block_codes_left = 0;
    init_bit_input();
}

int32_t progress_count(uint32_t produced) { return produced > 0x7FFFFFFFu ? 0x7FFFFFFF : (int32_t)produced; }

static void flush_window(uint32_t produced) {
    show_progress(progress_count(produced));
    output_block(window, WINDOW_SIZE);
}

// The forward copy of a match whose source lies below its destination and
// which ends inside the window. A distance of at least the length means no
// overlap: one block move. Otherwise each byte is read after the one before
// it was written, so the source repeats as a pattern.
static void move_match(unsigned s, unsigned r, unsigned length) {
    unsigned distance = r - s;
    if (distance >= length) {
        memcpy(window + r, window + s, length);
    } else if (distance == 1) {
        memset(window + r, window[s], length);
    } else {
        for (unsigned i = 0; i < length; i++) window[r + i] = window[s + i];
    }
}

// The DOS build's loop, over the window as a ring: the bit input in a local
// copy, handed back to the record around every call that can look at it.
static void decode_plain(void) {
    start_decode();
    show_progress(0);
    BitInput in = bit_input;
    unsigned r = 0;
    // Counted unsigned: a positive original_size is below 2^31 and a match
    // adds at most 256, so the count cannot wrap.
    uint32_t produced = 0;
    uint32_t limit = member_header.original_size > 0 ? (uint32_t)member_header.original_size : 0;
    while (produced < limit) {
        uint16_t c = next_char(in);
        if (c < 256) {
            window[r++] = (uint8_t)c;
            produced++;
            if (r == WINDOW_SIZE) {
                r = 0;
                store_bit_input(in);
                flush_window(produced);
            }
            continue;
        }
        unsigned length = c - (256 - MIN_MATCH);
        produced += length;
        unsigned back = next_position(in);
        while (back >= WINDOW_SIZE) back -= WINDOW_SIZE;  // damaged data only: keep the source inside
        int s = (int)r - (int)back - 1;
        if (s < 0) s += WINDOW_SIZE;
        if ((unsigned)s < r && r < FAST_COPY_LIMIT) {
            move_match((unsigned)s, r, length);
            r += length;
            continue;
        }
        for (; length > 0; length--) {
            window[r++] = window[s++];
            if (r == WINDOW_SIZE) {
                r = 0;
                store_bit_input(in);
                flush_window(produced);
            }
            if (s == WINDOW_SIZE) s = 0;
        }
    }
    store_bit_input(in);
    check_zero_bytes(in);
    if (r != 0) output_block(window, (uint16_t)r);
    finish_bit_input();
}

// Natively the fast loop, for every member whose data the file holds in
// full; the plain loop otherwise, so that a file cut inside the data fails
// exactly where it does on DOS.
void decode_lzh(void) {
    if (PLATFORM_FAST_DECODE && !plain_loop_only && decode_fast()) return;
    decode_plain();
}

void copy_stored(void) {
    int32_t done = 0;
    show_progress(0);
    while (compressed_left > 0) {
        uint16_t n = (uint16_t)(compressed_left > WINDOW_SIZE ? WINDOW_SIZE : compressed_left);
        if (fread(window, 1, n, run_state.archive_file) != n)
            fatal_error(ARCHIVE_READ_ERROR);
        if (member_header.garbled)
            keystream_apply_to(window, n);
        output_block(window, n);
        compressed_left -= n;
        done += n;
        show_progress(done);
    }
}
