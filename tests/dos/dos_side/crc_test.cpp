// CRCTEST.EXE: the stub's crc_block under DOSBox over pieces of a fixed
// pattern, at every remainder of four and at odd starts, whole and split in
// two calls that carry the register; crc_test.cpp on the host checks each
// line against a bitwise reference.
#include <stdio.h>

#include "../routine_pattern.h"
#include "base/crc32.h"

static uint8_t pattern[ROUTINE_PATTERN_SIZE];

int main(int, char **) {
    crc_make_table();
    fill_routine_pattern(pattern);
    for (uint16_t start : ROUTINE_STARTS) {
        for (uint16_t length : ROUTINE_LENGTHS) {
            const uint8_t *block = pattern + start;
            uint32_t whole = crc_block(CRC_START, block, length);
            uint32_t split = crc_block(crc_block(CRC_START, block, length / 2), block + length / 2, length - length / 2);
            printf("%u %u %08lX %08lX\n", start, length, (unsigned long)whole, (unsigned long)split);
        }
    }
    return 0;
}
