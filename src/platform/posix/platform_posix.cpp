// The DOS services over POSIX: a DOS personality for the native build.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/dos_path.h"

extern char **environ;

enum { HOST_PATH_CAPACITY = 4096 };

static volatile sig_atomic_t break_pending;
static void (*break_handler)(int);

static void record_break(int) { break_pending = 1; }

// The signals that end a run as Ctrl-Break does: the terminal's interrupt
// and quit keys, a hang-up and a request to terminate.
static const int BREAK_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

static void break_signal_set(sigset_t *set) {
    sigemptyset(set);
    for (int signal_number : BREAK_SIGNALS) sigaddset(set, signal_number);
}

void dos_set_break_handler(void (*handler)(int)) {
    break_handler = handler;
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = handler ? record_break : SIG_IGN;
    // While one is recorded the others wait, and no SA_RESTART: a console
    // read interrupted by a break returns, and the break is acted on there.
    break_signal_set(&action.sa_mask);
    for (int signal_number : BREAK_SIGNALS) sigaction(signal_number, &action, 0);
    if (!handler) break_pending = 0;
}

// A break is acted on only where DOS would deliver it. Standard output that
// can no longer be written (a closed pipe, a full disk) ends the run the
// same way at the same points: nobody sees its messages any more.
static void deliver_pending_break(void) {
    if (break_handler && (break_pending || ferror(stdout))) {
        break_pending = 0;
        break_handler(SIGINT);
    }
}

void dos_break_poll(void) { deliver_pending_break(); }

// Waits for input with the break signals blocked except inside ppoll, so
// that a break arriving just before the wait cannot be lost while the read
// blocks.
int dos_read_console_char(void) {
    for (;;) {
        deliver_pending_break();
        if (stdin->_IO_read_ptr < stdin->_IO_read_end) return getc(stdin);  // already buffered
        sigset_t interrupt, previous;
        break_signal_set(&interrupt);
        sigprocmask(SIG_BLOCK, &interrupt, &previous);
        int ready = 1;
        if (!break_pending) {
            struct pollfd input = {0, POLLIN, 0};
            ready = ppoll(&input, 1, 0, &previous);
        }
        sigprocmask(SIG_SETMASK, &previous, 0);
        if (ready > 0 && !break_pending) return getc(stdin);
    }
}

unsigned dos_version(void) { return 0x0500; }

int dos2_program_path(char *, unsigned) { return 0; }

int dos_comment_may_run_programs(void) { return 0; }

static bool host_path(const char *dos_path, char *host) { return map_dos_path(dos_path, host, HOST_PATH_CAPACITY); }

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
    deliver_pending_break();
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
    deliver_pending_break();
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
    deliver_pending_break();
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
    deliver_pending_break();
    HostEntry entry;
    if (!open_host_entry(path, &entry)) return -1;
    int result = -1;
    if (entry.exists && !S_ISDIR(entry.info.st_mode) && (!entry.guarded || may_change(&entry)))
        result = unlinkat(entry.directory, entry.name, 0);
    close_host_entry(&entry);
    return result;
}

int dos_make_directory(const char *path) {
    deliver_pending_break();
    HostEntry entry;
    if (!open_host_entry(path, &entry)) return -1;
    int result = entry.exists ? -1 : mkdirat(entry.directory, entry.name, 0777);
    close_host_entry(&entry);
    return result;
}

int dos_get_attributes(const char *path, unsigned *attributes) {
    deliver_pending_break();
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
    deliver_pending_break();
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
    deliver_pending_break();
    struct stat info;
    if (fstat(fileno(file), &info) != 0) return -1;
    *stamp = stamp_of_time(info.st_mtime);
    return 0;
}

int dos_set_stamp(FILE *file, uint32_t stamp) {
    deliver_pending_break();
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
    deliver_pending_break();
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

int dos_stdin_device_info(unsigned *info) {
    struct stat status;
    if (fstat(0, &status) != 0) return -1;
    *info = 0;
    if (isatty(0)) {
        *info = DEVICE_INFO_CHARACTER;
        struct termios terminal;
        if (tcgetattr(0, &terminal) == 0 && !(terminal.c_lflag & ICANON)) *info |= DEVICE_INFO_RAW;
    }
    return 0;
}

void dos_pause_seconds(unsigned seconds) {
    struct timespec rest = {(time_t)seconds, 0};
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) deliver_pending_break();
    deliver_pending_break();
}

static int saved_stdout = -1;

void dos_stdout_to_null(void) {
    fflush(stdout);
    int null_device = open("/dev/null", O_WRONLY);
    if (null_device < 0) return;
    saved_stdout = dup(1);
    dup2(null_device, 1);
    close(null_device);
}

void dos_stdout_restore(void) {
    if (saved_stdout < 0) return;
    fflush(stdout);
    dup2(saved_stdout, 1);
    close(saved_stdout);
    saved_stdout = -1;
}

unsigned dos_environment_size(void) {
    unsigned size = 0;
    for (char **entry = environ; *entry && **entry; entry++) size += (unsigned)strlen(*entry) + 1;
    return size;
}

// The program runs from the current directory with the notice split at
// blanks as its arguments and the environment's strings up to the first
// empty one.
void dos_run_program(const char *program, const char *tail) {
    char host[HOST_PATH_CAPACITY];
    if (!host_path(program, host)) return;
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
    deliver_pending_break();
}
