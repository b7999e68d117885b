// The DOS services the extractor needs, as one small interface.
// Two implementations: platform/dos (INT 21h) and platform/posix (a DOS
// personality over a Linux file system). Paths are DOS paths: '\' separates,
// an optional "X:" drive prefix may lead.
#ifndef ZEDEVU_PLATFORM_H
#define ZEDEVU_PLATFORM_H

#include <stdint.h>
#include <stdio.h>

// The DOS attribute bits (DOS_ATTR_...) and the stamp's form.
#include "format/zuv_format.h"

// Bits of the IOCTL device information word of a handle.
enum { DEVICE_INFO_CHARACTER = 0x80, DEVICE_INFO_RAW = 0x20 };

// DOS version as major * 256 + minor (5.00 is 0x0500).
unsigned dos_version(void);

// The program path DOS 2.11 leaves in the environment's memory arena;
// 0 when there is none. Copies at most size - 1 characters.
int dos2_program_path(char *dest, unsigned size);

// Streams on DOS paths; same modes as fopen ("rb", "wb", "w", "r+b").
FILE *dos_open(const char *path, const char *mode);
// A new file for writing ("wb" or "w"); fails when anything of that name
// exists, so nothing is replaced, truncated or followed. Natively the name
// is taken as spelled: one in another case beside it is no obstacle (the
// module makes only temporaries of its own naming with it).
FILE *dos_create_new(const char *path, const char *mode);
// The temporaries a member is written to, beside its target, are named
// TEMPORARY_NAME with one of TEMPORARY_TRIES digits at TEMPORARY_DIGIT.
#define TEMPORARY_NAME "ZEDEVU$0.TMP"
enum { TEMPORARY_DIGIT = 7, TEMPORARY_TRIES = 10 };
// A new file for a member that is to take the name target once complete
// ("wb" or "w"), at the path temporary, a name of that form beside target
// that is not target's own. Leftovers of that form that no live run holds
// are removed first: on DOS a file of that name (on a network drive one
// whose first byte another machine's run has locked stays); natively those
// beside target that no run holds with its lock. Natively the file is an
// unnamed one where the file system has them, so that a killed run leaves
// nothing, else a named one held with a lock. 0 when it cannot be made;
// when a file of that name is still there the caller tries the next digit.
FILE *dos_create_temporary(const char *temporary, const char *target, const char *mode);
// The complete temporary, its stream closed, takes target's name in place
// of a regular file there. 0 on success.
int dos_move_into_place(const char *temporary, const char *target);
// The temporary goes; whatever had its name or the member's stays.
void dos_discard_temporary(const char *temporary);
// Moves the file from to the name to in the same directory, in place of a
// file of that name (on DOS the old file is deleted first; no break is
// acted on between the two). 0 on success.
int dos_rename(const char *from, const char *to);
// The directory that member files go below (a DOS path as the target
// directory is written, "" for the current one). Natively nothing below it
// is followed when it is a symlink, and what is neither a file nor a
// directory there (a symlink, FIFO, socket or device) reports the
// attributes read-only and system: it is never opened, written, stamped,
// changed or deleted. DOS has nothing to follow.
void dos_set_output_root(const char *directory);
// 0 on success.
int dos_delete(const char *path);
int dos_make_directory(const char *path);
int dos_get_attributes(const char *path, unsigned *attributes);
int dos_set_attributes(const char *path, unsigned attributes);
// Stamp: date word high, time word low, local time.
int dos_get_stamp(FILE *file, uint32_t *stamp);
int dos_set_stamp(FILE *file, uint32_t stamp);
// Find-first with an attribute mask: 0 and the found entry's attribute
// when something matches the path.
int dos_find_first(const char *path, unsigned mask, unsigned *found_attributes);
// Nonzero when a member file written at path would be the program that
// dos_run_program(program) starts, however either path is spelled:
// natively the same file by device and inode, or (before it exists) the
// same directory and name as the program's path once its symlinks are
// followed; on DOS the same fully qualified name.
int dos_writes_program(const char *path, const char *program);
// Nonzero when path names the very file that is open as file.
int dos_same_file(FILE *file, const char *path);

// The end of the process with an exit code, after the clean-ups
// registered with dos_at_exit (last first) and the streams' last writes:
// the C library's exit and atexit. A seam of their own, so that a build
// that runs the module many times in one process can turn an exit into a
// return.
[[noreturn]] void dos_exit(int code);
int dos_at_exit(void (*handler)(void));

// Ctrl-Break: the handler runs where DOS would deliver a pending break
// (this poll, console input and output, file services).
void dos_set_break_handler(void (*handler)(int));
void dos_break_poll(void);      // INT 21h function 0Bh
// One character of standard input read as a text stream, EOF at its end; a
// break that comes while it waits is delivered there.
int dos_read_console_char(void);
// IOCTL device information of handle 0; 0 on success.
int dos_stdin_device_info(unsigned *info);
void dos_pause_seconds(unsigned seconds);

// Standard output to the null device, and back to where it went before.
void dos_stdout_to_null(void);
void dos_stdout_restore(void);

// Runs program (a name in the current directory) with the command tail tail
// (count byte, text, CR) and waits. The program gets the process's
// environment in DOS form: its strings, the empty string that ends them
// (two NULs when there are none), the word 1 and the program's name. When
// there is no memory for that block the program is not run.
void dos_run_program(const char *program, const char *tail);
// The process environment's strings, each with its NUL, up to the first
// empty string (not included): their size in bytes.
unsigned dos_environment_size(void);

// Whether c separates directories in the host's own way as well as '\':
// natively '/', so that a Linux user's "out/" is a target directory; on
// DOS never.
int dos_host_separator(char c);

// Whether every component of path keeps its place on the host: natively,
// each converted through the code page gives no '/' and no NUL, and "."
// or ".." only from those very bytes; on DOS always.
int dos_host_can_name(const char *path);

// Whether a module file that does not begin with "MZ" is read as a plain
// archive, searched from its first byte: natively, where zuv --archive-only
// writes such files; on DOS the module is always the running program.
int dos_reads_plain_archives(void);

// Whether the archive's default-switch line may start the display program
// (-d) and send the files to any directory. On DOS the stub is the archive's
// own code anyway; elsewhere an archive is outside input and may do neither.
int dos_comment_may_run_programs(void);

#endif
