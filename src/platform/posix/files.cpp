// Files over POSIX: DOS opens, creates, renames, deletes, attributes and
// stamps on the entries that dos_path.cpp finds, with nothing below the
// output root followed, opened or changed that this run did not make.
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/dos_path.h"


void dos_set_output_root(const char *directory) { set_output_root(directory); }

// The file this run created last: below the output root the only file that
// is opened for writing again, given attributes, moved or deleted, known by
// device and inode, so that a name swapped for another file (a hard link to
// someone else's, say) between two steps is left alone.
static struct {
    bool valid;
    dev_t device;
    ino_t inode;
} created_file;

static bool same_object(const struct stat *a, const struct stat *b) {
    return a->st_dev == b->st_dev && a->st_ino == b->st_ino;
}

static bool is_created_file(const struct stat *info) {
    return created_file.valid && info->st_dev == created_file.device && info->st_ino == created_file.inode;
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
// object.
static int open_found(const HostEntry *entry, int flags) {
    if (!entry->exists || !(S_ISREG(entry->info.st_mode) || S_ISDIR(entry->info.st_mode))) return -1;
    int nofollow = entry->guarded ? O_NOFOLLOW : 0;
    int descriptor = openat(entry->directory, entry->name, flags | nofollow | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) return -1;
    struct stat now;
    if (fstat(descriptor, &now) != 0 || !same_object(&now, &entry->info)) {
        close(descriptor);
        return -1;
    }
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    return descriptor;
}

// The DOS bits kept in user.DOSATTRIB, or -1 where there are none.
static int stored_attributes(int descriptor) {
    char text[32];
    ssize_t length = fgetxattr(descriptor, DOS_ATTRIBUTE_NAME, text, sizeof text - 1);
    if (length <= 0) return -1;
    text[length] = 0;
    return dos_attribute_value(text);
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
    int stored = -1;
    int descriptor = open_found(entry, O_RDONLY);
    if (descriptor >= 0) {
        stored = stored_attributes(descriptor);
        close(descriptor);
    }
    *attributes = host_dos_attributes(stored, S_ISDIR(mode), (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0);
    return 0;
}

// DOS text mode: each line feed written is stored as a carriage return and
// a line feed. glibc's "w" stores the bytes unchanged, so a text stream
// writes through this translation to the file's descriptor, a few hundred
// bytes at a time.
static ssize_t write_text(void *cookie, const char *bytes, size_t size) {
    int descriptor = (int)(intptr_t)cookie;
    char translated[1024];
    size_t taken = 0;
    while (taken < size) {
        size_t length = 0;
        for (; taken < size && length + 2 <= sizeof translated; taken++) {
            if (bytes[taken] == '\n') translated[length++] = '\r';
            translated[length++] = bytes[taken];
        }
        for (size_t written = 0; written < length;) {
            ssize_t put = write(descriptor, translated + written, length - written);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return -1;  // the stream's error: the writer reports it
            written += (size_t)put;
        }
    }
    return (ssize_t)size;
}

static int close_text(void *cookie) { return close((int)(intptr_t)cookie); }

// A stream on an open descriptor, in the DOS sense of mode.
static FILE *stream_of(int descriptor, const char *mode) {
    if (descriptor < 0) return 0;
    FILE *file;
    if (strcmp(mode, "w") == 0) {
        cookie_io_functions_t functions = {0, write_text, 0, close_text};
        file = fopencookie((void *)(intptr_t)descriptor, "w", functions);
    } else {
        file = fdopen(descriptor, mode);
    }
    if (!file) close(descriptor);
    return file;
}

static FILE *open_entry_stream(const HostEntry *entry, const char *mode) {
    bool update = strchr(mode, '+') != 0;
    bool writes = update || strchr(mode, 'w');
    if (!entry->exists) {
        // Below the root a new file comes only from dos_create_new.
        if (!writes || update || entry->guarded) return 0;
        return stream_of(openat(entry->directory, entry->name, O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666),
                         mode);
    }
    unsigned attributes;
    // DOS opens no directory as a file, and refuses to write a read-only
    // file, even to its administrator.
    unsigned refused = DOS_ATTR_DIRECTORY | (writes ? DOS_ATTR_READ_ONLY : 0);
    if (entry_attributes(entry, &attributes) != 0 || (attributes & refused)) return 0;
    if (writes && !may_change(entry)) return 0;
    int flags = update ? O_RDWR : writes ? O_WRONLY | O_TRUNC : O_RDONLY;
    return stream_of(open_found(entry, flags), mode);
}

FILE *dos_open(const char *path, const char *mode) {
    dos_break_poll();
    HostEntry entry;
    if (!open_host_entry(path, &entry)) return 0;
    FILE *file = open_entry_stream(&entry, mode);
    close_host_entry(&entry);
    return file;
}

// O_EXCL and O_NOFOLLOW: whatever has the name, a file or a planted
// symlink, stays as it is and the create fails. The name is the one the
// module spells (a temporary of its own); one in another case beside it
// does no harm, so the directory is not read for one.
FILE *dos_create_new(const char *path, const char *mode) {
    dos_break_poll();
    HostEntry entry;
    if (!open_host_entry(path, &entry, true)) return 0;
    FILE *file = 0;
    if (!entry.exists && (strcmp(mode, "wb") == 0 || strcmp(mode, "w") == 0)) {
        int descriptor = openat(entry.directory, entry.name,
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
        struct stat info;
        if (descriptor >= 0 && fstat(descriptor, &info) == 0) {
            note_own_new_entry(entry.directory, entry.name);
            created_file.valid = true;
            created_file.device = info.st_dev;
            created_file.inode = info.st_ino;
            file = stream_of(descriptor, mode);
        } else if (descriptor >= 0) {
            close(descriptor);
        }
    }
    close_host_entry(&entry);
    return file;
}

// renameat within one directory: the new file replaces a regular file of
// the target's name, never a symlink, a special file or a directory, and
// the old file is never opened.
int dos_rename(const char *from, const char *to) {
    dos_break_poll();
    HostEntry source, target;
    int result = -1;
    if (open_host_entry(from, &source)) {
        if (open_host_entry(to, &target)) {
            struct stat source_directory, target_directory;
            bool one_directory = fstat(source.directory, &source_directory) == 0 &&
                                 fstat(target.directory, &target_directory) == 0 &&
                                 same_object(&source_directory, &target_directory);
            bool replaceable = !target.exists || S_ISREG(target.info.st_mode);
            if (one_directory && S_ISREG(source.info.st_mode) && may_change(&source) && replaceable)
                result = renameat(source.directory, source.name, target.directory, target.name);
            close_host_entry(&target);
        }
        close_host_entry(&source);
    }
    return result;
}

int dos_delete(const char *path) {
    dos_break_poll();
    HostEntry entry;
    if (!open_host_entry(path, &entry)) return -1;
    int result = -1;
    if (entry.exists && !S_ISDIR(entry.info.st_mode) && (!entry.guarded || may_change(&entry)))
        result = unlinkat(entry.directory, entry.name, 0);
    close_host_entry(&entry);
    return result;
}

int dos_make_directory(const char *path) {
    dos_break_poll();
    HostEntry entry;
    if (!open_host_entry(path, &entry)) return -1;
    int result = entry.exists ? -1 : mkdirat(entry.directory, entry.name, 0777);
    close_host_entry(&entry);
    return result;
}

int dos_get_attributes(const char *path, unsigned *attributes) {
    dos_break_poll();
    HostEntry entry;
    if (!open_host_entry(path, &entry)) return -1;
    int result = entry_attributes(&entry, attributes);
    close_host_entry(&entry);
    return result;
}

// Through the entry's own descriptor, so that the mode and the extended
// attribute go to the object that was checked.
static int set_entry_attributes(const HostEntry *entry, unsigned attributes) {
    if (!may_change(entry)) return -1;
    bool directory = S_ISDIR(entry->info.st_mode);
    int descriptor = open_found(entry, O_RDONLY | (directory ? O_DIRECTORY : 0));
    if (descriptor < 0) return -1;
    mode_t mode = entry->info.st_mode & 07777;
    // DOS still makes files inside a read-only directory; without the write
    // permission the host would not, so there the bit lives in the extended
    // attribute only.
    if ((attributes & DOS_ATTR_READ_ONLY) && !directory)
        mode &= ~(mode_t)(S_IWUSR | S_IWGRP | S_IWOTH);
    else
        mode |= S_IWUSR;
    int result = fchmod(descriptor, mode);
    if (result == 0) {
        char text[16];
        snprintf(text, sizeof text, "0x%x", attributes & 0xFF);
        fsetxattr(descriptor, DOS_ATTRIBUTE_NAME, text, strlen(text), 0);  // not every file system keeps it
    }
    close(descriptor);
    return result;
}

int dos_set_attributes(const char *path, unsigned attributes) {
    dos_break_poll();
    HostEntry entry;
    if (!open_host_entry(path, &entry)) return -1;
    int result = set_entry_attributes(&entry, attributes);
    close_host_entry(&entry);
    return result;
}

static uint32_t stamp_of_time(time_t seconds) {
    struct tm local;
    if (!localtime_r(&seconds, &local)) return 0;
    DosTime time = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
    return dos_stamp_of(&time);
}

int dos_get_stamp(FILE *file, uint32_t *stamp) {
    dos_break_poll();
    struct stat info;
    if (fstat(fileno(file), &info) != 0) return -1;
    *stamp = stamp_of_time(info.st_mtime);
    return 0;
}

int dos_set_stamp(FILE *file, uint32_t stamp) {
    dos_break_poll();
    DosTime time;
    dos_time_of(stamp, &time);
    struct tm local;
    memset(&local, 0, sizeof local);
    local.tm_year = time.year - 1900;
    local.tm_mon = time.month - 1;
    local.tm_mday = time.day;
    local.tm_hour = time.hour;
    local.tm_min = time.minute;
    local.tm_sec = time.second;
    local.tm_isdst = -1;
    time_t seconds = mktime(&local);
    if (seconds == (time_t)-1) return -1;
    fflush(file);
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = seconds;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    return futimens(fileno(file), times);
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

// Device and inode of what was opened against those of the entry itself.
int dos_same_file(FILE *file, const char *path) {
    struct stat open_info;
    if (!file || fstat(fileno(file), &open_info) != 0) return 0;
    HostEntry entry;
    if (!open_host_entry(path, &entry)) return 0;
    bool same = entry.exists && same_object(&open_info, &entry.info);
    close_host_entry(&entry);
    return same;
}
