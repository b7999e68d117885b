// Included in front of every module source of the fuzz build: the C
// library comes first, then its ways out of the process and the platform's
// waits are renamed to the harness's.
#ifndef ZEDEVU_FUZZ_HOOKS_H
#define ZEDEVU_FUZZ_HOOKS_H

#include <stdio.h>
#include <stdlib.h>

extern "C" [[noreturn]] void fuzz_exit(int code);
extern "C" int fuzz_atexit(void (*handler)(void));

#define exit fuzz_exit
#define atexit fuzz_atexit
#define dos_pause_seconds fuzz_pause_seconds
#define dos_run_program fuzz_run_program

#endif
