// The DOS build's limits for a native build (ZEDEVU_DOS_LIMITS): the same
// plain loops and small buffers as the stub, over the POSIX platform.
#include "../../dos/runtime/include/platform_limits.h"
