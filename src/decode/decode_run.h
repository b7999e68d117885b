// Decompression, inside: the DOS build's decoding loop in assembly
// (platform/dos/decode_run.S), which takes over the plain loop's stretch
// where input and window room are ample, and the offsets it reads the bit
// input and the block's tables by. Plain #defines, so that the assembly
// can include it too; window_decoder.cpp checks each against the C layout.
#ifndef ZEDEVU_DECODE_RUN_H
#define ZEDEVU_DECODE_RUN_H

#define RUN_WINDOW_SIZE 26624
#define RUN_WRITE_LIMIT 26367

// DecodeTables
#define RUN_LITLEN_LEN 0
#define RUN_LITLEN_TABLE 510
#define RUN_SMALL_LEN 8702
#define RUN_SMALL_TABLE 8722
#define RUN_TREE_LEFT 9234
#define RUN_TREE_RIGHT 11272
#define RUN_CODES_LEFT 13310

// BitInput: bits, little-endian (the low word first), and the counts.
#define RUN_IN_BITS_LOW 0
#define RUN_IN_BITS_HIGH 4
#define RUN_IN_AVAIL 8
#define RUN_IN_NEXT 12
#define RUN_IN_END 16
#define RUN_IN_FETCHED 20

#ifdef __cplusplus
#include "decode/decode.h"

// From the bit input in and the write position *write (an offset into
// window), with room bytes left before the produced count's limit: decodes
// whole symbols, each exactly as next_char and next_position would, while
// the write position is below FAST_COPY_LIMIT and below the room's end and
// while each refill finds its four bytes in the chunk (input is the input
// buffer). A block header, a position code longer than its table's bits
// and a length code whose walk fails (damaged data) it leaves to the
// caller. It stops before a symbol (result 0), or after a
// match's length code with the length as its result; in and *write are
// then as the plain loop's own steps would leave them there.
extern "C" __attribute__((regparm(0))) uint16_t dos_decode_run(BitInput *in, uint32_t *write, uint32_t room,
                                                             DecodeTables *tables, uint8_t *window,
                                                             const uint8_t *input);
#endif

#endif
