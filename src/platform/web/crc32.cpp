// CRC-32 in the browser: WebAssembly has no carry-less multiplication and
// the page has no libdeflate, so the block update takes the table sliced
// sixteen ways (sixteen bytes a step, each looked up in its own table
// built from the plain one), several times faster than a byte a step. It
// stands in for base/crc32.cpp in the web build; the plain table stays
// what crc_step uses.
#include <string.h>

#include "base/crc32.h"

uint32_t crc_table[256];

enum { SLICES = 16 };
// slices[k][b]: the register's change for byte b followed by k zero bytes.
static uint32_t slices[SLICES][256];

void crc_make_table(void) {
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t value = i;
        for (int bit = 0; bit < 8; bit++) value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        crc_table[i] = value;
    }
    memcpy(slices[0], crc_table, sizeof crc_table);
    for (int k = 1; k < SLICES; k++)
        for (int i = 0; i < 256; i++) slices[k][i] = (slices[k - 1][i] >> 8) ^ crc_table[slices[k - 1][i] & 0xFF];
}

static uint32_t load_le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

// The four bytes of word, the first of them lying k + 3 bytes before the
// end of the step.
static uint32_t word_step(uint32_t word, int k) {
    return slices[k + 3][word & 0xFF] ^ slices[k + 2][(word >> 8) & 0xFF] ^ slices[k + 1][(word >> 16) & 0xFF] ^
           slices[k][word >> 24];
}

uint32_t crc_block(uint32_t value, const uint8_t *block, size_t length) {
    for (; length >= SLICES; length -= SLICES, block += SLICES)
        value = word_step(value ^ load_le32(block), 12) ^ word_step(load_le32(block + 4), 8) ^
                word_step(load_le32(block + 8), 4) ^ word_step(load_le32(block + 12), 0);
    for (; length; length--) value = crc_step(value, *block++);
    return value;
}
