// Linked into a test copy of the stub: paints the free part of the data
// segment before main and, at exit, appends to C:\STACK.TXT how many bytes
// below the stack top were ever touched. The heap grows from the other end
// and the tests take little of it, so the first 1 KiB above the data is left
// unpainted for it.
#include <stdio.h>
#include <stdlib.h>

#include "platform/dos/runtime/internal.h"

enum : uint8_t { PAINT = 0xA5 };
enum { HEAP_ROOM = 1024, STACK_TOP = 0xFFFC };

static uint16_t painted_from;

static void report_stack(void) {
    uint16_t p = painted_from;
    while (p < STACK_TOP && *(volatile uint8_t *)(uintptr_t)p == PAINT) p++;
    char line[16];
    int length = sprintf(line, "%u\r\n", (unsigned)(STACK_TOP - p));
    int handle = handle_open("C:\\STACK.TXT", 2);
    if (handle < 0) handle = handle_create("C:\\STACK.TXT");
    if (handle < 0) return;
    handle_seek((uint16_t)handle, 0, 2, 0);
    handle_write((uint16_t)handle, line, (uint16_t)length);
    handle_close((uint16_t)handle);
}

__attribute__((constructor)) static void paint_stack(void) {
    uint16_t sp;
    asm volatile("movw %%sp, %0" : "=r"(sp));
    painted_from = (uint16_t)((uintptr_t)__heap_start + HEAP_ROOM);
    for (uint16_t p = painted_from; p < sp - 64; p++) *(volatile uint8_t *)(uintptr_t)p = PAINT;
    atexit(report_stack);
}
