// CRC-32 of IEEE 802.3 (reflected, polynomial 0xEDB88320) with one shared
// register. Users set crc_register to 0xFFFFFFFF before their data.
#ifndef ZEDEVU_CRC32_H
#define ZEDEVU_CRC32_H

#include <stdint.h>

extern uint32_t crc_register;
extern uint32_t crc_table[256];

void crc_make_table(void);
void crc_update(const uint8_t *block, uint16_t length);
inline uint32_t crc_step(uint32_t value, uint8_t byte) {
    return (value >> 8) ^ crc_table[(value ^ byte) & 0xFF];
}

#endif
