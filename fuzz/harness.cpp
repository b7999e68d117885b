// The fuzz harness: exits become returns, waits vanish, state is reset.
#include "harness.h"

#include <dirent.h>
#include <ftw.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/crc32.h"
#include "control/control.h"
#include "output/run_engine.h"
#include "platform/platform.h"

static jmp_buf exit_point;
static int exit_code;

// The platform's end of the process: back to fuzz_call. The module's exit
// clean-up is not registered; fuzz_reset runs it.
void dos_exit(int code) {
    exit_code = code;
    longjmp(exit_point, 1);
}

int dos_at_exit(void (*)(void)) { return 0; }
// The platform's waits: nothing to wait for.
void dos_pause_seconds(unsigned) {}
void dos_run_program(const char *, const char *) {}

int fuzz_call(void (*body)(void *), void *context) {
    if (setjmp(exit_point)) return exit_code;
    body(context);
    return -1;
}

void fuzz_reset(void) {
    exit_cleanup();
    if (run_engine.archive.file) fclose(run_engine.archive.file);
    reset_module_state();
    run.options.password = "";
    run.state.program_name = "FUZZ.EXE";
}

void fuzz_setup(void) {
    static bool done = false;
    if (done) return;
    done = true;
    char pattern[] = "/tmp/zedevu-fuzz-XXXXXX";
    if (!mkdtemp(pattern) || chdir(pattern) != 0) abort();
    if (!freopen("/dev/null", "r", stdin) || !freopen("/dev/null", "w", stdout)) abort();
    crc_make_table();
}

void fuzz_write_file(const char *path, const uint8_t *data, size_t size) {
    FILE *file = fopen(path, "wb");
    if (!file) abort();
    if (size) fwrite(data, 1, size, file);
    fclose(file);
}

static const char *kept_name;

static int remove_entry(const char *path, const struct stat *, int, struct FTW *at) {
    if (at->level == 0) return 0;
    if (at->level == 1 && strcmp(path + at->base, kept_name) == 0) return 0;
    chmod(path, 0700);
    remove(path);
    return 0;
}

void fuzz_clean_directory(const char *keep) {
    kept_name = keep;
    nftw(".", remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}
