// Where the platform's memory decides how the module trades memory and code
// for speed. On DOS the stub's data, heap and stack share one 64 KiB
// segment: the small forms throughout.
#ifndef ZEDEVU_PLATFORM_LIMITS_H
#define ZEDEVU_PLATFORM_LIMITS_H

// Bytes the CRC-32 takes per table round: one, with the single table, as
// the data segment has no room for more.
#define PLATFORM_CRC_SLICES 1

// 0: no room for the decoding loop's own copies of the code tables, and a
// processor that gains nothing from word moves: the plain decoding loop,
// text written byte by byte.
enum { PLATFORM_FAST_DECODE = 0 };

#endif
