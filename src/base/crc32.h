// CRC-32 of IEEE 802.3 (reflected, polynomial 0xEDB88320). Each user keeps
// its own register and sets it to CRC_START before its data.
#ifndef ZEDEVU_CRC32_H
#define ZEDEVU_CRC32_H

#include <stddef.h>
#include <stdint.h>

enum : uint32_t { CRC_START = 0xFFFFFFFFu };

extern uint32_t crc_table[256];

// Fills crc_table: once, before the first CRC (every run of it writes the
// same values).
void crc_make_table(void);
// The register value after length bytes of block, from value.
uint32_t crc_block(uint32_t value, const uint8_t *block, size_t length);
// The register through length bytes of block.
inline void crc_update(uint32_t &crc, const uint8_t *block, uint16_t length) { crc = crc_block(crc, block, length); }
inline uint32_t crc_step(uint32_t value, uint8_t byte) {
    return (value >> 8) ^ crc_table[(value ^ byte) & 0xFF];
}

#endif
