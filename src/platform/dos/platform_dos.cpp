// The DOS services of the platform interface, over INT 21h.
#include <signal.h>
#include <stdlib.h>
#include <string.h>

#include "platform/dos/runtime/internal.h"
#include "platform/platform.h"

extern "C" __attribute__((regparm(0))) void dos_exec(const char *program, void *parameter_block);

static int path_call(uint16_t function, const char *path, uint16_t cx) {
    deliver_pending_break();
    DosRegisters r = {function, 0, cx, (uint16_t)(uintptr_t)path, 0, 0};
    int result = dos_call(&r);
    deliver_pending_break();
    return result < 0 ? -1 : r.cx;
}

unsigned dos_version(void) { return dos_version_word; }

// DOS 2.11 leaves the program's path 9 bytes into the paragraph 38h below
// the top of the program's memory (the word at PSP:2).
int dos2_program_path(char *dest, unsigned size) {
    uint16_t segment = (uint16_t)(far_word(dos_psp_segment, 2) - 0x38);
    unsigned length = 0;
    for (char c; length + 1 < size && length < 512 && (c = (char)far_byte(segment, (uint16_t)(9 + length))); length++)
        dest[length] = c;
    if (size) dest[length] = 0;
    return length > 0;
}

// The canonical path of the file that dos_same_file guards: the first one
// opened for reading only that is still open, which is the module's own
// file, open for the whole run.
enum { TRUENAME_CAPACITY = 128, DIRECTORY_CAPACITY = 64 };
static FILE *guarded_file;
static char guarded_truename[TRUENAME_CAPACITY];

static bool is_separator(char c) { return c == '\\' || c == '/'; }

// Appends one name of a path to the canonical form at dest[length]: "."
// stays, ".." takes the last name off, any other name is put in capitals
// and cut to 8.3 as DOS cuts it. False when it does not fit.
static bool append_name(char *dest, unsigned *length, const char *name, unsigned size) {
    if (size == 0 || (size == 1 && name[0] == '.')) return true;
    if (size == 2 && name[0] == '.' && name[1] == '.') {
        while (*length > 3 && dest[--*length] != '\\') {
        }
        return true;
    }
    if (*length + 1 + 12 >= TRUENAME_CAPACITY) return false;
    if (*length > 3) dest[(*length)++] = '\\';
    unsigned part_limit = 8, part = 0;
    for (unsigned i = 0; i < size; i++) {
        char c = name[i];
        if (c == '.' && part_limit == 8) {
            dest[(*length)++] = '.';
            part_limit = 3;
            part = 0;
        } else if (part < part_limit) {
            dest[(*length)++] = c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
            part++;
        }
    }
    return true;
}

// DOS 2 has no truename: the full path from the drive (the current one,
// 19h, unless the path names one) and, for a path not from the root, that
// drive's current directory (47h), in the form the truename gives.
static int built_full_path(const char *path, char *dest) {
    char directory[DIRECTORY_CAPACITY] = {0};
    uint8_t drive;
    if (path[0] && path[1] == ':') {
        drive = (uint8_t)((path[0] | 0x20) - 'a');
        path += 2;
    } else {
        DosRegisters r = {0x1900, 0, 0, 0, 0, 0};
        dos_call(&r);
        drive = (uint8_t)r.ax;
    }
    if (!is_separator(*path)) {
        DosRegisters r = {0x4700, 0, 0, (uint16_t)(drive + 1), (uint16_t)(uintptr_t)directory, 0};
        if (dos_call(&r) < 0) return -1;
    }
    dest[0] = (char)('A' + drive);
    dest[1] = ':';
    dest[2] = '\\';
    unsigned length = 3;
    const char *parts[2] = {directory, path};
    for (const char *text : parts) {
        while (*text) {
            const char *end = text;
            while (*end && !is_separator(*end)) end++;
            if (!append_name(dest, &length, text, (unsigned)(end - text))) return -1;
            text = *end ? end + 1 : end;
        }
    }
    dest[length] = 0;
    return 0;
}

