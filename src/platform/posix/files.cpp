// Files over POSIX: DOS opens, creates, renames, deletes, attributes and
// stamps on the entries that dos_path.cpp finds, with nothing below the
// output root followed, opened or changed that this run did not make.
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/code_page.h"
#include "platform/posix/dos_path.h"
#include "platform/posix/host_time.h"


void dos_set_output_root(const char *directory) { set_output_root(directory); }

// The file this run created last: below the output root the only file that
// is opened for writing again, given attributes, moved or deleted, known by
// device and inode, so that a name swapped for another file (a hard link to
// someone else's, say) between two steps is left alone. The descriptor it
// was made with is kept beyond the stream that writes it: it stamps the
// file and gives it its attributes once it has its final name, so that it
// need not be opened by that name again.
// A temporary is unnamed until it is linked into place; a named one keeps
// a descriptor of its directory, so that it is found there to be discarded
// even when a path to it has been swapped meanwhile.
static struct {
    bool valid;
    dev_t device;
    ino_t inode;
    int kept;  // -1 once given up
    bool unnamed;
    int directory;  // -1 when none is kept
    struct stat directory_info;
    bool locked;
    int stored_attributes;  // the DOS bits it has in user.DOSATTRIB, -1 for none: it is new
    struct stat info;       // as it was made
} created_file = {false, 0, 0, -1, false, -1, {}, false, -1, {}};

static bool is_created_file(const struct stat *info) {
    return created_file.valid && info->st_dev == created_file.device && info->st_ino == created_file.inode;
}

// The kept descriptor when the entry is the created file itself.
static int kept_descriptor_of(const HostEntry *entry) {
    return entry->exists && S_ISREG(entry->info.st_mode) && is_created_file(&entry->info) ? created_file.kept : -1;
}

// What a guarded entry may be touched as: a directory, or a regular file
// that this run created. Other entries are only looked at.
static bool may_change(const HostEntry *entry) {
    if (!entry->exists) return false;
    if (S_ISDIR(entry->info.st_mode)) return true;
    return S_ISREG(entry->info.st_mode) && (!entry->guarded || is_created_file(&entry->info));
}

// Opens an entry as it was found: only a regular file or a directory (a FIFO
// or a device is never opened, so nothing blocks or reaches hardware),
// never through a symlink when guarded, and only while it is still the same
// object. for_stream: reads and writes follow, which must block as usual
// (a descriptor only looked at or changed through keeps O_NONBLOCK).
static int open_found(const HostEntry *entry, int flags, bool for_stream) {
    if (!entry->exists || !(S_ISREG(entry->info.st_mode) || S_ISDIR(entry->info.st_mode))) return -1;
    int nofollow = entry->guarded ? O_NOFOLLOW : 0;
    int descriptor = openat(entry->directory, entry->name, flags | nofollow | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) return -1;
    struct stat now;
    if (fstat(descriptor, &now) != 0 || !same_object(&now, &entry->info)) {
        close(descriptor);
        return -1;
    }
    // Reads and writes of a regular file never wait, whatever the flag says.
    if (for_stream && !S_ISREG(now.st_mode)) fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    return descriptor;
}

// The DOS bits of the length bytes of user.DOSATTRIB read into text, which
// has room for one more; -1 where nothing was read.
static int attributes_read(char *text, long length) {
    if (length <= 0) return -1;
    text[length] = 0;
    return dos_attribute_value(text);
}

// The DOS bits kept in user.DOSATTRIB, or -1 where there are none.
static int stored_attributes(int descriptor) {
    char text[32];
    return attributes_read(text, fgetxattr(descriptor, DOS_ATTRIBUTE_NAME, text, sizeof text - 1));
}

