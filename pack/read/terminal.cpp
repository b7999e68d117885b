// Questions and a hidden line on the terminal of standard input.
#include "read/terminal.h"

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <termios.h>
#include <unistd.h>

namespace zuv {

namespace {

// The terminal's settings while the echo is off, for restore_terminal.
struct SavedTerminal {
    volatile sig_atomic_t saved;
    struct termios settings;
};
SavedTerminal saved_terminal = {0, {}};

bool read_line(std::string &line) {
    line.clear();
    for (;;) {
        char c;
        ssize_t got = read(STDIN_FILENO, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return !line.empty();
        if (c == '\n' || c == '\r') return true;
        line += c;
    }
}

}  // namespace

bool input_is_terminal() { return isatty(STDIN_FILENO) == 1; }

char ask_yes_no_all(const std::string &question) {
    for (;;) {
        fflush(stdout);
        fprintf(stderr, "%s [y]es, [n]o, [A]ll, [N]one: ", question.c_str());
        fflush(stderr);
        std::string answer;
        if (!read_line(answer)) {
            fputs("\n", stderr);
            return 'n';
        }
        if (answer == "y" || answer == "Y" || answer == "yes") return 'y';
        if (answer == "n" || answer == "no") return 'n';
        if (answer == "A" || answer == "all") return 'A';
        if (answer == "N" || answer == "none") return 'N';
    }
}

bool read_hidden_line(const std::string &prompt, std::string &line) {
    fflush(stdout);
    fputs(prompt.c_str(), stderr);
    fflush(stderr);
    struct termios settings;
    bool hidden = tcgetattr(STDIN_FILENO, &settings) == 0;
    if (hidden) {
        saved_terminal.settings = settings;
        saved_terminal.saved = 1;
        settings.c_lflag &= ~(tcflag_t)ECHO;
        tcsetattr(STDIN_FILENO, TCSANOW, &settings);
    }
    bool got = read_line(line);
    restore_terminal();
    fputs("\n", stderr);
    return got;
}

void restore_terminal() {
    if (!saved_terminal.saved) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal.settings);
    saved_terminal.saved = 0;
}

}  // namespace zuv
