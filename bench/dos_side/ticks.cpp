// TICKS.EXE [/Rn] PROGRAM [ARGUMENT...]: runs PROGRAM (n times with /Rn)
// with the arguments as its command tail and prints, behind what PROGRAM
// printed, one line
//   ticks T exit E
// T the BIOS timer ticks (18.2 a second, the word pair at 0040:006C) that
// passed during the runs, E the last run's exit code. Under DOSBox at a fixed
// cycle rate the emulated clock follows the emulated instructions, so T
// measures the program's work and not DOSBox's start or the host's load.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/dos/runtime/internal.h"
#include "platform/platform.h"

static uint32_t bios_ticks(void) {
    return far_word(0x40, 0x6C) | (uint32_t)far_word(0x40, 0x6E) << 16;
}

enum { TICKS_PER_DAY = 0x1800B0 };  // the count goes back to 0 at midnight

int main(int argc, char **argv) {
    unsigned runs = 1;
    if (argc > 1 && argv[1][0] == '/' && (argv[1][1] | 0x20) == 'r') {
        runs = (unsigned)atoi(argv[1] + 2);
        argc--;
        argv++;
    }
    if (argc < 2 || runs < 1) {
        printf("usage: TICKS [/Rn] PROGRAM [ARGUMENT...]\n");
        return 255;
    }
    char tail[130];
    int length = 1;
    for (int i = 2; i < argc && length + (int)strlen(argv[i]) + 1 < 127; i++) length += sprintf(tail + length, " %s", argv[i]);
    tail[0] = (char)(length - 1);
    tail[length] = '\r';
    uint32_t start = bios_ticks();
    for (unsigned run = 0; run < runs; run++) dos_run_program(argv[1], tail);
    uint32_t end = bios_ticks();
    DosRegisters r = {0x4D00, 0, 0, 0, 0, 0};
    dos_call(&r);
    uint32_t passed = end >= start ? end - start : end + TICKS_PER_DAY - start;
    printf("ticks %lu exit %u\n", (unsigned long)passed, r.ax & 0xFF);
    return 0;
}
