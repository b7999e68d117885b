// Run control: the console dialogue (Ano/Ne/Konec questions, line input
// with the raw-mode guard) and output of comments and names that cannot
// steer the terminal. Beside reporting: it calls fatal_error and the
// platform, and is called from every layer that asks or names a member.
#ifndef ZEDEVU_CONSOLE_H
#define ZEDEVU_CONSOLE_H

#include "base/limits.h"

int ask_yes_no(void);
int read_console_line(char *buffer, int capacity);
void trim_blanks(char *text);
void to_upper_text(char *text);
// A letter a-z in upper case, any other character as it is.
char upper_ascii(char c);
void print_comment(const char *text);
// A member name, a path made from one or another one-line text of the
// archive (the envelope's signature), as printf's "%-*s" would print it
// (blanks up to width), with control characters shown as '?' unless -a.
void print_name(const char *name, int width);
// A byte of archive text as it may reach the terminal: a control character
// is '?', except tab, line feed and carriage return where line_breaks is set.
int shown_char(unsigned char c, bool line_breaks);

#endif
