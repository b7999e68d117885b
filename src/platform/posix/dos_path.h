// The DOS personality of the POSIX platform: DOS paths mapped onto a Linux
// file system.
#ifndef ZEDEVU_DOS_PATH_H
#define ZEDEVU_DOS_PATH_H

#include <limits.h>
#include <stddef.h>
#include <sys/stat.h>

// Maps a DOS path to a host path: a drive prefix "X:" stands for the host
// directory named by the environment variable ZEDEVU_DRIVE_X, or for the
// host root "/" without it (so C:\TMP\ is /tmp/); '\' becomes '/'; each
// component of the path that exists is found without regard to case, and
// the rest keeps the spelling given. False when the result does not fit.
bool map_dos_path(const char *dos_path, char *host_path, size_t capacity);

// The directory below which member files go (a DOS path, kept by pointer);
// null for none.
void set_output_root(const char *dos_directory);

// The entry a DOS path names, reached through directory descriptors.
// Below the output root every component is opened relative to the one
// before it with O_NOFOLLOW, so no symlink there is followed, and the entry
// itself is looked at without following it (guarded). Any other path is the
// user's own choice and is resolved as the system resolves it.
struct HostEntry {
    int directory;            // the directory that holds the entry; -1 until reached
    char name[NAME_MAX + 1];  // the entry's spelling there: an existing one's own, found without regard to case
    bool guarded;
    bool exists;
    struct stat info;  // the entry itself when guarded, what it leads to otherwise
};

// False when the directory of the entry cannot be reached (a component
// missing, not a directory, a symlink below the root, a name too long).
// With exact_name the last name below the root is taken as spelled, with
// no look for it in another case.
bool open_host_entry(const char *dos_path, HostEntry *entry, bool exact_name = false);
void close_host_entry(HostEntry *entry);
// The run has just made name in the open directory: a name known to be
// absent there stays known to be absent.
void note_own_new_entry(int directory, const char *name);

#endif
