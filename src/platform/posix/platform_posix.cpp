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
static const char DOS_ATTRIBUTE_NAME[] = "user.DOSATTRIB";

static volatile sig_atomic_t break_pending;
static void (*break_handler)(int);

static void record_break(int) { break_pending = 1; }

void dos_set_break_handler(void (*handler)(int)) {
    break_handler = handler;
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = handler ? record_break : SIG_IGN;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a console read interrupted by a break returns, and the
    // break is acted on there.
    sigaction(SIGINT, &action, 0);
    if (!handler) break_pending = 0;
}

// A break is acted on only where DOS would deliver it.
static void deliver_pending_break(void) {
    if (break_pending && break_handler) {
        break_pending = 0;
        break_handler(SIGINT);
    }
}

void dos_break_poll(void) { deliver_pending_break(); }

// Waits for input with SIGINT blocked except inside ppoll, so that a break
// arriving just before the wait cannot be lost while the read blocks.
int dos_read_console_char(void) {
    for (;;) {
        deliver_pending_break();
        if (stdin->_IO_read_ptr < stdin->_IO_read_end) return getc(stdin);  // already buffered
        sigset_t interrupt, previous;
        sigemptyset(&interrupt);
        sigaddset(&interrupt, SIGINT);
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

// The DOS bits kept in user.DOSATTRIB, or -1 where there are none.
static int stored_attributes(const char *host) {
    char text[32];
    ssize_t length = getxattr(host, DOS_ATTRIBUTE_NAME, text, sizeof text - 1);
    if (length <= 0) return -1;
    text[length] = 0;
    char *end;
    long value = strtol(text, &end, 16);
    return end == text ? -1 : (int)(value & 0xFF);
}

static int host_attributes(const char *host, unsigned *attributes) {
    struct stat info;
    if (stat(host, &info) != 0) return -1;
    int stored = stored_attributes(host);
    unsigned bits = stored >= 0 ? (unsigned)stored : (S_ISDIR(info.st_mode) ? 0u : (unsigned)DOS_ATTR_ARCHIVE);
    bits &= ~(unsigned)(DOS_ATTR_DIRECTORY | DOS_ATTR_READ_ONLY);
    if (S_ISDIR(info.st_mode)) bits |= DOS_ATTR_DIRECTORY;
    if (!(info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) || (stored >= 0 && (stored & DOS_ATTR_READ_ONLY)))
        bits |= DOS_ATTR_READ_ONLY;
    *attributes = bits;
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

static FILE *open_text_for_writing(const char *host) {
    int descriptor = open(host, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (descriptor < 0) return 0;
    cookie_io_functions_t functions = {0, write_text, 0, close_text};
    FILE *file = fopencookie((void *)(intptr_t)descriptor, "w", functions);
    if (!file) close(descriptor);
    return file;
}

FILE *dos_open(const char *path, const char *mode) {
    deliver_pending_break();
    char host[HOST_PATH_CAPACITY];
    if (!host_path(path, host)) return 0;
    bool writes = strchr(mode, 'w') || strchr(mode, '+');
    unsigned attributes;
    // DOS opens no directory as a file, and refuses to write a read-only
    // file, even to its administrator.
    unsigned refused = DOS_ATTR_DIRECTORY | (writes ? DOS_ATTR_READ_ONLY : 0);
    if (host_attributes(host, &attributes) == 0 && (attributes & refused)) return 0;
    if (strcmp(mode, "w") == 0) return open_text_for_writing(host);
    return fopen(host, mode);
}

int dos_delete(const char *path) {
    deliver_pending_break();
    char host[HOST_PATH_CAPACITY];
    if (!host_path(path, host)) return -1;
    return unlink(host);
}

int dos_make_directory(const char *path) {
    deliver_pending_break();
    char host[HOST_PATH_CAPACITY];
    if (!host_path(path, host)) return -1;
    return mkdir(host, 0777);
}

int dos_get_attributes(const char *path, unsigned *attributes) {
    deliver_pending_break();
    char host[HOST_PATH_CAPACITY];
    if (!host_path(path, host)) return -1;
    return host_attributes(host, attributes);
}

int dos_set_attributes(const char *path, unsigned attributes) {
    deliver_pending_break();
    char host[HOST_PATH_CAPACITY];
    struct stat info;
    if (!host_path(path, host) || stat(host, &info) != 0) return -1;
    mode_t mode = info.st_mode & 07777;
    // DOS still makes files inside a read-only directory; without the write
    // permission the host would not, so there the bit lives in the extended
    // attribute only.
    if ((attributes & DOS_ATTR_READ_ONLY) && !S_ISDIR(info.st_mode))
        mode &= ~(mode_t)(S_IWUSR | S_IWGRP | S_IWOTH);
    else
        mode |= S_IWUSR;
    if (chmod(host, mode) != 0) return -1;
    char text[16];
    snprintf(text, sizeof text, "0x%x", attributes & 0xFF);
    setxattr(host, DOS_ATTRIBUTE_NAME, text, strlen(text), 0);  // not every file system keeps it
    return 0;
}

static uint32_t stamp_of_time(time_t seconds) {
    struct tm local;
    if (!localtime_r(&seconds, &local)) return 0;
    int year = local.tm_year + 1900;
    if (year < 1980) return (1u << 21) | (1u << 16);  // 1980-01-01, the earliest DOS stamp
    if (year > 2107) year = 2107;
    uint32_t date = (uint32_t)(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    uint32_t time_word = (uint32_t)((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
    return (date << 16) | time_word;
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
    struct tm local;
    memset(&local, 0, sizeof local);
    local.tm_year = (int)(stamp >> 25) + 80;
    local.tm_mon = (int)((stamp >> 21) & 0x0F) - 1;
    local.tm_mday = (int)((stamp >> 16) & 0x1F);
    local.tm_hour = (int)((stamp >> 11) & 0x1F);
    local.tm_min = (int)((stamp >> 5) & 0x3F);
    local.tm_sec = (int)(stamp & 0x1F) * 2;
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

int dos_same_file(FILE *file, const char *path) {
    char host[HOST_PATH_CAPACITY];
    struct stat open_info, path_info;
    if (!file || !host_path(path, host) || fstat(fileno(file), &open_info) != 0 || stat(host, &path_info) != 0)
        return 0;
    return open_info.st_dev == path_info.st_dev && open_info.st_ino == path_info.st_ino;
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
    pid_t child;
    if (posix_spawn(&child, program_path, 0, 0, arguments, environment) != 0) return;
    int status;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    deliver_pending_break();
}
