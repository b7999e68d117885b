// Process exit: atexit handlers in reverse order, then the streams, then
// DOS function 4Ch.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>

#include "platform/dos/runtime/internal.h"

enum { ATEXIT_MAX = 8 };
static void (*exit_handlers[ATEXIT_MAX])(void);
static int exit_handler_count;

int atexit(void (*handler)(void)) {
    if (exit_handler_count == ATEXIT_MAX) return -1;
    exit_handlers[exit_handler_count++] = handler;
    return 0;
}

void _Exit(int code) {
    for (;;) {
        DosRegisters r = {(uint16_t)(0x4C00 | (code & 0xFF)), 0, 0, 0, 0, 0};
        dos_call(&r);
    }
}

void exit(int code) {
    // A handler that exits again does not run the handlers before it twice.
    while (exit_handler_count > 0) exit_handlers[--exit_handler_count]();
    // The streams' last writes are DOS calls, after which a pending break
    // would be delivered, and its handler would call exit again from
    // inside this one. The process is ending anyway: breaks are ignored.
    signal(SIGINT, SIG_IGN);
    fflush(0);
    _Exit(code);
}

void abort(void) { _Exit(3); }