// The DOS bits of an entry read by its name, without opening it, where
// the kernel has getxattrat (Linux 6.13; its number is the one of the
// generic table, which x86-64 and arm64 share), and taken only while the
// name still leads to the entry as it was looked at, its status unchanged.
// NOT_READ_BY_NAME where that cannot be asked so, or the entry changed.
enum { NOT_READ_BY_NAME = -2 };
static int stored_attributes_by_name(const HostEntry *entry) {
#if defined(__x86_64__) || defined(__aarch64__)
    static bool unavailable;
    if (unavailable) return NOT_READ_BY_NAME;
    char text[32];
    struct {
        uint64_t value;
        uint32_t size, flags;
    } buffer = {(uint64_t)(uintptr_t)text, sizeof text - 1, 0};
    const long GETXATTRAT = 464;
    long length = syscall(GETXATTRAT, entry->directory, entry->name, AT_SYMLINK_NOFOLLOW, DOS_ATTRIBUTE_NAME, &buffer,
                          sizeof buffer);
    if (length < 0 && (errno == ENOSYS || errno == EPERM)) {  // an older kernel, or a filter that forbids it
        unavailable = true;
        return NOT_READ_BY_NAME;
    }
    struct stat now;
    if (fstatat(entry->directory, entry->name, &now, AT_SYMLINK_NOFOLLOW) != 0 || !same_object(&now, &entry->info) ||
        !same_instant(now.st_ctim, entry->info.st_ctim))
        return NOT_READ_BY_NAME;
    return attributes_read(text, length);
#else
    (void)entry;
    return NOT_READ_BY_NAME;
#endif
}

// The DOS bits last read from a file that is not the run's own, with the
// status change time they were read at: any change of the attribute moves
// that time, unless it falls in the same tick of the clock that stamps it
// as the reading, so only bits read clear of that tick are kept.
static struct {
    bool known;
    dev_t device;
    ino_t inode;
    struct timespec changed;
    int stored;
} last_read_file = {false, 0, 0, {0, 0}, -1};

static bool same_change(const struct stat *info) {
    return last_read_file.known && last_read_file.device == info->st_dev && last_read_file.inode == info->st_ino &&
           same_instant(last_read_file.changed, info->st_ctim);
}

static void keep_file_attributes(const struct stat *info, const struct timespec &before, int stored) {
    struct timespec tick;
    clock_getres(CLOCK_REALTIME_COARSE, &tick);
    long long margin = 2 * ((long long)tick.tv_sec * 1000000000LL + tick.tv_nsec);
    long long since = (long long)(before.tv_sec - info->st_ctim.tv_sec) * 1000000000LL + (before.tv_nsec - info->st_ctim.tv_nsec);
    last_read_file = {since > margin, info->st_dev, info->st_ino, info->st_ctim, stored};
}

// The DOS bits of an entry, read once: the created file's are the run's
// own, a directory's are kept with its names while its stamp stays, and
// a file's while it has the status change time they were read at.
static int entry_stored_attributes(const HostEntry *entry) {
    if (kept_descriptor_of(entry) >= 0) return created_file.stored_attributes;
    bool directory = S_ISDIR(entry->info.st_mode);
    int stored = -1;
    if (directory && kept_directory_attributes(&entry->info, &stored)) return stored;
    if (!directory && same_change(&entry->info)) return last_read_file.stored;
    struct timespec before;
    clock_gettime(CLOCK_REALTIME_COARSE, &before);
    stored = stored_attributes_by_name(entry);
    if (stored == NOT_READ_BY_NAME) {
        int descriptor = open_found(entry, O_RDONLY, false);
        if (descriptor < 0) return -1;
        stored = stored_attributes(descriptor);
        close(descriptor);
    }
    if (directory)
        keep_directory_attributes(&entry->info, stored);
    else
        keep_file_attributes(&entry->info, before, stored);
    return stored;
}

