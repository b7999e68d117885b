// Decompression: what the plain loop and the fast loop hand to the host.
#include "decode/loops.h"

#include "base/crc32.h"

int32_t progress_count(uint32_t produced) { return produced > 0x7FFFFFFFu ? 0x7FFFFFFF : (int32_t)produced; }

void show_decode_progress(Engine &e, int32_t bytes_done) { e.host.progress(e.host.context, bytes_done); }

void output_block(Engine &e, const uint8_t *block, uint16_t length) {
    crc_update(e.archive.crc, block, length);
    note_failure(e.archive.status, e.host.block(e.host.context, block, length));
}
