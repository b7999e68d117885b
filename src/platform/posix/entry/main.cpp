// The native entry: zedevu MODULE [ARGUMENT...], MODULE playing the part of
// the program's own file (the calling convention of binfmt_misc).
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "control/control.h"
#include "platform/posix/code_page.h"
#include "platform/posix/entry/native_options.h"

// Standard descriptors that are closed are opened on /dev/null before
// anything else is opened: otherwise the module file would become standard
// input and its bytes the answers to the questions, or a member file
// standard output.
static bool open_standard_descriptors(void) {
    for (int descriptor = 0; descriptor <= 2; descriptor++) {
        if (fcntl(descriptor, F_GETFD) >= 0 || errno != EBADF) continue;
        if (open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY) != descriptor) return false;
    }
    return true;
}

// Output that could not be written makes the run a failure, also when only
// its last bytes fail as they leave at the exit. Registered before the
// module's exit clean-up, this runs after it.
static void check_standard_output(void) {
    if (fflush(stdout) != 0 || ferror(stdout)) _exit(1);
}

int main(int argc, char **argv) {
    if (!open_standard_descriptors()) return 1;
    // A closed pipe is a failed write, seen where the module looks for a
    // break, and not a signal that ends the process before the clean-up.
    signal(SIGPIPE, SIG_IGN);
    atexit(check_standard_output);
    if (argc < 2) {
        fprintf(stderr, "usage: zedevu MODULE [ARGUMENT...]\n");
        return 1;
    }
    int answered = answer_native_option(argv[1]);
    if (answered >= 0) return answered;
    if (!start_code_page(argc - 1, argv + 1)) return 1;
    return zedevu_main(argc - 1, argv + 1);
}
