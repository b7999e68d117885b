// The questions zuv asks when it reads archives: only where standard input
// is a terminal, on standard error, the answer a line of standard input.
#ifndef ZUV_TERMINAL_H
#define ZUV_TERMINAL_H

#include <string>

namespace zuv {

bool input_is_terminal();

// The answer to question: 'y' yes, 'n' no, 'A' yes to all, 'N' no to all;
// 'n' at the end of the input. Asked again until it is one of them.
char ask_yes_no_all(const std::string &question);

// A line typed without echo; false at the end of the input.
bool read_hidden_line(const std::string &prompt, std::string &line);

// For a signal handler: gives the terminal its echo back if it was turned
// off. Async-signal-safe.
void restore_terminal();

}  // namespace zuv

#endif
