// The runtime's one door to DOS: INT 21h with a register record, far
// memory reads, and the process facts the start-up code collects.
#ifndef ZEDEVU_DOS_CALL_H
#define ZEDEVU_DOS_CALL_H

#include <stdint.h>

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

// Set by the start-up code.
extern uint16_t dos_psp_segment;
extern uint16_t dos_version_word;  // major * 256 + minor

// Ctrl-Break: the INT 23h handler only records it; the library delivers it
// (runs the SIGINT handler) at its next safe point. While dos_break_at_once
// is set (a wait for console input), the INT 23h handler delivers it itself.
extern "C" volatile uint8_t dos_break_pending, dos_break_at_once;
void deliver_pending_break(void);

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

#endif
