// Decompression, inside: what the plain loop and the native fast loop
// share, and the fast loop's entry.
#ifndef ZEDEVU_DECODE_LOOPS_H
#define ZEDEVU_DECODE_LOOPS_H

#include <stdint.h>

#include "decode/decode.h"

// The produced count as progress shows it: clamped below 2^31.
int32_t progress_count(uint32_t produced);
void show_decode_progress(Engine &e, int32_t bytes_done);
// A block of output through the CRC to the host.
void output_block(Engine &e, const uint8_t *block, uint16_t length);

// Decodes the current member as decode_lzh does, when the file holds all of
// its data; otherwise returns 0 at once, with the file where it stood (or
// with a seek error).
int decode_fast(Engine &e);

#endif
