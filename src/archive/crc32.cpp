// CRC-32 with one shared register: the table and the block update.
#include "archive/crc32.h"

uint32_t crc_register;
uint32_t crc_table[256];

void crc_make_table(void) {
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t value = i;
        for (int bit = 0; bit < 8; bit++) value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        crc_table[i] = value;
    }
}

// Rounds of four bytes keep the register in a local across the round; the
// last one to three bytes go singly.
void crc_update(const uint8_t *block, uint16_t length) {
    uint32_t value = crc_register;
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
