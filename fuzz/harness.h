// The fuzz harness: runs the extractor's entry or one of its pieces on
// fuzzer input inside one process, resetting all run state between inputs.
#ifndef ZEDEVU_FUZZ_HARNESS_H
#define ZEDEVU_FUZZ_HARNESS_H

#include <stddef.h>
#include <stdint.h>

// Calls body; a call of exit from the module returns here. Returns the exit
// code, or -1 when body returned normally.
int fuzz_call(void (*body)(void *), void *context);
// Clears every global record of the module and frees what a run allocated.
void fuzz_reset(void);
// Once per process: a private working directory, standard input and output
// on the null device.
void fuzz_setup(void);
// Writes bytes to path in the working directory.
void fuzz_write_file(const char *path, const uint8_t *data, size_t size);
// Empties the working directory but for keep.
void fuzz_clean_directory(const char *keep);

#endif
