// Where the platform's memory decides how the module trades memory and code
// for speed. Natively memory is plentiful: tables and paths are chosen for
// speed.
#ifndef ZEDEVU_PLATFORM_LIMITS_H
#define ZEDEVU_PLATFORM_LIMITS_H

// Bytes the CRC-32 takes per table round: eight, with seven more tables of
// 1 KiB each, so that the check of member data keeps up with the decoder.
#define PLATFORM_CRC_SLICES 8

// 1: decoding spends memory and code on speed. The decoding loop keeps its
// own copies of the literal/length and position tables, with each code's
// length beside its symbol (8.5 KB), moves matches a machine word at a
// time; the sink writes text in pieces.
enum { PLATFORM_FAST_DECODE = 1 };

#endif
