// CRC-32 with one shared register: the table and the block update.
#include "archive/crc32.h"

#include "platform_limits.h"

uint32_t crc_register;
uint32_t crc_table[256];

#if PLATFORM_CRC_SLICES == 8
// crc_slices[k][b]: the table entry of b followed by k + 1 zero bytes, so
// that eight bytes take eight lookups and no dependent steps between them.
static uint32_t crc_slices[7][256];

static void make_slices(void) {
    for (unsigned i = 0; i < 256; i++) {
        uint32_t value = crc_table[i];
        for (int k = 0; k < 7; k++) {
            value = crc_step(value, 0);
            crc_slices[k][i] = value;
        }
    }
}

static uint32_t load32(const uint8_t *p) { return p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

static uint32_t update_by_eight(uint32_t value, const uint8_t *&block, unsigned &length) {
    for (; length >= 8; length -= 8, block += 8) {
        uint32_t low = value ^ load32(block), high = load32(block + 4);
        value = crc_slices[6][low & 0xFF] ^ crc_slices[5][(low >> 8) & 0xFF] ^ crc_slices[4][(low >> 16) & 0xFF] ^
                crc_slices[3][low >> 24] ^ crc_slices[2][high & 0xFF] ^ crc_slices[1][(high >> 8) & 0xFF] ^
                crc_slices[0][(high >> 16) & 0xFF] ^ crc_table[high >> 24];
    }
    return value;
}
#endif

void crc_make_table(void) {
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t value = i;
        for (int bit = 0; bit < 8; bit++) value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        crc_table[i] = value;
    }
#if PLATFORM_CRC_SLICES == 8
    make_slices();
#endif
}

// Rounds of four bytes keep the register in a local across the round; the
// last one to three bytes go singly. Where the platform has the room, eight
// bytes at a time go first.
void crc_update(const uint8_t *block, uint16_t block_length) {
    uint32_t value = crc_register;
    unsigned length = block_length;
#if PLATFORM_CRC_SLICES == 8
    value = update_by_eight(value, block, length);
#endif
    unsigned rounds = length >> 2;
    while (rounds--) {
        value = crc_step(value, block[0]);
        value = crc_step(value, block[1]);
        value = crc_step(value, block[2]);
        value = crc_step(value, block[3]);
        block += 4;
    }
    for (unsigned rest = length & 3; rest; rest--) value = crc_step(value, *block++);
    crc_register = value;
}
