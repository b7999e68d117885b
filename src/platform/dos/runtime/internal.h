// The runtime's internal interface, in one place as musl keeps its
// src/internal: the start-up and the pieces it joins, the one door to DOS
// (INT 21h with a register record, far memory), breaks, and the stream
// record with the plumbing every stream function shares. The program sees
// only the C headers in include/.
#ifndef ZEDEVU_DOS_RUNTIME_INTERNAL_H
#define ZEDEVU_DOS_RUNTIME_INTERNAL_H

#include <stdint.h>
#include <stdio.h>

// ---- Start-up
// start.S sets the segments and the stack, zeroes .bss, runs the
// constructors and calls dos_start (start.cpp), which collects the process
// facts below, installs the critical-error handler, splits the command tail
// and ends with exit(main(...)). main is the program's: platform/dos/entry/main.cpp
// for the extractor, zuv_disp.cpp or a test program for the others.
extern "C" void dos_start(void);
int main(int argc, char **argv);
extern uint16_t dos_psp_segment;
extern uint16_t dos_version_word;  // major * 256 + minor
// The environment block's segment (0 for none), and the bytes of its
// strings with their NULs.
uint16_t environment_segment(void);
uint16_t environment_end(void);
// Where the heap begins: the end of .bss, from the linker script.
extern "C" char __heap_start[];

// ---- DOS
// The registers a DOS function takes and gives back. DS and ES are always the
// program's data segment, so pointers are passed as plain offsets.
struct DosRegisters {
    uint16_t ax, bx, cx, dx, si, di;
};

// Calls INT 21h: 0 on success, -1 when DOS sets the carry flag or a
// critical error came up during the call; the DOS error code is then kept
// in dos_error (the only place DOS errors are seen).
int dos_call(DosRegisters *registers);
extern uint16_t dos_error;

// The INT 24h handler (dos_critical.S) records a critical error here and
// makes the call fail: Fail where DOS has it (3.1 and later, with
// dos_critical_can_fail set), Ignore before.
extern "C" volatile uint8_t dos_critical_error, dos_critical_can_fail;
enum { DOS_ERROR_CRITICAL = 83 };  // "fail on INT 24h", as DOS 3.1 reports it
// A DOS memory service that takes a segment in ES (48h to 4Ah): 0 and the
// AX that DOS gives back, or -1.
int memory_call(uint16_t function, uint16_t segment, uint16_t bx, uint16_t *ax);
// Points an interrupt vector at a handler in the code segment (25h).
void set_interrupt_vector(uint8_t number, void (*handler)(void));

// One byte and one word of far memory.
uint8_t far_byte(uint16_t segment, uint16_t offset);
uint16_t far_word(uint16_t segment, uint16_t offset);
void far_store_byte(uint16_t segment, uint16_t offset, uint8_t value);
uint16_t data_segment(void);

// Standard handles.
enum { HANDLE_STDIN = 0, HANDLE_STDOUT = 1, HANDLE_STDERR = 2 };

// IOCTL device information of a handle (4400h); 0 on success.
int handle_device_info(uint16_t handle, uint16_t *info);
// Low-level handle services, -1 on failure.
int handle_read(uint16_t handle, void *buffer, uint16_t count);
int handle_write(uint16_t handle, const void *buffer, uint16_t count);
// Moves the file pointer (42h); the position reached, unsigned, when wanted.
int handle_seek(uint16_t handle, int32_t offset, uint8_t origin, uint32_t *position);
int handle_close(uint16_t handle);
int handle_open(const char *path, uint8_t access);   // 3Dh
int handle_create(const char *path);                 // 3Ch, normal attributes
int handle_duplicate(uint16_t handle);               // 45h
int handle_force(uint16_t source, uint16_t target);  // 46h

// ---- Breaks
// Ctrl-Break: the INT 23h handler (dos_break_interrupt, dos_break.S) only
// records it; the library delivers it (runs the SIGINT handler) at its next
// safe point. While dos_break_at_once is set (a wait for console input), the
// INT 23h handler delivers it itself through dos_break_now.
// Delivery can come back round: a handler that exits flushes the streams,
// a flush is a safe point, and a break recorded meanwhile is delivered
// there. The pending flag is cleared before each delivery and exit runs each
// atexit handler once, so every break recorded is delivered once and the
// round ends.
extern "C" volatile uint8_t dos_break_pending, dos_break_at_once;
void deliver_pending_break(void);
extern "C" void dos_break_interrupt(void);
extern "C" void dos_break_now(void);
// INT 24h (dos_critical.S).
extern "C" void dos_critical_interrupt(void);

// ---- Streams
// The one stream record of the runtime and the plumbing every stream
// function shares.
//
// A stream holds a buffer that is in one of two states:
// - reading: bytes [0, count) came from the file at position base; the DOS
//   file pointer stands at base + count; index is the next byte to hand out.
// - writing (STREAM_DIRTY): bytes [0, index) wait to go to the file at
//   position base, where the DOS file pointer stands; count is 0.
// So the stream's position is always base + index.
enum {
    STREAM_OPEN = 0x01,
    STREAM_TEXT = 0x02,        // LF written as CR LF; CR dropped on reading
    STREAM_DIRTY = 0x04,
    STREAM_EOF = 0x08,
    STREAM_ERROR = 0x10,
    STREAM_DEVICE = 0x20,      // a character device: flushed after each call
    STREAM_READABLE = 0x40,
    STREAM_WRITABLE = 0x80
};

// Three standard streams and room for two files: the archive and a member
// file (or an existing file whose stamp is read). The data segment is nearly
// full (the window, the code tables and the archive buffer take 47 KiB of
// it), so buffers are small and a file gets the one shared file buffer only
// when it first reads or writes without a buffer of its own from setvbuf;
// the archive always brings its own. A stream that finds the shared buffer
// taken goes to DOS byte by byte through a one-byte buffer.
enum { STREAM_COUNT = 5, FILE_BUFFER_SIZE = 512, STDOUT_BUFFER_SIZE = 128, STDIN_BUFFER_SIZE = 64 };

struct DosStream {
    uint8_t flags;
    uint16_t handle;
    char *buffer;
    uint16_t size;
    uint16_t index;
    uint16_t count;
    int32_t base;
    char single[1];  // the buffer of a file that found the shared one taken
};

extern DosStream dos_streams[STREAM_COUNT];

// Gives a file stream without a buffer the shared one, if it is free.
void stream_take_buffer(DosStream *stream);
// Writes out pending bytes; -1 on failure (the stream's error flag is set).
int stream_flush(DosStream *stream);
// Makes the buffer ready to give bytes; 0 at end of file or on failure.
int stream_fill(DosStream *stream);
// Empties the buffer without moving the stream's position.
int stream_settle(DosStream *stream);
// Puts the buffer into the writing state.
void stream_prepare_write(DosStream *stream);
// Parses an fopen mode: the stream flags, and DOS open access or 'c'reate.
int stream_mode(const char *mode, uint8_t *flags, char *how);
// Flushes a device stream at the end of a library call.
void stream_end_call(DosStream *stream);

#endif
