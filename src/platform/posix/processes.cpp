// Processes over POSIX: the DOS version and program path a native run
// reports and the environment's size (the waits are in waits.cpp).
#include <string.h>

#include "platform/platform.h"

extern char **environ;

unsigned dos_version(void) { return 0x0500; }

int dos2_program_path(char *, unsigned) { return 0; }

int dos_comment_may_run_programs(void) { return 0; }

unsigned dos_environment_size(void) {
    unsigned size = 0;
    for (char **entry = environ; *entry && **entry; entry++) size += (unsigned)strlen(*entry) + 1;
    return size;
}
