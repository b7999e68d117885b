// Where the platform's memory decides how the module trades memory and code
// for speed. Natively memory is plentiful: tables and paths are chosen for
// speed.
#ifndef ZEDEVU_PLATFORM_LIMITS_H
#define ZEDEVU_PLATFORM_LIMITS_H

// 1: the block CRC-32 is libdeflate's, far faster than any table.
#define PLATFORM_CRC_LIBRARY 1
#define PLATFORM_CRC_ROUTINE 0
#define PLATFORM_DIGEST_ROUTINE 0
#define PLATFORM_DECODE_ROUTINE 0

// 1: decoding spends memory and code on speed. The fast decoding loop
// reads the member's data from a large input buffer, resolves every code
// with one or two lookups in tables that carry all it needs, and copies
// matches a machine word at a time into a linear history larger than the
// window (about 300 KB in all); the sink writes text in pieces.
#define PLATFORM_FAST_DECODE 1

#endif
