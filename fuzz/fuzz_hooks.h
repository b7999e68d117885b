// Included in front of every module source of the fuzz build: the
// platform's pause and display program are renamed to the harness's, which
// do nothing. (The end of the process is a seam of the platform, which the
// harness supplies; these two sit in the POSIX layer's files beside
// services the fuzz build needs.)
#ifndef ZEDEVU_FUZZ_HOOKS_H
#define ZEDEVU_FUZZ_HOOKS_H

#define dos_pause_seconds fuzz_pause_seconds
#define dos_run_program fuzz_run_program

#endif
