// Decompression, inside: the native fast decoding loop.
#ifndef ZEDEVU_DECODE_FAST_DECODER_H
#define ZEDEVU_DECODE_FAST_DECODER_H

#include <stdint.h>

// Decodes the current member as decode_lzh does, when the file holds all of
// its data; otherwise returns 0 at once, with the file where it stood.
int decode_fast(void);
// The produced count as progress shows it: clamped below 2^31.
int32_t progress_count(uint32_t produced);

#endif
