// Where the native build follows Linux habits beside the DOS ones: the
// small predicates of the platform interface that the DOS build answers
// with "no".
#include "platform/platform.h"

#include "platform/posix/dos_path.h"

int dos_host_separator(char c) { return c == '/'; }

int dos_host_can_name(const char *path) { return host_can_name(path); }

int dos_reads_plain_archives(void) { return 1; }
