// Reporting: the one way a run ends with a message, the banner that such a
// message and the run's opening share, and the break poll. Every layer
// above the run records may call these; they call only the platform.
#ifndef ZEDEVU_REPORT_H
#define ZEDEVU_REPORT_H

#include "base/engine_status.h"

// Prints the banner when it has not been shown, then a line feed, the
// message and a line feed, and ends the process with exit code 1.
[[noreturn]] void fatal_error(const char *format, ...);
// Ctrl-Break acted on: "BREAK!", exit code 1 and the exit clean-up. The
// break handler, and the end of a run that a break stopped.
[[noreturn]] void on_break(int signal_number);
void print_banner(void);
// A pending Ctrl-Break is acted on here, as DOS acts on one during
// INT 21h function 0Bh.
void poll_break(void);
// The same as an engine's poll: on DOS and natively the break is acted on
// here and never comes back as a status.
EngineStatus poll_break_status(void *context);

#endif
