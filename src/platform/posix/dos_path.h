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

// Whether every component of a DOS path (behind a drive prefix) has a host
// spelling that stays one component of its directory (see host_spelling).
bool host_can_name(const char *dos_path);

// The directory below which member files go (a DOS path, copied); null for
// none. The root's directory, and the directories below it that recent
// paths went through, stay open from one call to the next until the root
// changes.
void set_output_root(const char *dos_directory);

// The entry a DOS path names, reached through directory descriptors.
// Below the output root every component is opened relative to the one
// before it with O_NOFOLLOW, so no symlink there is followed, and the entry
// itself is looked at without following it (guarded). Any other path is the
// user's own choice and is resolved as the system resolves it.
struct HostEntry {
    int directory;            // the directory that holds the entry; -1 until reached
    int held;                 // its place among the directories kept open, -1 when the entry owns it
    char name[NAME_MAX + 1];  // the entry's spelling there: an existing one's own, found without regard to case
    bool guarded;
    bool exists;
    struct stat info;  // the entry itself when guarded, what it leads to otherwise
};

// False when the directory of the entry cannot be reached (a component
// missing, not a directory, a symlink below the root, a name too long).
// With name_unseen the last name is taken as spelled and not looked at at
// all (exists stays false): for a create that fails on whatever is there.
bool open_host_entry(const char *dos_path, HostEntry *entry, bool name_unseen = false);
void close_host_entry(HostEntry *entry);
// Whether two open entries lie in the same directory.
bool same_directory(const HostEntry *a, const HostEntry *b);

// The run has just changed the open directory itself: made the name made,
// removed the name gone (either may be null). The names kept for the
// directory follow, when they were confirmed a moment before.
void note_own_change(int directory, const char *gone, const char *made);
// A name that the names kept for the directory did not show after all: they
// are read afresh at the next look.
void forget_names(int directory);

#endif