// The path as DOS names it from the root of its drive: the truename (60h)
// from DOS 3 on, the path built from the current drive and directory on
// DOS 2.
static int truename(const char *path, char *dest) {
    if (dos_version_word < 0x0300) return built_full_path(path, dest);
    DosRegisters r = {0x6000, 0, 0, 0, (uint16_t)(uintptr_t)path, (uint16_t)(uintptr_t)dest};
    return dos_call(&r);
}

static bool guard_in_force(void) { return guarded_file && (guarded_file->flags & STREAM_OPEN); }

FILE *dos_open(const char *path, const char *mode) {
    FILE *file = fopen(path, mode);
    if (file && strcmp(mode, "rb") == 0 && !guard_in_force()) {
        guarded_file = file;
        if (truename(path, guarded_truename) < 0) guarded_truename[0] = 0;
    }
    return file;
}

int dos_same_file(FILE *file, const char *path) {
    char canonical[TRUENAME_CAPACITY];
    if (!file || file != guarded_file || !guard_in_force() || !guarded_truename[0]) return 0;
    return truename(path, canonical) == 0 && strcmp(guarded_truename, canonical) == 0;
}

int dos_delete(const char *path) { return path_call(0x4100, path, 0) < 0 ? -1 : 0; }

// Create (3Ch) would truncate a file of that name: one that exists is left
// alone. Nothing else runs between the look and the create.
FILE *dos_create_new(const char *path, const char *mode) {
    if (path_call(0x4300, path, 0) >= 0) return 0;
    return fopen(path, mode);
}

// Lock (5C00h) or unlock (5C01h) the first byte of a file. Without SHARE
// DOS knows no locks (invalid function): nobody holds anything.
static int first_byte_lock(uint16_t function, uint16_t handle) {
    DosRegisters r = {function, handle, 0, 0, 0, 1};
    return dos_call(&r) < 0 && dos_error != 1 ? -1 : 0;
}

// DOS runs one program at a time: a temporary of this name is a leftover
// of a run that ended without its clean-up, unless, on a network drive,
// another machine's run holds its lock or keeps it open.
static bool held_by_another_run(const char *path) {
    int handle = handle_open(path, 0);
    if (handle < 0) return true;
    bool held = first_byte_lock(0x5C00, (uint16_t)handle) != 0;
    if (!held) first_byte_lock(0x5C01, (uint16_t)handle);
    handle_close((uint16_t)handle);
    return held;
}

FILE *dos_create_temporary(const char *temporary, const char *, const char *mode) {
    if (path_call(0x4300, temporary, 0) >= 0 && (held_by_another_run(temporary) || dos_delete(temporary) != 0))
        return 0;
    FILE *file = fopen(temporary, mode);
    if (file) first_byte_lock(0x5C00, file->handle);
    return file;
}

int dos_move_into_place(const char *temporary, const char *target) { return dos_rename(temporary, target); }

void dos_discard_temporary(const char *temporary) { dos_delete(temporary); }

int dos_writes_program(const char *path, const char *program) {
    char written[TRUENAME_CAPACITY], started[TRUENAME_CAPACITY];
    return truename(path, written) == 0 && truename(program, started) == 0 && strcmp(written, started) == 0;
}

// Rename (56h) does not replace: the old file is deleted first. A break is
// acted on before or after the pair, never between them, so that the clean-up
// never finds the old file gone and the new one still under its temporary name.
int dos_rename(const char *from, const char *to) {
    deliver_pending_break();
    DosRegisters old_file = {0x4100, 0, 0, (uint16_t)(uintptr_t)to, 0, 0};
    dos_call(&old_file);
    DosRegisters r = {0x5600, 0, 0, (uint16_t)(uintptr_t)from, 0, (uint16_t)(uintptr_t)to};
    int result = dos_call(&r);
    deliver_pending_break();
    return result;
}

void dos_set_output_root(const char *) {}
int dos_make_directory(const char *path) { return path_call(0x3900, path, 0) < 0 ? -1 : 0; }

