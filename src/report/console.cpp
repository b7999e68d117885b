// Run control: the console dialogue (Ano/Ne/Konec questions, line input with
// the raw-mode guard) and output of comments and names that cannot steer
// the terminal.
#include <stdlib.h>
#include <string.h>

#include "base/run_state.h"
#include "platform/platform.h"
#include "report/console.h"
#include "report/report.h"

static const char *const ANSWER_WORDS[] = {"NE", "ANO", "KONEC"};

// A Ctrl-Z ends standard input as a DOS text stream ends there.
enum { END_OF_TEXT = 0x1A };

static bool is_prefix_of(const char *answer, const char *word) {
    size_t length = strlen(answer);
    return length <= strlen(word) && strncmp(answer, word, length) == 0;
}

int ask_yes_no(void) {
    char answer[ANSWER_BUFFER_SIZE];
    for (;;) {
        read_console_line(answer, ANSWER_BUFFER_SIZE);
        // End of input while a question waits: every further read would be
        // empty and the question would repeat for ever, so the run ends as
        // if the user had answered Konec.
        if (run.state.line_missing) dos_exit(1);
        char *rest = answer;
        while (*rest == ' ') rest++;
        if (*rest) {
            to_upper_text(rest);
            if (is_prefix_of(rest, ANSWER_WORDS[0])) return 0;
            if (is_prefix_of(rest, ANSWER_WORDS[1])) return 1;
            if (is_prefix_of(rest, ANSWER_WORDS[2])) dos_exit(1);
        }
        printf("Ano, Ne, nebo Konec? ");
    }
}

static void refuse_raw_console(void) {
    unsigned info;
    if (dos_stdin_device_info(&info) != 0) info = 0xFFFF;
    if ((info & DEVICE_INFO_CHARACTER) && (info & DEVICE_INFO_RAW))
        fatal_error("Nemohu akceptovat vstup dat v rezimu RAW.  Zkuste prepinac /y.");
}

int read_console_line(char *buffer, int capacity) {
    refuse_raw_console();
    fflush(stdout);
    int stored = 0;
    bool read_any = false;
    while (!run.state.input_ended) {
        int c = dos_read_console_char();
        if (c == EOF || c == END_OF_TEXT) {
            run.state.input_ended = true;
            break;
        }
        // A DOS text stream drops every carriage return, so one counts
        // neither as a character nor as the start of a line.
        if (c == '\r') continue;
        read_any = true;
        if (c == '\n') break;
        if (stored < capacity - 1) buffer[stored++] = (char)c;
    }
    run.state.line_missing = !read_any;
    buffer[stored] = 0;
    return stored;
}

void trim_blanks(char *text) {
    int last = -1;
    for (int i = 0; text[i]; i++)
        if (text[i] != ' ' && text[i] != '\t') last = i;
    if (last < 0) {
        text[0] = 0;
        return;
    }
    int first = 0;
    while (text[first] == ' ' || text[first] == '\t') first++;
    int length = last - first + 1;
    memmove(text, text + first, (size_t)length);
    text[length] = 0;
}

char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c; }

void to_upper_text(char *text) {
    for (; *text; text++) *text = upper_ascii(*text);
}

// Text from the archive shows every control character as '?', so that it
// cannot move the cursor, change colours or the window title (ANSI.SYS on
// DOS acts on the same ESC sequences); a comment keeps its tabs and line
// breaks, a name none, since one would fake rows of a listing.
int shown_char(unsigned char c, bool line_breaks) {
    bool shown = c >= 0x20 || (line_breaks && (c == 0x09 || c == 0x0A || c == 0x0D));
    return shown ? c : '?';
}

void print_comment(const char *text) {
    for (const unsigned char *p = (const unsigned char *)text; *p; p++) putc(shown_char(*p, true), stdout);
}

void print_name(const char *name, int width) {
    bool raw = switch_on('A');
    int length = 0;
    for (const unsigned char *p = (const unsigned char *)name; *p; p++, length++)
        putc(raw ? *p : shown_char(*p, false), stdout);
    for (; length < width; length++) putc(' ', stdout);
}
