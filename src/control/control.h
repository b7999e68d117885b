// Run control: start-up, the run driver, the command line and the console.
#ifndef ZEDEVU_CONTROL_H
#define ZEDEVU_CONTROL_H

#include "control/run_state.h"

// The module's entry: argv[0] is the program path as the start-up code gives it.
int zedevu_main(int argc, char **argv);

void run_archive(void);
[[noreturn]] void fatal_error(const char *format, ...);
void poll_break(void);
void find_own_path(char *dest, const char *first_argument);
void on_break(int signal_number);
void exit_cleanup(void);
void print_banner(void);

// Command line.
void classify_argument(const char *argument);
void parse_switch_argument(const char *argument);
const char *apply_comment_switches(const char *comment);
void print_usage(void);
void keep_inside(char *path);
// A target directory written the host's way ("out/sub/" natively) in the
// DOS spelling every later step expects ("out\\sub\\").
void host_separators_to_dos(char *path);

// Console dialogue.
enum { ANSWER_BUFFER_SIZE = 40 };
int ask_yes_no(void);
int read_console_line(char *buffer, int capacity);
void trim_blanks(char *text);
void to_upper_text(char *text);
void print_comment(const char *text);
// A member name or a path made from one, as printf's "%-*s" would print it
// (blanks up to width), with control characters shown as '?' unless -a.
void print_name(const char *name, int width);

#endif
