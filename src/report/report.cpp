// Reporting: fatal errors, the banner and the break poll.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include "base/run_state.h"
#include "platform/platform.h"
#include "report/report.h"

static const char BANNER_FORMAT[] =
    "ZEDEVU 2.50a.cz - samorozbalovaci ZUV archiv. Napoveda: \"%s -?\".\n"
    "(c) autori projektu ZEDEVU, volne k pouziti i sireni.\n"
    "\n";

void print_banner(void) { printf(BANNER_FORMAT, run.state.program_name); }

void fatal_error(const char *format, ...) {
    // An error raised before the banner still names the program and the archive first; later ones
    // print only the message.
    if (!run.state.banner_shown) {
        print_banner();
        printf("Zpracovavam archiv: %s\n", run.state.archive_path);
    }
    va_list arguments;
    va_start(arguments, format);
    printf("\n");
    // The text is a printf format, so a literal percent sign in it must be doubled.
    vprintf(format, arguments);
    printf("\n");
    va_end(arguments);
    dos_exit(1);
}

void on_break(int) {
    dos_set_break_handler(0);
    printf("\nBREAK!\n");
    dos_exit(1);
}

void poll_break(void) { dos_break_poll(); }

// Ignores its context; ENGINE_OK is returned only when the poll comes back, so a caller never sees
// another status.
EngineStatus poll_break_status(void *) {
    poll_break();
    return ENGINE_OK;
}
