// The DOS build's limits for a native build (ZEDEVU_DOS_LIMITS): the same
// plain loops and small buffers as the stub, over the POSIX platform.
#include "../../dos/runtime/include/platform_limits.h"

// The DOS runtime's routines in assembly are 16-bit code: their C forms.
#undef PLATFORM_CRC_ROUTINE
#define PLATFORM_CRC_ROUTINE 0
#undef PLATFORM_DIGEST_ROUTINE
#define PLATFORM_DIGEST_ROUTINE 0
#undef PLATFORM_DECODE_ROUTINE
#define PLATFORM_DECODE_ROUTINE 0
