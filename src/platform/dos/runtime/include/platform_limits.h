// Where the platform's memory decides how the module trades memory and code
// for speed. On DOS the stub's data, heap and stack share one 64 KiB
// segment: the small forms throughout.
#ifndef ZEDEVU_PLATFORM_LIMITS_H
#define ZEDEVU_PLATFORM_LIMITS_H

// 0: the CRC-32 through the single 1 KiB table, as there is no library and
// the data segment has no room for more tables.
#define PLATFORM_CRC_LIBRARY 0
// 1: crc_block is the runtime's routine in assembly (crc_block.S), about
// half the instructions a byte of what g++ makes of the loop in 16 bits.
#define PLATFORM_CRC_ROUTINE 1
// 1: the envelope digest's E, F and G go through the runtime's routine in
// assembly (digest_mix.S), about a third of the instructions a byte of
// what g++ makes of the step in 16 bits.
#define PLATFORM_DIGEST_ROUTINE 1
// 1: the plain decoding loop hands its stretches of ample input and window
// room to the runtime's loop in assembly (decode_run.S), with the bit input
// in registers.
#define PLATFORM_DECODE_ROUTINE 1

// 0: no room for the fast loop's buffers and tables, and a processor that
// gains nothing from word moves: the plain decoding loop over the window,
// 64-byte input chunks, text written byte by byte.
#define PLATFORM_FAST_DECODE 0

#endif
