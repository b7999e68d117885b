// Whether a member file is the program that dos_run_program starts: by what
// both paths lead to on disk, not by how they are spelled.
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/code_page.h"
#include "platform/posix/dos_path.h"

enum { SYMLINK_HOPS = 40 };  // as many as the kernel follows

// The directory and last name that a host path comes to once the symlinks
// at its end are followed, as exec follows them (a link that leads
// nowhere yet still names the place a file would take).
static bool final_place(const char *host, struct stat *directory, char *name) {
    char path[PATH_MAX];
    if (strlen(host) >= sizeof path) return false;
    strcpy(path, host);
    for (int hop = 0; hop < SYMLINK_HOPS; hop++) {
        char link[PATH_MAX];
        ssize_t length = readlink(path, link, sizeof link - 1);
        if (length < 0) break;
        link[length] = 0;
        char *slash = strrchr(path, '/');
        size_t kept = link[0] == '/' || !slash ? 0 : (size_t)(slash + 1 - path);
        if (kept + (size_t)length >= sizeof path) return false;
        memcpy(path + kept, link, (size_t)length + 1);
    }
    char *slash = strrchr(path, '/');
    const char *last = slash ? slash + 1 : path;
    if (strlen(last) > NAME_MAX) return false;
    strcpy(name, last);
    if (slash == path) return stat("/", directory) == 0;
    if (slash) *slash = 0;
    return stat(slash ? path : ".", directory) == 0;
}

// Where the program is: the file that its path leads to (when there is
// one) and the directory and name a file of its own would take.
struct ProgramPlace {
    bool exists;
    struct stat file;
    bool placed;
    struct stat directory;
    char name[NAME_MAX + 1];
};

static bool find_program(const char *program, ProgramPlace *place) {
    char host[PATH_MAX];
    if (!map_dos_path(program, host, sizeof host)) return false;
    place->exists = stat(host, &place->file) == 0;
    place->placed = final_place(host, &place->directory, place->name);
    return true;
}

// A program named in the current directory is found once while that
// directory stays as it was, settled past its last change, and has no
// symlink of the name: it is asked about before every member is written.
static struct {
    char program[NAME_MAX + 1];  // "" while nothing is kept
    struct stat stamp;           // of the current directory
    ProgramPlace place;
} kept_program = {"", {}, {}};

static bool same_stamp(const struct stat *a, const struct stat *b) {
    return same_object(a, b) && same_instant(a->st_mtim, b->st_mtim) && same_instant(a->st_ctim, b->st_ctim) &&
           a->st_size == b->st_size;
}

static bool locate_program(const char *program, ProgramPlace *place) {
    struct timespec before;
    clock_gettime(CLOCK_REALTIME_COARSE, &before);
    struct stat now;
    bool plain_name = strlen(program) < sizeof kept_program.program && !strpbrk(program, "\\/:") &&
                      stat(".", &now) == 0;
    if (plain_name && strcmp(kept_program.program, program) == 0 && same_stamp(&now, &kept_program.stamp)) {
        *place = kept_program.place;
        return true;
    }
    kept_program.program[0] = 0;
    if (!find_program(program, place)) return false;
    struct stat link;
    if (plain_name && reading_settled(&now, before) && place->placed && same_object(&place->directory, &now) &&
        (lstat(place->name, &link) != 0 || S_ISREG(link.st_mode))) {
        strcpy(kept_program.program, program);
        kept_program.stamp = now;
        kept_program.place = *place;
    }
    return true;
}

int dos_writes_program(const char *path, const char *program) {
    ProgramPlace place;
    if (!locate_program(program, &place)) return 0;
    // Without a program there, only the place the member takes matters:
    // its directory and its name, compared without regard to case, need no
    // look at what has the name.
    HostEntry target;
    if (!open_host_entry(path, &target, place.exists ? 0 : ENTRY_NAME_UNSEEN)) return 0;
    struct stat target_directory;
    bool same = (target.exists && place.exists && same_object(&place.file, &target.info)) ||
                (place.placed && directory_identity(&target, &target_directory) &&
                 same_object(&place.directory, &target_directory) &&
                 same_name_ignoring_case(place.name, target.name));
    close_host_entry(&target);
    return same;
}
