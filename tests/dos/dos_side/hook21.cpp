// HOOK21.EXE [OPTION...] LOG PROGRAM [ARGUMENT...]: runs PROGRAM with the
// INT 21h hook of hook21.S in place, then writes one line per recorded call
// to LOG
//   5701 DATE TIME         (hexadecimal words)
//   4301 ATTRIBUTES PATH
//   3Dxx PATH              (an open, with /O)
// and ends with the program's exit code. Options:
//   /Bn     INT 23h on the n-th write to a file
//   /Kn     INT 23h on the n-th status check of standard input (0Bh)
//   /Wn     INT 24h (a write-protected disk) on the n-th write to a file
//   /Qn     INT 23h on the n-th read of standard input (3Fh on handle 0);
//           the log then ends with "3F RESTARTED" if the program's
//           handler came back, so that DOS would have read on
//   /Vxxyy  DOS version xx.yy (hexadecimal: /V020B is 2.11)
//   /Atext  with /V, text left where DOS 2.11 keeps the program's path
//   /En     an environment of at least n bytes of strings for PROGRAM:
//           its own and padding strings behind them
//   /L      every lock (5C00h) refused as a network drive's SHARE refuses
//           a region another machine's run has locked
//   /O      every open (3Dh) logged
//   /S      an open with a sharing mode refused as DOS 2 refuses it
//   /R /C /F  standard input reported as a raw device, a cooked device, or
//           its device information query failing
//   /Tn     the time (2Ch) from the hook's clock, which starts at n
//           hundredths of a second after midnight and moves on 5 at each
//           call; the log then ends with "2C CALLS n", the number of calls
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/dos/runtime/internal.h"
#include "platform/platform.h"

struct HookRecord {
    uint16_t function, cx, dx, bx;
    char path[64];
};
static_assert(sizeof(HookRecord) == 72, "the record layout of hook21.S");

extern "C" uint16_t hook21_count;
extern "C" uint8_t hook21_plant_given;
extern "C" char hook21_plant[80];
extern "C" HookRecord hook21_records[];
extern "C" __attribute__((regparm(0))) void hook21_install(void);
extern "C" __attribute__((regparm(0))) void hook21_remove(void);

// Makes this program's own environment at least size bytes of strings, by
// padding strings added behind its own, in a block of DOS memory that
// PSP:2Ch then names: the child gets a copy of it.
static void grow_environment(unsigned size) {
    unsigned strings = dos_environment_size();
    enum { PAD = 100 };  // bytes of one padding string, its NUL included
    unsigned pads = size > strings ? (size - strings + PAD - 1) / PAD : 0;
    uint16_t block, at = 0, source = far_word(dos_psp_segment, 0x2C);
    unsigned total = strings + pads * PAD + 1;
    if (memory_call(0x4800, 0, (uint16_t)((total + 15) / 16), &block) < 0) exit(253);
    for (; at < strings; at++) far_store_byte(block, at, far_byte(source, at));
    for (unsigned n = 0; n < pads; n++) {
        char pad[PAD];
        int length = sprintf(pad, "ZPAD%03u=", n);
        memset(pad + length, 'x', PAD - 1 - (size_t)length);
        pad[PAD - 1] = 0;
        for (unsigned i = 0; i < PAD; i++) far_store_byte(block, at++, (uint8_t)pad[i]);
    }
    far_store_byte(block, at, 0);
    far_store_byte(dos_psp_segment, 0x2C, (uint8_t)block);
    far_store_byte(dos_psp_segment, 0x2D, (uint8_t)(block >> 8));
}

// The hook's settings live in its code segment, the one thing it knows.
#define SET_HOOK_WORD(name, value) asm volatile("movw %0, %%cs:" #name : : "r"((uint16_t)(value)) : "memory")
#define SET_HOOK_BYTE(name, value) asm volatile("movb %0, %%cs:" #name : : "q"((uint8_t)(value)) : "memory")

static void take_option(const char *option) {
    const char *value = option + 2;
    switch (option[1] | 0x20) {
    case 'b': SET_HOOK_WORD(hook21_break_countdown, atoi(value)); break;
    case 'k': SET_HOOK_WORD(hook21_poll_countdown, atoi(value)); break;
    case 'w': SET_HOOK_WORD(hook21_critical_countdown, atoi(value)); break;
    case 'q': SET_HOOK_WORD(hook21_read_countdown, atoi(value)); break;
    case 'v': {
        unsigned version = (unsigned)strtoul(value, 0, 16);
        SET_HOOK_WORD(hook21_version, (version >> 8) | (version & 0xFF) << 8);
        break;
    }
    case 't': {
        uint32_t start = (uint32_t)strtoul(value, 0, 10);
        asm volatile("movl %0, %%cs:hook21_clock\n\tmovb $1, %%cs:hook21_clock_on" : : "r"(start) : "memory");
        break;
    }
    case 'e': grow_environment((unsigned)atoi(value)); break;
    case 'l': SET_HOOK_BYTE(hook21_lock_refused, 1); break;
    case 'o': SET_HOOK_BYTE(hook21_log_opens, 1); break;
    case 's': SET_HOOK_BYTE(hook21_refuse_sharing, 1); break;
    case 'a':
        strncpy(hook21_plant, value, sizeof hook21_plant - 1);
        hook21_plant_given = 1;
        break;
    default: SET_HOOK_BYTE(hook21_stdin_mode, option[1] & ~0x20); break;
    }
}

int main(int argc, char **argv) {
    while (argc > 1 && argv[1][0] == '/') {
        take_option(argv[1]);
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
    hook21_install();
    dos_run_program(argv[2], tail);
    hook21_remove();
    DosRegisters r = {0x4D00, 0, 0, 0, 0, 0};
    dos_call(&r);
    FILE *log = fopen(argv[1], "w");
    if (!log) return 254;
    for (unsigned i = 0; i < hook21_count; i++) {
        const HookRecord *record = &hook21_records[i];
        if (record->function == 0x5701)
            fprintf(log, "5701 %04X %04X\n", record->dx, record->cx);
        else if (record->function >> 8 == 0x3D)
            fprintf(log, "%04X %s\n", record->function, record->path);
        else
            fprintf(log, "4301 %04X %s\n", record->cx, record->path);
    }
    uint16_t clock_calls;
    asm volatile("movw %%cs:hook21_clock_calls, %0" : "=r"(clock_calls));
    if (clock_calls) fprintf(log, "2C CALLS %u\n", clock_calls);
    uint8_t restarted;
    asm volatile("movb %%cs:hook21_read_restarted, %0" : "=q"(restarted));
    if (restarted) fprintf(log, "3F RESTARTED\n");
    fclose(log);
    return r.ax & 0xFF;
}
