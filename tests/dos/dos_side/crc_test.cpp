// CRCTEST.EXE: the stub's crc_block under DOSBox over pieces of a fixed
// pattern, at every remainder of four and at odd starts, whole and split in
// two calls that carry the register; crc_test.cpp on the host checks each
// line against a bitwise reference.
#include <stdio.h>

#include "base/crc32.h"

static uint8_t pattern[1100];

int main(int, char **) {
    crc_make_table();
    for (unsigned i = 0; i < sizeof pattern; i++) pattern[i] = (uint8_t)(i * 7 + (i >> 3));
    static const uint16_t starts[] = {0, 1, 3};
    static const uint16_t lengths[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 255, 1024};
    for (uint16_t start : starts) {
        for (uint16_t length : lengths) {
            const uint8_t *block = pattern + start;
            uint32_t whole = crc_block(CRC_START, block, length);
            uint32_t split = crc_block(crc_block(CRC_START, block, length / 2), block + length / 2, length - length / 2);
            printf("%u %u %08lX %08lX\n", start, length, (unsigned long)whole, (unsigned long)split);
        }
    }
    return 0;
}
