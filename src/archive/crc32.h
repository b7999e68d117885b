// CRC-32 of IEEE 802.3 (reflected, polynomial 0xEDB88320) with one shared
// register. Users set crc_register to 0xFFFFFFFF before their data.
#ifndef ZEDEVU_CRC32_H
#define ZEDEVU_CRC32_H

#include <stddef.h>
#include <stdint.h>

extern uint32_t crc_register;
extern uint32_t crc_table[256];

void crc_make_table(void);
// The register value after length bytes of block, from value.
uint32_t crc_block(uint32_t value, const uint8_t *block, size_t length);
// crc_register through length bytes of block.
void crc_update(const uint8_t *block, uint16_t length);
inline uint32_t crc_step(uint32_t value, uint8_t byte) {
    return (value >> 8) ^ crc_table[(value ^ byte) & 0xFF];
}

#endif
