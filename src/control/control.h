// Run control: start-up, the run driver and the command line, the top of
// the module's layers. The layers below have headers of their own
// (run_state.h, report.h, console.h and those of the other folders); this
// one also brings in the three of run control.
#ifndef ZEDEVU_CONTROL_H
#define ZEDEVU_CONTROL_H

#include "base/run_state.h"
#include "report/console.h"
#include "report/report.h"

// The module's entry: argv[0] is the program path as the start-up code gives it.
int zedevu_main(int argc, char **argv);

void run_archive(void);
// The envelope at the position the main header gave, checked before any
// member: 0 when it is intact (said so, and its text in signature), else
// the number of failed checks.
int verify_envelope(char *signature);
void find_own_path(char *dest, const char *first_argument);
void exit_cleanup(void);
// Every global record of the module zeroed, the file specs freed:
// the state of process start, for tests and fuzz targets.
void reset_module_state(void);

// Command line.
void classify_argument(const char *argument);
void parse_switch_argument(const char *argument);
const char *apply_comment_switches(const char *comment);
void print_usage(void);
// A target directory written the host's way ("out/sub/" natively) in the
// DOS spelling every later step expects ("out\\sub\\").
void host_separators_to_dos(char *path);

#endif
