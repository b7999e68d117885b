// DIGTEST.EXE: the stub's envelope digest under DOSBox over pieces of a
// fixed pattern, at every length up to 9 and longer ones, at odd starts:
// the block whole, split in two calls, and byte by byte; digest_test.cpp
// on the host checks each line against the portable digest's words.
#include <stdio.h>

#include "../routine_pattern.h"
#include "base/crc32.h"
#include "envelope/envelope.h"

static uint8_t pattern[ROUTINE_PATTERN_SIZE];

static void print_words(const EnvelopeDigest &d) {
    printf(" %08lX %08lX %08lX %08lX", (unsigned long)d.e, (unsigned long)d.f, (unsigned long)d.g,
           (unsigned long)d.r);
}

int main(int, char **) {
    crc_make_table();
    fill_routine_pattern(pattern);
    for (uint16_t start : ROUTINE_STARTS) {
        for (uint16_t length : ROUTINE_LENGTHS) {
            const uint8_t *block = pattern + start;
            EnvelopeDigest whole, split, single;
            digest_init(&whole);
            digest_add_block(&whole, block, length);
            digest_init(&split);
            digest_add_block(&split, block, length / 2);
            digest_add_block(&split, block + length / 2, length - length / 2);
            digest_init(&single);
            for (uint16_t i = 0; i < length; i++) digest_add_byte(&single, (char)block[i]);
            printf("%u %u", start, length);
            print_words(whole);
            print_words(split);
            print_words(single);
            printf("\n");
        }
    }
    return 0;
}
