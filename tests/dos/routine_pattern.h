// The bytes over which the DOS runtime's routines in assembly are checked
// against their portable forms: a fixed pattern, cut at odd starts into
// pieces of every length up to 9 (each remainder of a four-byte round) and
// longer ones. The programs under DOSBox and the tests on the host share it.
#ifndef ZEDEVU_ROUTINE_PATTERN_H
#define ZEDEVU_ROUTINE_PATTERN_H

#include <stdint.h>

enum { ROUTINE_PATTERN_SIZE = 1100 };
static const uint16_t ROUTINE_STARTS[] = {0, 1, 3};
static const uint16_t ROUTINE_LENGTHS[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 255, 1024};
enum { ROUTINE_PIECES = sizeof ROUTINE_STARTS / sizeof ROUTINE_STARTS[0] * (sizeof ROUTINE_LENGTHS / sizeof ROUTINE_LENGTHS[0]) };

inline void fill_routine_pattern(uint8_t *pattern) {
    for (unsigned i = 0; i < ROUTINE_PATTERN_SIZE; i++) pattern[i] = (uint8_t)(i * 7 + (i >> 3));
}

#endif
