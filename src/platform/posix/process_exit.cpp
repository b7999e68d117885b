// The POSIX platform: the end of the process, the C library's exit. A file
// of its own, which the fuzz build replaces with one that returns.
#include <stdlib.h>

#include "platform/platform.h"

void dos_exit(int code) { exit(code); }

int dos_at_exit(void (*handler)(void)) { return atexit(handler); }
