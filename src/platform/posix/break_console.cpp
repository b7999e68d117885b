// Break and console over POSIX: the break signals held until a point where
// DOS would deliver a break, console reads, standard input's device bits,
// pauses, and standard output sent away for a while.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/dos_path.h"
#include "platform/posix/code_page.h"

static volatile sig_atomic_t break_pending;
static void (*break_handler)(int);

static void record_break(int) { break_pending = 1; }

// The signals that end a run as Ctrl-Break does: the terminal's interrupt
// and quit keys, a hang-up and a request to terminate.
static const int BREAK_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

static void break_signal_set(sigset_t *set) {
    sigemptyset(set);
    for (int signal_number : BREAK_SIGNALS) sigaddset(set, signal_number);
}

void dos_set_break_handler(void (*handler)(int)) {
    break_handler = handler;
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = handler ? record_break : SIG_IGN;
    // While one is recorded the others wait, and no SA_RESTART: a console
    // read interrupted by a break returns, and the break is acted on there.
    break_signal_set(&action.sa_mask);
    for (int signal_number : BREAK_SIGNALS) sigaction(signal_number, &action, 0);
    if (!handler) break_pending = 0;
}

// A break is acted on only where DOS would deliver it. Standard output that
// can no longer be written (a closed pipe, a full disk) ends the run the
// same way at the same points: nobody sees its messages any more.
void dos_break_poll(void) {
    if (break_handler && (break_pending || ferror(stdout))) {
        break_pending = 0;
        break_handler(SIGINT);
    }
}

// Waits for input with the break signals blocked except inside ppoll, so
// that a break arriving just before the wait cannot be lost while the read
// blocks.
static int read_typed_char(void) {
    for (;;) {
        dos_break_poll();
        if (stdin->_IO_read_ptr < stdin->_IO_read_end) return getc(stdin);  // already buffered
        sigset_t interrupt, previous;
        break_signal_set(&interrupt);
        sigprocmask(SIG_BLOCK, &interrupt, &previous);
        int ready = 1;
        if (!break_pending) {
            struct pollfd input = {0, POLLIN, 0};
            ready = ppoll(&input, 1, 0, &previous);
        }
        sigprocmask(SIG_SETMASK, &previous, 0);
        if (ready > 0 && !break_pending) return getc(stdin);
    }
}

// While the run waits for an answer anything may change on disk.
int dos_read_console_char(void) {
    expect_changes_by_others();
    return console_char_in_page(read_typed_char);
}

int dos_stdin_device_info(unsigned *info) {
    struct stat status;
    if (fstat(0, &status) != 0) return -1;
    *info = 0;
    if (isatty(0)) {
        *info = DEVICE_INFO_CHARACTER;
        struct termios terminal;
        if (tcgetattr(0, &terminal) == 0 && !(terminal.c_lflag & ICANON)) *info |= DEVICE_INFO_RAW;
    }
    return 0;
}

static int saved_stdout = -1;

void dos_stdout_to_null(void) {
    fflush(stdout);
    int null_device = open("/dev/null", O_WRONLY);
    if (null_device < 0) return;
    saved_stdout = dup(1);
    dup2(null_device, 1);
    close(null_device);
}

void dos_stdout_restore(void) {
    if (saved_stdout < 0) return;
    fflush(stdout);
    dup2(saved_stdout, 1);
    close(saved_stdout);
    saved_stdout = -1;
}