// A symlink, FIFO, socket or device below the root reports read-only and
// system: DOS could neither write nor replace it, and it is never opened.
static int entry_attributes(const HostEntry *entry, unsigned *attributes) {
    if (!entry->exists) return -1;
    mode_t mode = entry->info.st_mode;
    if (!S_ISREG(mode) && !S_ISDIR(mode)) {
        *attributes = DOS_ATTR_READ_ONLY | DOS_ATTR_SYSTEM;
        return 0;
    }
    *attributes = host_dos_attributes(entry_stored_attributes(entry), S_ISDIR(mode),
                                      (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0);
    return 0;
}

// ---- Streams over descriptors.
//
// A file written goes through glibc's fopencookie: binary, or in DOS text
// mode, where each line feed is stored as a carriage return and a line feed
// (glibc's "w" stores the bytes unchanged). The created file's kept
// descriptor serves an update stream the same way, with a position of its
// own, that leaves the descriptor open when it closes. Such streams have
// no fileno; descriptor_of finds theirs.
struct Channel {
    FILE *stream;
    int descriptor;
    bool owned;  // closed with the stream
    off_t position;
    Channel *next;
};

static Channel *channels;  // the open ones
static Channel *kept_channel;  // the one over the created file's kept descriptor (its writer first), while open

static int descriptor_of(FILE *file) {
    int descriptor = fileno(file);
    if (descriptor >= 0) return descriptor;
    for (Channel *channel = channels; channel; channel = channel->next)
        if (channel->stream == file) return channel->descriptor;
    return -1;
}

// All of length bytes at the channel's position; false on an error, which
// the writer reports as the stream's.
static bool put_all(Channel *channel, const char *bytes, size_t length) {
    for (size_t written = 0; written < length;) {
        ssize_t put = pwrite(channel->descriptor, bytes + written, length - written, channel->position);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        written += (size_t)put;
        channel->position += put;
    }
    return true;
}

// A writer reports a failure as nothing written: glibc's stream takes a
// negative count for a huge one and runs past the caller's bytes.
static ssize_t write_binary(void *cookie, const char *bytes, size_t size) {
    return put_all((Channel *)cookie, bytes, size) ? (ssize_t)size : 0;
}

// Up to TEXT_CHUNK bytes translated at a time, so that a block of the sink
// takes a write or two, not one per few hundred bytes; each line is copied
// whole up to its line feed, which becomes CR LF.
enum { TEXT_CHUNK = 32768 };
static ssize_t write_text(void *cookie, const char *bytes, size_t size) {
    static char translated[2 * TEXT_CHUNK];
    for (size_t taken = 0; taken < size;) {
        size_t end = size - taken < TEXT_CHUNK ? size : taken + TEXT_CHUNK;
        size_t length = 0;
        while (taken < end) {
            const char *line_feed = (const char *)memchr(bytes + taken, '\n', end - taken);
            size_t run = line_feed ? (size_t)(line_feed - (bytes + taken)) : end - taken;
            memcpy(translated + length, bytes + taken, run);
            length += run;
            taken += run;
            if (line_feed) {
                translated[length++] = '\r';
                translated[length++] = '\n';
                taken++;
            }
        }
        if (!put_all((Channel *)cookie, translated, length)) return 0;
    }
    return (ssize_t)size;
}

static ssize_t read_channel(void *cookie, char *buffer, size_t size) {
    Channel *channel = (Channel *)cookie;
    ssize_t got;
    do got = pread(channel->descriptor, buffer, size, channel->position);
    while (got < 0 && errno == EINTR);
    if (got > 0) channel->position += got;
    return got;
}

static int seek_channel(void *cookie, off64_t *offset, int whence) {
    Channel *channel = (Channel *)cookie;
    off_t base = channel->position;
    if (whence == SEEK_SET) base = 0;
    struct stat info;
    if (whence == SEEK_END) {
        if (fstat(channel->descriptor, &info) != 0) return -1;
        base = info.st_size;
    }
    if (base + *offset < 0) {
        errno = EINVAL;
        return -1;
    }
    channel->position = *offset = base + *offset;
    return 0;
}

static int close_channel(void *cookie) {
    Channel *channel = (Channel *)cookie;
    for (Channel **link = &channels; *link; link = &(*link)->next)
        if (*link == channel) {
            *link = channel->next;
            break;
        }
    if (channel == kept_channel) kept_channel = 0;
    int result = channel->owned ? close(channel->descriptor) : 0;
    free(channel);
    return result;
}

// A stream on an open descriptor, in the DOS sense of mode; owned: the
// stream closes it (and closes it at once when there is no stream).
static FILE *stream_of(int descriptor, const char *mode, bool owned = true) {
    if (descriptor < 0) return 0;
    bool text = strcmp(mode, "w") == 0, binary = strcmp(mode, "wb") == 0, update = strcmp(mode, "r+b") == 0;
    FILE *file = 0;
    if (text || binary || (update && !owned)) {
        Channel *channel = (Channel *)malloc(sizeof *channel);
        cookie_io_functions_t functions = {update ? read_channel : 0, text ? write_text : write_binary,
                                           text ? 0 : seek_channel, close_channel};
        file = channel ? fopencookie(channel, mode, functions) : 0;
        if (file) {
            *channel = {file, descriptor, owned, 0, channels};
            channels = channel;
        } else {
            free(channel);
        }
    } else {
        file = fdopen(descriptor, mode);
    }
    if (!file && owned) close(descriptor);
    return file;
}

// The created file's second descriptor goes with the last of its steps, or
// with the next file; a stream over it still open closes it itself.
static void give_up_kept_descriptor(void) {
    if (kept_channel) {
        kept_channel->owned = true;
        kept_channel = 0;
    } else if (created_file.kept >= 0) {
        close(created_file.kept);
    }
    created_file.kept = -1;
    if (created_file.directory >= 0) close(created_file.directory);
    created_file.directory = -1;
    forget_own_entry();
}

static FILE *open_entry_stream(const HostEntry *entry, const char *mode) {
    bool update = strchr(mode, '+') != 0;
    bool writes = update || strchr(mode, 'w');
    if (!entry->exists) {
        // Below the root a new file comes only from dos_create_new.
        if (!writes || update || entry->guarded) return 0;
        int descriptor = openat(entry->directory, entry->name, O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666);
        if (descriptor >= 0) note_own_change(entry->directory, 0, entry->name);
        forget_root_parts();
        return stream_of(descriptor, mode);
    }
    // DOS opens no directory as a file, and refuses to write a read-only
    // file, even to its administrator; reading needs no more than the mode.
    if (!S_ISREG(entry->info.st_mode)) return 0;
    unsigned attributes;
    if (writes && (entry_attributes(entry, &attributes) != 0 || (attributes & DOS_ATTR_READ_ONLY))) return 0;
    if (writes && !may_change(entry)) return 0;
    if (strcmp(mode, "r+b") == 0 && kept_descriptor_of(entry) >= 0 && !kept_channel) {
        FILE *file = stream_of(created_file.kept, mode, false);
        if (file) kept_channel = channels;
        return file;
    }
    int flags = update ? O_RDWR : writes ? O_WRONLY | O_TRUNC : O_RDONLY;
    return stream_of(open_found(entry, flags, true), mode);
}

FILE *dos_open(const char *path, const char *mode) {
    dos_break_poll();
    HostEntry entry;
    if (!open_host_entry(path, &entry)) return 0;
    FILE *file = open_entry_stream(&entry, mode);
    close_host_entry(&entry);
    return file;
}

// The file just made in the entry's directory becomes the created file,
// with its kept descriptor, and gets its stream; unnamed: an O_TMPFILE not
// linked anywhere yet, which needs only the directory's identity (a named
// one keeps the directory too, to be found there to be discarded); locked:
// held with the lock already.
static FILE *adopt_created(int descriptor, const HostEntry *entry, bool unnamed, bool locked, const char *mode) {
    struct stat info;
    if (fstat(descriptor, &info) != 0) {
        close(descriptor);
        return 0;
    }
    give_up_kept_descriptor();
    created_file.valid = true;
    created_file.device = info.st_dev;
    created_file.inode = info.st_ino;
    created_file.info = info;
    created_file.kept = descriptor;
    created_file.unnamed = unnamed;
    created_file.locked = locked;
    created_file.stored_attributes = -1;
    created_file.directory = unnamed ? -1 : fcntl(entry->directory, F_DUPFD_CLOEXEC, 0);
    if (!directory_identity(entry, &created_file.directory_info))
        memset(&created_file.directory_info, 0, sizeof(struct stat));
    FILE *file = stream_of(descriptor, mode, false);
    if (file) kept_channel = channels;
    return file;
}

static bool is_write_mode(const char *mode) { return strcmp(mode, "wb") == 0 || strcmp(mode, "w") == 0; }

// O_EXCL and O_NOFOLLOW: whatever has the name, a file or a planted
// symlink, stays as it is and the create fails. The name is the one the
// module spells (a temporary of its own); one in another case beside it
// does no harm, so the directory is not read for one, nor the name looked
// at before: the create itself tells. Opened for reading too, so that the
// descriptor kept for it also serves an update stream; the streams keep
// positions of their own.
static int create_named(int directory, const char *name) {
    int descriptor = openat(directory, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (descriptor >= 0) note_own_change(directory, 0, name);
    return descriptor;
}

FILE *dos_create_new(const char *path, const char *mode) {
    dos_break_poll();
    if (!is_write_mode(mode)) return 0;
    HostEntry entry;
    if (!open_host_entry(path, &entry, ENTRY_NAME_UNSEEN | ENTRY_TO_CHANGE)) return 0;
    int descriptor = create_named(entry.directory, entry.name);
    FILE *file = descriptor >= 0 ? adopt_created(descriptor, &entry, false, false, mode) : 0;
    close_host_entry(&entry);
    return file;
}

// ---- Temporaries.
//
// Every temporary is held with an exclusive flock from the moment it has a
// name until its run ends, so that a file of the module's form that nobody
// holds is a leftover of a run that was killed; such leftovers go before
// the next named temporary is made beside them. An unnamed file needs no
// name until it replaces a file already there, for the moment between its
// link and its rename.

// A temporary of the module's form that no run holds goes; one that a run
// holds, or anything but a regular file, stays.
static void remove_if_stale(int directory, const char *name) {
    int descriptor = openat(directory, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) return;
    struct stat opened, named;
    if (fstat(descriptor, &opened) == 0 && S_ISREG(opened.st_mode) && !is_created_file(&opened) &&
        flock(descriptor, LOCK_EX | LOCK_NB) == 0 && fstatat(directory, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        same_object(&opened, &named) && unlinkat(directory, name, 0) == 0)
        note_own_change(directory, name, 0);
    close(descriptor);
}

// Every name of the module's form in the directory but keep (a member's
// own); the directory's names, where they are kept, tell which are there.
static void remove_stale_temporaries(int directory, const struct stat *identity, const char *keep) {
    char names[TEMPORARY_TRIES][sizeof TEMPORARY_NAME];
    const char *spelled[TEMPORARY_TRIES];
    for (int i = 0; i < TEMPORARY_TRIES; i++) {
        memcpy(names[i], TEMPORARY_NAME, sizeof TEMPORARY_NAME);
        names[i][TEMPORARY_DIGIT] = (char)('0' + i);
        spelled[i] = names[i];
    }
    if (names_lack(directory, identity, spelled, TEMPORARY_TRIES)) return;
    for (int i = 0; i < TEMPORARY_TRIES; i++)
        if (!same_name_ignoring_case(names[i], keep)) remove_if_stale(directory, names[i]);
}

// An unnamed file is linked by its descriptor: AT_EMPTY_PATH where the
// process may, else through /proc/self/fd; without /proc an unprivileged
// run could not, and writes named temporaries instead. Asked once.
static bool may_link_unnamed(void) {
    static int may = -1;
    if (may < 0) may = geteuid() == 0 || access("/proc/self/fd", X_OK) == 0;
    return may != 0;
}

// The created file held with this run's lock from the moment it has a name.
static bool lock_created(void) {
    if (!created_file.locked && flock(created_file.kept, LOCK_EX) == 0) created_file.locked = true;
    return created_file.locked;
}

// A name of the module's temporary form, which other runs take for a
// leftover unless a run holds it with its lock.
static bool has_temporary_form(const char *name) {
    char form[] = TEMPORARY_NAME;
    form[TEMPORARY_DIGIT] = name[0] && strlen(name) > TEMPORARY_DIGIT ? name[TEMPORARY_DIGIT] : form[TEMPORARY_DIGIT];
    return form[TEMPORARY_DIGIT] >= '0' && form[TEMPORARY_DIGIT] <= '9' && same_name_ignoring_case(form, name);
}

// noted: the kept names follow the link at once (else the caller notes it
// with the step that follows).
static int link_created(int directory, const char *name, bool noted = true) {
    if (has_temporary_form(name) && !lock_created()) return -1;
    int result = linkat(created_file.kept, "", directory, name, AT_EMPTY_PATH);
    if (result != 0 && errno != EEXIST) {
        char by_descriptor[32];
        snprintf(by_descriptor, sizeof by_descriptor, "/proc/self/fd/%d", created_file.kept);
        result = linkat(AT_FDCWD, by_descriptor, directory, name, AT_SYMLINK_FOLLOW);
    }
    if (result == 0 && noted) note_own_change(directory, 0, name, &created_file.info);
    return result;
}

// A named one is held from the moment after it is made; one that another
// run took for a leftover in that moment is given up.
static int create_held(int directory, const char *name) {
    int descriptor = create_named(directory, name);
    if (descriptor < 0) return -1;
    struct stat opened, named;
    if (flock(descriptor, LOCK_EX) != 0 || fstat(descriptor, &opened) != 0 ||
        fstatat(directory, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !same_object(&opened, &named)) {
        close(descriptor);
        return -1;
    }
    return descriptor;
}

// An unnamed file in the directory of the temporary's path; it has no
// name to be seen by until it is linked, and is locked only then.
static FILE *create_unnamed(const char *temporary, const char *mode) {
    if (!may_link_unnamed()) return 0;
    HostEntry entry;
    if (!open_host_entry(temporary, &entry, ENTRY_NAME_UNSEEN)) return 0;
    int descriptor = openat(entry.directory, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    FILE *file = descriptor >= 0 ? adopt_created(descriptor, &entry, true, false, mode) : 0;
    close_host_entry(&entry);
    return file;
}

// A file system without unnamed files: a named temporary, held with the
// lock, after the leftovers beside the target that no run holds.
static FILE *create_named_temporary(const char *temporary, const char *target, const char *mode) {
    HostEntry entry, own;
    if (!open_host_entry(temporary, &entry, ENTRY_NAME_UNSEEN | ENTRY_TO_CHANGE)) return 0;
    FILE *file = 0;
    struct stat identity;
    if (open_host_entry(target, &own, ENTRY_NAME_UNSEEN)) {
        remove_stale_temporaries(entry.directory, directory_identity(&entry, &identity) ? &identity : 0, own.name);
        int descriptor = create_held(entry.directory, entry.name);
        if (descriptor >= 0) file = adopt_created(descriptor, &entry, false, true, mode);
        close_host_entry(&own);
    }
    close_host_entry(&entry);
    return file;
}

FILE *dos_create_temporary(const char *temporary, const char *target, const char *mode) {
    dos_break_poll();
    if (!is_write_mode(mode)) return 0;
    FILE *file = create_unnamed(temporary, mode);
    return file ? file : create_named_temporary(temporary, target, mode);
}

// Over a file already there: linked to a free name of the module's form
// first, held by this run's lock, and renamed over it from there; the kept
// names follow the pair as one change. identity: the directory's.
static int replace_with_created(int directory, const struct stat *identity, const char *name) {
    remove_stale_temporaries(directory, identity, name);
    char temporary[] = TEMPORARY_NAME;
    for (int i = 0; i < TEMPORARY_TRIES; i++) {
        temporary[TEMPORARY_DIGIT] = (char)('0' + i);
        if (same_name_ignoring_case(temporary, name)) continue;
        if (link_created(directory, temporary, false) != 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        if (renameat(directory, temporary, directory, name) == 0) {
            note_own_change(directory, temporary, name, &created_file.info);
            return 0;
        }
        if (unlinkat(directory, temporary, 0) == 0) note_own_change(directory, 0, 0);
        return -1;
    }
    return -1;
}

// The unnamed file is linked in the directory it was made in, and only
// there: a target whose path now leads elsewhere is not reached.
static int link_into_place(const char *target) {
    int result = -1;
    bool look_again = true;
    for (int attempt = 0; attempt < 2 && look_again; attempt++) {
        look_again = false;
        HostEntry entry;
        if (!open_host_entry(target, &entry, ENTRY_TO_CHANGE)) break;
        struct stat directory;
        bool here = directory_identity(&entry, &directory) && same_object(&directory, &created_file.directory_info);
        if (here && !entry.exists) {
            result = link_created(entry.directory, entry.name);
            if (result != 0 && errno == EEXIST) {  // something came to have the name meanwhile
                forget_names(entry.directory);
                look_again = true;
            }
        } else if (here && S_ISREG(entry.info.st_mode)) {
            result = replace_with_created(entry.directory, &directory, entry.name);
        }
        close_host_entry(&entry);
    }
    return result;
}

int dos_move_into_place(const char *temporary, const char *target) {
    if (!created_file.valid || !created_file.unnamed) return dos_rename(temporary, target);
    dos_break_poll();
    int result = link_into_place(target);
    if (result == 0) created_file.unnamed = false;
    return result;
}

// An unnamed file goes with its descriptors; a named one is removed from
// the directory it was made in, while its name is still this run's file.
void dos_discard_temporary(const char *temporary) {
    dos_break_poll();
    if (!created_file.valid) return;
    const char *name = temporary;
    for (const char *p = temporary; *p; p++)
        if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
    struct stat named;
    if (!created_file.unnamed && created_file.directory >= 0 &&
        fstatat(created_file.directory, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && is_created_file(&named) &&
        unlinkat(created_file.directory, name, 0) == 0)
        note_own_change(created_file.directory, name, 0);
    give_up_kept_descriptor();
    created_file.valid = false;
}

// renameat, or renameat2's no-replace where the target was found absent:
// what came to have that name meanwhile is not replaced unseen but looked
// at again (look_again).
static int move_entry(const HostEntry *source, const HostEntry *target, bool *look_again) {
    int result;
    if (target->exists) {
        result = renameat(source->directory, source->name, target->directory, target->name);
    } else {
        result = renameat2(source->directory, source->name, target->directory, target->name, RENAME_NOREPLACE);
        if (result != 0 && errno == EEXIST) {
            forget_names(target->directory);
            *look_again = true;
            return -1;
        }
        if (result != 0 && errno == EINVAL)  // a file system without the flag
            result = renameat(source->directory, source->name, target->directory, target->name);
    }
    if (result == 0) note_own_change(target->directory, source->name, target->name);
    return result;
}

// renameat within one directory: the new file replaces a regular file of
// the target's name, never a symlink, a special file or a directory, and
// the old file is never opened.
int dos_rename(const char *from, const char *to) {
    dos_break_poll();
    int result = -1;
    bool look_again = true;
    for (int attempt = 0; attempt < 2 && look_again; attempt++) {
        look_again = false;
        HostEntry source, target;
        if (!open_host_entry(from, &source, ENTRY_TO_CHANGE)) break;
        if (open_host_entry(to, &target, ENTRY_TO_CHANGE)) {
            bool replaceable = !target.exists || S_ISREG(target.info.st_mode);
            if (same_directory(&source, &target) && S_ISREG(source.info.st_mode) && may_change(&source) &&
                replaceable)
                result = move_entry(&source, &target, &look_again);
            close_host_entry(&target);
        }
        close_host_entry(&source);
    }
    return result;
}

int dos_delete(const char *path) {
    dos_break_poll();
    HostEntry entry;
    if (!open_host_entry(path, &entry, ENTRY_TO_CHANGE)) return -1;
    if (!entry.guarded) forget_root_parts();
    int result = -1;
    if (entry.exists && !S_ISDIR(entry.info.st_mode) && (!entry.guarded || may_change(&entry))) {
        if (kept_descriptor_of(&entry) >= 0) give_up_kept_descriptor();
        result = unlinkat(entry.directory, entry.name, 0);
        if (result == 0) note_own_change(entry.directory, entry.name, 0);
    }
    close_host_entry(&entry);
    return result;
}

int dos_make_directory(const char *path) {
    dos_break_poll();
    HostEntry entry;
    if (!open_host_entry(path, &entry, ENTRY_TO_CHANGE)) return -1;
    if (!entry.guarded) forget_root_parts();
    int result = entry.exists ? -1 : mkdirat(entry.directory, entry.name, 0777);
    if (result == 0) {
        note_own_change(entry.directory, 0, entry.name);
        note_own_directory(entry.directory, entry.name);
    }
    close_host_entry(&entry);
    return result;
}

int dos_get_attributes(const char *path, unsigned *attributes) {
    dos_break_poll();
    if (known_root_part(path, attributes)) return 0;
    HostEntry entry;
    if (!open_host_entry(path, &entry)) return -1;
    int result = entry_attributes(&entry, attributes);
    close_host_entry(&entry);
    if (result == 0) keep_root_part(path, *attributes);
    return result;
}

// Through the entry's own descriptor, so that the mode and the extended
// attribute go to the object that was checked. For the created file that
// is the descriptor kept for it, and this is its last step.
static int set_entry_attributes(const HostEntry *entry, unsigned attributes) {
    if (!may_change(entry)) return -1;
    bool directory = S_ISDIR(entry->info.st_mode);
    int kept = kept_descriptor_of(entry);
    int descriptor = kept >= 0 ? kept : open_found(entry, O_RDONLY | (directory ? O_DIRECTORY : 0), false);
    if (descriptor < 0) return -1;
    mode_t mode = entry->info.st_mode & 07777;
    // DOS still makes files inside a read-only directory; without the write
    // permission the host would not, so there the bit lives in the extended
    // attribute only.
    if ((attributes & DOS_ATTR_READ_ONLY) && !directory)
        mode &= ~(mode_t)(S_IWUSR | S_IWGRP | S_IWOTH);
    else
        mode |= S_IWUSR;
    // The attribute first: once the write bits are gone, only root may
    // still write a user attribute.
    char text[16];
    snprintf(text, sizeof text, "0x%x", attributes & 0xFF);
    bool stored = fsetxattr(descriptor, DOS_ATTRIBUTE_NAME, text, strlen(text), 0) == 0;  // not every file system keeps it
    if (stored && descriptor == kept) created_file.stored_attributes = (int)(attributes & 0xFF);
    int result = mode == (entry->info.st_mode & 07777) ? 0 : fchmod(descriptor, mode);
    if (directory) note_own_attributes(descriptor, stored ? (int)(attributes & 0xFF) : -1, stored);
    if (descriptor == kept)
        give_up_kept_descriptor();
    else
        close(descriptor);
    return result;
}

// The created file is changed through its own descriptor wherever its
// directory has gone; anything else only once its directories are
// checked to be still where the path leads.
int dos_set_attributes(const char *path, unsigned attributes) {
    dos_break_poll();
    HostEntry entry;
    if (!open_host_entry(path, &entry, ENTRY_RECENT_NAMES)) return -1;
    if (kept_descriptor_of(&entry) < 0) {
        close_host_entry(&entry);
        if (!open_host_entry(path, &entry, ENTRY_TO_CHANGE)) return -1;
    }
    if (!entry.guarded) forget_root_parts();
    int result = set_entry_attributes(&entry, attributes);
    close_host_entry(&entry);
    return result;
}

int dos_get_stamp(FILE *file, uint32_t *stamp) {
    dos_break_poll();
    struct stat info;
    if (fstat(descriptor_of(file), &info) != 0) return -1;
    if (!stamp_of_host_time(info.st_mtime, stamp)) *stamp = 0;
    return 0;
}

// The seconds of a local DOS stamp; members mostly share a few stamps,
// and mktime reads the zone's file each time, so the last one is kept
// with the zone it was made in.
static time_t seconds_of_stamp(uint32_t stamp) {
    static uint32_t last_stamp;
    static time_t last_seconds = (time_t)-1;
    static char last_zone[64];
    const char *zone = getenv("TZ");
    if (!zone) zone = "";
    if (last_seconds != (time_t)-1 && stamp == last_stamp && strcmp(zone, last_zone) == 0) return last_seconds;
    last_seconds = (time_t)-1;
    time_t seconds;
    if (!host_time_of_stamp(stamp, &seconds)) return (time_t)-1;
    if (strlen(zone) < sizeof last_zone) {
        last_stamp = stamp;
        last_seconds = seconds;
        strcpy(last_zone, zone);
    }
    return seconds;
}

int dos_set_stamp(FILE *file, uint32_t stamp) {
    dos_break_poll();
    time_t seconds = seconds_of_stamp(stamp);
    if (seconds == (time_t)-1) return -1;
    fflush(file);
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = seconds;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    return futimens(descriptor_of(file), times);
}

int dos_find_first(const char *path, unsigned mask, unsigned *found_attributes) {
    dos_break_poll();
    unsigned attributes;
    if (dos_get_attributes(path, &attributes) != 0) return -1;
    // Like DOS: hidden, system and directory entries only when the mask asks.
    unsigned special = attributes & (DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY);
    if (special & ~mask) return -1;
    *found_attributes = attributes;
    return 0;
}

// Device and inode of what was opened against those of the entry itself;
// a name that is not there is no file at all. The names confirmed a moment
// ago will do: the entry a name leads to is looked at afresh, and a file
// the module's name was given in another case in that moment would be
// replaced by a rename, which leaves the module's data as it is.
int dos_same_file(FILE *file, const char *path) {
    if (!file) return 0;
    HostEntry entry;
    if (!open_host_entry(path, &entry, ENTRY_RECENT_NAMES)) return 0;
    struct stat open_info;
    bool same = entry.exists && fstat(descriptor_of(file), &open_info) == 0 && same_object(&open_info, &entry.info);
    close_host_entry(&entry);
    return same;
}
