// Member output: the data sink, the runner's end of the engine. Every
// decoded block (already in the CRC) goes, while a member file is open, to
// that file.
#ifndef ZEDEVU_SINK_H
#define ZEDEVU_SINK_H

#include <stdint.h>
#include <stdio.h>

#include "base/engine_status.h"

// The block to the member file, if one is open; a write that fails (the
// disk is full) ends the run.
// The engine's host block (output/run_engine.cpp): no context.
EngineStatus sink_block(void *, const uint8_t *block, uint16_t length);
// Closes output_file; a failure to write its last bytes is fatal.
void close_output_file(void);

// The runner's engine reads archive, its decoded bytes go to sink_block and
// its progress to the display (progress/progress.h).
void attach_run_engine(FILE *archive);

#endif
