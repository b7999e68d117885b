// Member output: the data sink, below the decoders that fill it. Every
// decoded block goes to the CRC first and then, while a member file is
// open, to that file.
#ifndef ZEDEVU_SINK_H
#define ZEDEVU_SINK_H

#include <stdint.h>

void output_block(const uint8_t *block, uint16_t length);
// Closes output_file; a failure to write its last bytes is fatal.
void close_output_file(void);

#endif
