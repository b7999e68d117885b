// TICKS.EXE [/Rn] [/Mk] PROGRAM [ARGUMENT...]: runs PROGRAM (n times with
// /Rn) with the arguments as its command tail and prints, behind what
// PROGRAM printed, one line
//   ticks T exit E free F
// T the BIOS timer ticks (18.2 a second, the word pair at 0040:006C) that
// passed during the runs, E the last run's exit code, F the bytes of the
// largest free block of DOS memory just before the first run. Under DOSBox
// at a fixed cycle rate the emulated clock follows the emulated
// instructions, so T measures the program's work and not DOSBox's start or
// the host's load. With /Mk all memory but k KiB in one block is taken
// first, so that PROGRAM (with the copy of the environment DOS makes for
// it) has those k KiB, as DOS's MEM would report them as the largest
// executable program size.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/dos/runtime/internal.h"
#include "platform/platform.h"

static uint32_t bios_ticks(void) {
    return far_word(0x40, 0x6C) | (uint32_t)far_word(0x40, 0x6E) << 16;
}

enum { TICKS_PER_DAY = 0x1800B0 };  // the count goes back to 0 at midnight

// The largest free block of DOS memory, in paragraphs.
static uint16_t largest_free_block(void) {
    DosRegisters r = {0x4800, 0xFFFF, 0, 0, 0, 0};
    dos_call(&r);  // fails, and tells the largest block in BX
    return r.bx;
}

// This program down to its code and data segment, then a block that leaves
// kib KiB of the largest free one.
static void leave_free(unsigned kib) {
    memory_call(0x4A00, dos_psp_segment, (uint16_t)(data_segment() + 0x1000 - dos_psp_segment), 0);
    uint16_t left = (uint16_t)(kib * 64), largest = largest_free_block(), block;
    if (largest > left) memory_call(0x4800, 0, (uint16_t)(largest - left), &block);
}

int main(int argc, char **argv) {
    unsigned runs = 1, kib = 0;
    for (; argc > 1 && argv[1][0] == '/'; argc--, argv++) {
        char option = (char)(argv[1][1] | 0x20);
        if (option == 'r') runs = (unsigned)atoi(argv[1] + 2);
        if (option == 'm') kib = (unsigned)atoi(argv[1] + 2);
    }
    if (argc < 2 || runs < 1) {
        printf("usage: TICKS [/Rn] [/Mk] PROGRAM [ARGUMENT...]\n");
        return 255;
    }
    char tail[130];
    int length = 1;
    for (int i = 2; i < argc && length + (int)strlen(argv[i]) + 1 < 127; i++) length += sprintf(tail + length, " %s", argv[i]);
    tail[0] = (char)(length - 1);
    tail[length] = '\r';
    if (kib) leave_free(kib);
    uint32_t free_bytes = (uint32_t)largest_free_block() * 16;
    uint32_t start = bios_ticks();
    for (unsigned run = 0; run < runs; run++) dos_run_program(argv[1], tail);
    uint32_t end = bios_ticks();
    DosRegisters r = {0x4D00, 0, 0, 0, 0, 0};
    dos_call(&r);
    uint32_t passed = end >= start ? end - start : end + TICKS_PER_DAY - start;
    printf("ticks %lu exit %u free %lu\n", (unsigned long)passed, r.ax & 0xFF, (unsigned long)free_bytes);
    return 0;
}
