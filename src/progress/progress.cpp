// Progress indication: the percentage field that overwrites itself on the
// console, and the notices handed to the display program with -d.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "base/run_state.h"
#include "output/run_engine.h"
#include "platform/platform.h"
#include "progress/progress.h"
#include "report/console.h"
#include "report/report.h"

// "%ld %ld %ld" of three signed 32-bit numbers: 3 * 11 characters and 2 blanks.
enum { NUMBERS_TEXT_SIZE = 3 * 11 + 2 + 1 };

// One part of a DOS name, compared as DOS compares it: in any case, and
// cut to its limit as DOS cuts a longer part.
static bool same_name_part(const char *text, size_t length, const char *upper_part, size_t limit) {
    if (length > limit) length = limit;
    if (length != strlen(upper_part)) return false;
    for (size_t i = 0; i < length; i++) {
        if (upper_ascii(text[i]) != upper_part[i]) return false;
    }
    return true;
}

// The display program of the current directory, by DOS's rules: any case,
// any "." steps in front, and each part of the last name cut to 8.3. A
// path from a root is taken to name it when its last name does, as the
// module does not know the current directory: at worst notices wait.
bool names_display_program(const char *path) {
    const char *p = path;
    if (p[0] && p[1] == ':') p += 2;
    bool from_root = *p == '\\';
    const char *name = p;
    bool only_dots = true;
    for (const char *q = p; *q; q++) {
        if (*q != '\\') continue;
        for (const char *step = name; step < q; step++) only_dots = only_dots && *step == '.';
        name = q + 1;
    }
    if (!from_root && !only_dots) return false;
    const char *dot = strchr(name, '.');
    size_t base_length = dot ? (size_t)(dot - name) : strlen(name);
    const char *extension = dot ? dot + 1 : "";
    return same_name_part(name, base_length, "ZUV$DISP", 8) && same_name_part(extension, strlen(extension), "EXE", 3);
}

void note_output_target(const char *target_path) {
    // By spelling, and by what the path leads to, which no spelling hides.
    run.state.display_program_busy =
        target_path && (names_display_program(target_path) || dos_writes_program(target_path, DISPLAY_PROGRAM_NAME));
    if (run.state.display_program_busy && !dos_comment_may_run_programs()) run.state.display_program_barred = true;
}

static char *put_text(char *out, const char *text) {
    size_t length = strlen(text);
    memcpy(out, text, length);
    return out + length;
}

// Fills notice in command-tail form: the count byte, then
// " PATH NAME TOTAL DONE LEFT MODE", then a carriage return and a NUL.
// False when the text would be longer than a command tail can carry: such
// a notice is not sent at all, since a cut one would hand the display
// program a wrong path or name.
static bool format_notice(char *notice, const char *name, int32_t left, int32_t bytes_done) {
    char numbers[NUMBERS_TEXT_SIZE];
    sprintf(numbers, "%ld %ld %ld", (long)run.state.progress_total, (long)bytes_done, (long)left);
    size_t length = 1 + strlen(run.state.archive_path) + 1 + strlen(name) + 1 + strlen(numbers) + 2;
    if (length > COMMAND_TAIL_MAX) return false;
    char *out = notice + 1;
    *out++ = ' ';
    out = put_text(out, run.state.archive_path);
    *out++ = ' ';
    out = put_text(out, name);
    *out++ = ' ';
    out = put_text(out, numbers);
    *out++ = ' ';
    *out++ = run.state.run_mode;
    *out++ = '\r';
    *out = 0;
    notice[0] = (char)length;
    return true;
}

void send_notice(const char *name, int32_t left, int32_t bytes_done) {
    poll_break();
    // Its file is being written, or was written by this run where archive
    // code must not run: it must not run now.
    if (run.state.display_program_busy || run.state.display_program_barred) return;
    char notice[DISPLAY_NOTICE_SIZE];
    if (!format_notice(notice, name, left, bytes_done)) return;
    run_display_program(DISPLAY_PROGRAM_NAME, notice);
}

void show_progress(int32_t bytes_done) {
    if (switch_on('D')) {
        send_notice(run_engine.archive.member.name, run_engine.archive.compressed_left, bytes_done);
        return;
    }
    if (switch_on('I')) return;
    unsigned permille = (uint16_t)ratio_permille(bytes_done, run.state.progress_total);
    printf("%4d%%\b\b\b\b\b", (int)(permille / 10));
}

// The child's environment: the module's strings, the empty string that
// ends them, the word 1 and the program's name (the DOS 3 form), which the
// platform builds where it has room for it. DOS finds the end of the
// strings as two NULs in a row: with no strings at all a single NUL would
// let it read on into the word and the name, so the empty list is written
// as two.
void run_display_program(const char *program, char *notice) {
    unsigned strings_size = dos_environment_size();
    unsigned terminator = strings_size == 0 ? 2 : 1;
    unsigned size = strings_size + terminator + 2 + (unsigned)strlen(program) + 1;
    if (strings_size >= ENVIRONMENT_BLOCK_LIMIT || size >= ENVIRONMENT_BLOCK_LIMIT) return;
    fflush(stdout);
    dos_run_program(program, notice);
}
