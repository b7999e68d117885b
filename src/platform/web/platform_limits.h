// The platform's limits in the browser (WebAssembly): memory is plentiful
// as natively, so decoding takes the fast loop, but there is no libdeflate:
// the CRC-32 is the engine's own table.
#ifndef ZEDEVU_PLATFORM_LIMITS_H
#define ZEDEVU_PLATFORM_LIMITS_H

#define PLATFORM_CRC_LIBRARY 0
// The DOS runtime's routines in assembly: their C forms.
#define PLATFORM_CRC_ROUTINE 0
#define PLATFORM_DIGEST_ROUTINE 0
#define PLATFORM_DECODE_ROUTINE 0

#define PLATFORM_FAST_DECODE 1

#endif
