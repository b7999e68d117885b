// CRC-32: the table and the block update.
#include "base/crc32.h"

#include "platform_limits.h"

#if PLATFORM_CRC_LIBRARY
#include <libdeflate.h>
#elif PLATFORM_CRC_ROUTINE
// The DOS runtime's routine in assembly (platform/dos/crc_block.S).
extern "C" __attribute__((regparm(0))) uint32_t dos_crc_block(uint32_t value, const uint8_t *block, uint32_t length);
#endif

uint32_t crc_table[256];

void crc_make_table(void) {
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t value = i;
        for (int bit = 0; bit < 8; bit++) value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        crc_table[i] = value;
    }
}

// The one seam to the platform's CRC. Natively libdeflate's (carry-less
// multiplication where the processor has it); it takes and gives the
// complemented register, ours is the plain one. On DOS the table, in the
// runtime's routine; elsewhere without the library the same in C, four
// bytes a round with the register in a local, the last one to three singly.
uint32_t crc_block(uint32_t value, const uint8_t *block, size_t length) {
#if PLATFORM_CRC_LIBRARY
    return ~libdeflate_crc32(~value, block, length);
#elif PLATFORM_CRC_ROUTINE
    return dos_crc_block(value, block, (uint32_t)length);
#else
    for (size_t rounds = length >> 2; rounds; rounds--) {
        value = crc_step(value, block[0]);
        value = crc_step(value, block[1]);
        value = crc_step(value, block[2]);
        value = crc_step(value, block[3]);
        block += 4;
    }
    for (unsigned rest = (unsigned)length & 3; rest; rest--) value = crc_step(value, *block++);
    return value;
#endif
}