int dos_get_attributes(const char *path, unsigned *attributes) {
    int result = path_call(0x4300, path, 0);
    if (result < 0) return -1;
    *attributes = (unsigned)result;
    return 0;
}

int dos_set_attributes(const char *path, unsigned attributes) {
    return path_call(0x4301, path, (uint16_t)attributes) < 0 ? -1 : 0;
}

int dos_get_stamp(FILE *file, uint32_t *stamp) {
    deliver_pending_break();
    DosRegisters r = {0x5700, file->handle, 0, 0, 0, 0};
    if (dos_call(&r) < 0) return -1;
    *stamp = ((uint32_t)r.dx << 16) | r.cx;
    return 0;
}

// The stamp is set after the buffered bytes are written: a later write
// would make DOS stamp the file with the current time again.
int dos_set_stamp(FILE *file, uint32_t stamp) {
    if (fflush(file) != 0) return -1;
    deliver_pending_break();
    DosRegisters r = {0x5701, file->handle, (uint16_t)stamp, (uint16_t)(stamp >> 16), 0, 0};
    return dos_call(&r);
}

// A DTA of its own, for this call only: the default one lies over the
// command tail.
enum { DTA_SIZE = 43, DTA_ATTRIBUTE = 0x15 };

int dos_find_first(const char *path, unsigned mask, unsigned *found_attributes) {
    uint8_t find_area[DTA_SIZE];
    DosRegisters dta = {0x1A00, 0, 0, (uint16_t)(uintptr_t)find_area, 0, 0};
    dos_call(&dta);
    if (path_call(0x4E00, path, (uint16_t)mask) < 0) return -1;
    *found_attributes = find_area[DTA_ATTRIBUTE];
    return 0;
}

void dos_set_break_handler(void (*handler)(int)) { signal(SIGINT, handler ? handler : SIG_IGN); }

void dos_break_poll(void) {
    DosRegisters r = {0x0B00, 0, 0, 0, 0, 0};
    dos_call(&r);
    deliver_pending_break();
}

// A break while the read waits is delivered from INT 23h at once (see
// dos_break.S): DOS would restart the read and wait for a whole line.
int dos_read_console_char(void) {
    deliver_pending_break();
    dos_break_at_once = 1;
    int c = getc(stdin);
    dos_break_at_once = 0;
    deliver_pending_break();
    return c;
}

int dos_stdin_device_info(unsigned *info) {
    uint16_t word;
    if (handle_device_info(HANDLE_STDIN, &word) < 0) return -1;
    *info = word;
    return 0;
}

// The clock (2Ch) in hundredths of a second since midnight.
static uint32_t clock_hundredths(void) {
    DosRegisters r = {0x2C00, 0, 0, 0, 0, 0};
    dos_call(&r);
    uint32_t minutes = (uint32_t)(r.cx >> 8) * 60 + (r.cx & 0xFF);
    return minutes * 6000 + (uint32_t)(r.dx >> 8) * 100 + (r.dx & 0xFF);
}

enum { HUNDREDTHS_PER_DAY = 8640000 };

// At least the whole seconds asked for: the time passed is counted from the
// first reading, in hundredths, across midnight too.
void dos_pause_seconds(unsigned seconds) {
    uint32_t start = clock_hundredths(), wanted = (uint32_t)seconds * 100;
    for (;;) {
        dos_break_poll();
        uint32_t now = clock_hundredths();
        if ((now >= start ? now - start : now + HUNDREDTHS_PER_DAY - start) >= wanted) return;
    }
}

// Standard output is lent to NUL by handle: the previous target (the console
// or the file the shell redirected it to) is kept as a duplicate and given
// back, so that what follows lands where the earlier output went.
static int saved_stdout = -1;

void dos_stdout_to_null(void) {
    fflush(stdout);
    int null_device = handle_open("NUL", 1);
    if (null_device < 0) return;
    saved_stdout = handle_duplicate(HANDLE_STDOUT);
    handle_force((uint16_t)null_device, HANDLE_STDOUT);
    handle_close((uint16_t)null_device);
    stdout->flags |= STREAM_DEVICE;
}

