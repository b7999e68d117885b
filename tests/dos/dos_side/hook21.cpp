// HOOK21.EXE [/Bn] LOG PROGRAM [ARGUMENT...]: runs PROGRAM with the INT 21h
// hook of hook21.S in place (with /Bn raising INT 23h on the n-th write to a
// file), then writes one line per recorded call to LOG
//   5701 DATE TIME         (hexadecimal words)
//   4301 ATTRIBUTES PATH
// and ends with the program's exit code.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/dos/runtime/dos_call.h"
#include "platform/platform.h"

struct HookRecord {
    uint16_t function, cx, dx, bx;
    char path[64];
};
static_assert(sizeof(HookRecord) == 72, "the record layout of hook21.S");

extern "C" uint16_t hook21_count;
extern "C" HookRecord hook21_records[];
extern "C" __attribute__((regparm(0))) void hook21_install(void);
extern "C" __attribute__((regparm(0))) void hook21_remove(void);

static char *environment_block(const char *program, char **allocation) {
    unsigned strings = dos_environment_size();
    size_t name_size = strlen(program) + 1;
    *allocation = (char *)malloc(strings + 3 + name_size + 15);
    char *block = (char *)(((unsigned long)*allocation + 15) & ~15ul);
    dos_environment_copy(block);
    block[strings] = 0;
    block[strings + 1] = 1;
    block[strings + 2] = 0;
    memcpy(block + strings + 3, program, name_size);
    return block;
}

static void set_break_countdown(uint16_t writes) {
    asm volatile("movw %0, %%cs:hook21_break_countdown" : : "r"(writes) : "memory");
}

int main(int argc, char **argv) {
    if (argc > 1 && argv[1][0] == '/' && (argv[1][1] | 0x20) == 'b') {
        set_break_countdown((uint16_t)atoi(argv[1] + 2));
        argc--;
        argv++;
    }
    if (argc < 3) return 255;
    char tail[130];
    int length = 1;
    tail[1] = 0;
    for (int i = 3; i < argc && length + (int)strlen(argv[i]) + 1 < 127; i++) length += sprintf(tail + length, " %s", argv[i]);
    tail[0] = (char)(length - 1);
    tail[length] = '\r';
    char *allocation;
    char *block = environment_block(argv[2], &allocation);
    hook21_install();
    dos_run_program(argv[2], block, tail);
    hook21_remove();
    DosRegisters r = {0x4D00, 0, 0, 0, 0, 0};
    dos_call(&r);
    FILE *log = fopen(argv[1], "w");
    if (!log) return 254;
    for (unsigned i = 0; i < hook21_count; i++) {
        const HookRecord *record = &hook21_records[i];
        if (record->function == 0x5701)
            fprintf(log, "5701 %04X %04X\n", record->dx, record->cx);
        else
            fprintf(log, "4301 %04X %s\n", record->cx, record->path);
    }
    fclose(log);
    return r.ax & 0xFF;
}
