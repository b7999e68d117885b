// Sizes of the module's scratch buffers where the platform's memory decides
// them. Natively memory is plentiful: buffers are sized for speed.
#ifndef ZEDEVU_PLATFORM_LIMITS_H
#define ZEDEVU_PLATFORM_LIMITS_H

// Member bytes the decoder reads from the archive stream at a time.
enum { PLATFORM_READ_CHUNK = 512 };

// Bytes the CRC-32 takes per table round: eight, with seven more tables of
// 1 KiB each, so that the check of member data keeps up with the decoder.
#define PLATFORM_CRC_SLICES 8

// 1: decoding spends memory and code on speed. The decoding loop keeps its
// own copies of the literal/length and position tables, with each code's
// length beside its symbol (8.5 KB), moves matches a machine word at a
// time; the sink writes text in pieces.
enum { PLATFORM_FAST_DECODE = 1 };

#endif