void dos_stdout_restore(void) {
    if (saved_stdout < 0) return;
    fflush(stdout);
    handle_force((uint16_t)saved_stdout, HANDLE_STDOUT);
    handle_close((uint16_t)saved_stdout);
    saved_stdout = -1;
    uint16_t info = 0;
    stdout->flags &= (uint8_t)~STREAM_DEVICE;
    if (handle_device_info(HANDLE_STDOUT, &info) == 0 && (info & 0x80)) stdout->flags |= STREAM_DEVICE;
}

unsigned dos_environment_size(void) { return environment_segment() ? environment_end() : 0; }

int dos_comment_may_run_programs(void) { return 1; }

int dos_host_separator(char) { return 0; }

int dos_host_can_name(const char *) { return 1; }

int dos_reads_plain_archives(void) { return 0; }

void dos_exit(int code) { exit(code); }

int dos_at_exit(void (*handler)(void)) { return atexit(handler); }

// EXEC needs memory for the child: the program keeps its code and one data
// segment of 64 KiB above its PSP and gives the rest back (function 4Ah).
static void shrink_memory(void) {
    memory_call(0x4A00, dos_psp_segment, (uint16_t)(data_segment() + 0x1000 - dos_psp_segment), 0);
}

// The child's environment block (see platform.h) in a block of DOS memory
// of its own (48h, after the shrink): the data segment has no room for the
// 8 KiB an environment may take. 0 when DOS has no memory for it.
static uint16_t child_environment(const char *program) {
    uint16_t strings = (uint16_t)dos_environment_size(), source = environment_segment();
    uint16_t terminator = strings == 0 ? 2 : 1, name_size = (uint16_t)(strlen(program) + 1);
    uint16_t block;
    if (memory_call(0x4800, 0, (uint16_t)((strings + terminator + 2 + name_size + 15) / 16), &block) < 0) return 0;
    uint16_t at = 0;
    for (; at < strings; at++) far_store_byte(block, at, far_byte(source, at));
    for (uint16_t i = 0; i < terminator; i++) far_store_byte(block, at++, 0);
    far_store_byte(block, at++, 1);
    far_store_byte(block, at++, 0);
    for (uint16_t i = 0; i < name_size; i++) far_store_byte(block, at++, (uint8_t)program[i]);
    return block;
}

struct ExecParameters {
    uint16_t environment;
    uint16_t tail_offset, tail_segment;
    uint16_t fcb1_offset, fcb1_segment;
    uint16_t fcb2_offset, fcb2_segment;
} __attribute__((packed));

enum { FCB_SIZE = 37 };

// The two default FCBs from the first two words of the tail (function 29h,
// leading separators skipped), as COMMAND.COM would build them.
static void parse_fcbs(const char *tail, uint8_t exec_fcbs[2][FCB_SIZE]) {
    uint16_t position = (uint16_t)(uintptr_t)(tail + 1);
    for (int i = 0; i < 2; i++) {
        DosRegisters r = {0x2901, 0, 0, 0, position, (uint16_t)(uintptr_t)exec_fcbs[i]};
        dos_call(&r);
        position = r.si;
    }
}

void dos_run_program(const char *program, const char *tail) {
    uint8_t exec_fcbs[2][FCB_SIZE];
    shrink_memory();
    uint16_t environment = child_environment(program);
    if (!environment) return;
    parse_fcbs(tail, exec_fcbs);
    uint16_t segment = data_segment();
    ExecParameters parameters;
    parameters.environment = environment;
    parameters.tail_offset = (uint16_t)(uintptr_t)tail;
    parameters.fcb1_offset = (uint16_t)(uintptr_t)exec_fcbs[0];
    parameters.fcb2_offset = (uint16_t)(uintptr_t)exec_fcbs[1];
    parameters.tail_segment = parameters.fcb1_segment = parameters.fcb2_segment = segment;
    fflush(0);
    dos_exec(program, &parameters);
    memory_call(0x4900, environment, 0, 0);
    deliver_pending_break();
}
