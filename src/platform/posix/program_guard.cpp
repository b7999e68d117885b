// Whether a member file is the program that dos_run_program starts: by what
// both paths lead to on disk, not by how they are spelled.
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/code_page.h"
#include "platform/posix/dos_path.h"

enum { SYMLINK_HOPS = 40 };  // as many as the kernel follows

static bool same_object(const struct stat *a, const struct stat *b) {
    return a->st_dev == b->st_dev && a->st_ino == b->st_ino;
}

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

int dos_writes_program(const char *path, const char *program) {
    char host[PATH_MAX];
    if (!map_dos_path(program, host, sizeof host)) return 0;
    HostEntry target;
    if (!open_host_entry(path, &target)) return 0;
    struct stat program_info, program_directory, target_directory;
    char program_name[NAME_MAX + 1];
    bool same = (target.exists && stat(host, &program_info) == 0 && same_object(&program_info, &target.info)) ||
                (fstat(target.directory, &target_directory) == 0 &&
                 final_place(host, &program_directory, program_name) &&
                 same_object(&program_directory, &target_directory) &&
                 same_name_ignoring_case(program_name, target.name));
    close_host_entry(&target);
    return same;
}
