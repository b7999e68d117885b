// The POSIX platform's waits: the pause and the display program run as a
// child and waited for. A file of its own, which the fuzz build replaces
// with one that returns at once.
#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/dos_path.h"

extern char **environ;

enum { HOST_PATH_CAPACITY = 4096 };

void dos_pause_seconds(unsigned seconds) {
    struct timespec rest = {(time_t)seconds, 0};
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) dos_break_poll();
    dos_break_poll();
}

// The program runs from the current directory with the notice split at
// blanks as its arguments and the environment's strings up to the first
// empty one.
void dos_run_program(const char *program, const char *tail) {
    char host[HOST_PATH_CAPACITY];
    if (!map_dos_path(program, host, HOST_PATH_CAPACITY)) return;
    char program_path[HOST_PATH_CAPACITY + 2];
    snprintf(program_path, sizeof program_path, "%s%s", strchr(host, '/') ? "" : "./", host);
    char text[256];
    unsigned count = (unsigned char)tail[0];
    memcpy(text, tail + 1, count);
    text[count] = 0;
    char *arguments[130];
    int argument_count = 0;
    arguments[argument_count++] = program_path;
    for (char *word = strtok(text, " "); word && argument_count < 129; word = strtok(0, " ")) arguments[argument_count++] = word;
    arguments[argument_count] = 0;
    char *environment[512];
    int environment_count = 0;
    for (char **entry = environ; *entry && **entry && environment_count < 511; entry++)
        environment[environment_count++] = *entry;
    environment[environment_count] = 0;
    // The extractor ignores SIGPIPE; the program gets the default back.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t child;
    int spawned = posix_spawn(&child, program_path, 0, &attributes, arguments, environment);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) return;
    int status;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    expect_changes_by_others();  // the program may have changed anything
    dos_break_poll();
}
