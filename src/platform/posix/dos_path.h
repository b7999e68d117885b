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

// Whether two stats are of one object: the same device and inode.
bool same_object(const struct stat *a, const struct stat *b);

// Whether two stamps of a stat are the same instant, to the nanosecond.
inline bool same_instant(const struct timespec &a, const struct timespec &b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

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

// How an entry is opened: ENTRY_NAME_UNSEEN takes the last name as
// spelled and does not look at it at all (exists stays false), for a
// create that fails on whatever is there; ENTRY_TO_CHANGE is for a step
// that puts a name in its directory or changes what it finds there: every
// directory below the root is then checked to be still at its name.
// Without it a question may go through directories that a walk found
// there a moment ago (and since the last run of another program or read
// of the console), as the answer would be as stale a moment later anyway.
// ENTRY_RECENT_NAMES takes the names of the entry's directory as they were
// confirmed a moment ago (ENTRY_TO_CHANGE does too): for a look whose
// answer is acted on only where it is the run's own file, through its own
// descriptor, and otherwise looked at again.
enum { ENTRY_NAME_UNSEEN = 1, ENTRY_TO_CHANGE = 2, ENTRY_RECENT_NAMES = 4 };

// False when the directory of the entry cannot be reached (a component
// missing, not a directory, a symlink below the root, a name too long).
bool open_host_entry(const char *dos_path, HostEntry *entry, unsigned how = 0);
void close_host_entry(HostEntry *entry);
// The device and inode of the entry's directory (known below the root
// since it was reached); false when they cannot be read.
bool directory_identity(const HostEntry *entry, struct stat *identity);
// Whether two open entries lie in the same directory.
bool same_directory(const HostEntry *a, const HostEntry *b);

// Whether what was read of a directory from the moment before (the
// coarse real-time clock) on, with info taken then, shows every change
// made since: its last change lies clear of the file system's tick.
bool reading_settled(const struct stat *directory, const struct timespec &before);

// The run has just changed the open directory itself: made the name made,
// removed the name gone (either may be null). The names kept for the
// directory follow, when they were confirmed a moment before. made_file,
// when given, is the file the run made under that name as it knows it
// (its own fstat): lookups of the name take it for what is there as long
// as the directory stays as it is now, until forget_own_entry.
void note_own_change(int directory, const char *gone, const char *made, const struct stat *made_file = 0);
void forget_own_entry(void);
// The run has just given the open directory its attributes: stored, the
// DOS bits it keeps now, when known.
void note_own_attributes(int directory, int stored, bool known);
// The run has just made the directory name in the open directory parent:
// it has no names yet, and needs no reading for that.
void note_own_directory(int parent, const char *name);
// A name that the names kept for the directory did not show after all: they
// are read afresh at the next look.
void forget_names(int directory);

// Whether none of names is spelled so in the open directory, from the
// names kept for it while they are current (read afresh otherwise). Names
// made by others within the tick of a reading, or in the moment since the
// names were last confirmed, may go unseen: for names whose absence costs
// nothing but a try of the next one. known: the directory's device and
// inode, when known, which lets names confirmed a moment ago answer.
bool names_lack(int directory, const struct stat *known, const char *const *names, size_t count);

// The DOS bits stored for a directory (-1 for none), kept with its names
// while its stamp stays as it was when they were read: false when not
// known for the directory as it is now (its stat just taken).
bool kept_directory_attributes(const struct stat *directory, int *stored);
void keep_directory_attributes(const struct stat *directory, int stored);

// Another program ran or the console was read: what others may have
// changed meanwhile is looked at again, directories held below the root
// included.
void expect_changes_by_others(void);

// The attributes of the output root's own parts (its directories from the
// top and the root without its last separator), kept while the root is
// held: they are the user's choice and are asked for with every member.
// False when path is not such a part or is not known yet.
bool known_root_part(const char *dos_path, unsigned *attributes);
void keep_root_part(const char *dos_path, unsigned attributes);
// The run changed something outside the root: the parts are looked up again.
void forget_root_parts(void);

#endif
