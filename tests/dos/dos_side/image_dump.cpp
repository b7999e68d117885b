// Linked into a test copy of the stub (IMGDUMP.EXE): before main, writes
// what it finds in memory of its own code and constants to IMAGE.BIN in the
// current directory, to be compared on the host with the image the build
// packed. So the unpacker is checked byte for byte on an image as large as
// the stub's, where code that no test runs would not show a fault.
#include <stdint.h>

#include "platform/dos/runtime/internal.h"

extern "C" char __data_paragraph[], __init_array_start[];

// A block of another segment, written through a buffer of this one.
static void write_far(uint16_t handle, uint16_t segment, uint16_t offset, uint16_t size) {
    static char buffer[512];
    while (size > 0) {
        uint16_t piece = size < sizeof buffer ? size : (uint16_t)sizeof buffer;
        for (uint16_t i = 0; i < piece; i++) buffer[i] = (char)far_byte(segment, (uint16_t)(offset + i));
        handle_write(handle, buffer, piece);
        offset = (uint16_t)(offset + piece);
        size = (uint16_t)(size - piece);
    }
}

__attribute__((constructor)) static void dump_image(void) {
    int handle = handle_create("IMAGE.BIN");
    if (handle < 0) return;
    uint16_t code_segment;
    asm("movw %%cs, %0" : "=r"(code_segment));
    write_far((uint16_t)handle, code_segment, 0, (uint16_t)((uintptr_t)__data_paragraph * 16));
    write_far((uint16_t)handle, data_segment(), 0, (uint16_t)(uintptr_t)__init_array_start);
    handle_close((uint16_t)handle);
}
