// The platform in the browser: the one service the engine asks of it. The
// page reads only the file it is given, from memory.
#include "platform/platform.h"

// A file without an MZ image in front is read as a plain archive, as
// natively.
int dos_reads_plain_archives(void) { return 1; }
