// SIGINT over INT 23h. DOS calls INT 23h when it sees Ctrl-C or Ctrl-Break
// during one of its services; the handler in dos_break.S only records it and
// returns, so DOS goes on with the service. The library then runs the
// SIGINT handler at its next safe point, between DOS calls; during a wait
// for console input the INT 23h handler runs it at once.
#include <signal.h>
#include <stdlib.h>

#include "platform/dos/runtime/internal.h"

static sighandler_t interrupt_handler = SIG_DFL;
static bool vector_installed;

sighandler_t signal(int signal_number, sighandler_t handler) {
    if (signal_number != SIGINT) return SIG_ERR;
    if (!vector_installed) {
        set_interrupt_vector(0x23, dos_break_interrupt);
        vector_installed = true;
    }
    sighandler_t previous = interrupt_handler;
    interrupt_handler = handler;
    return previous;
}

int raise(int signal_number) {
    if (signal_number != SIGINT) return -1;
    dos_break_pending = 1;
    deliver_pending_break();
    return 0;
}

// Called by the INT 23h handler during a wait for console input.
extern "C" void dos_break_now(void) {
    dos_break_at_once = 0;
    deliver_pending_break();
}

void deliver_pending_break(void) {
    if (!dos_break_pending) return;
    dos_break_pending = 0;
    sighandler_t handler = interrupt_handler;
    if (handler == SIG_IGN) return;
    if (handler == SIG_DFL) exit(1);
    handler(SIGINT);
}
