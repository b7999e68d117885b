// Member output: the runner's one engine. The DOS runner reads one archive
// per process, so its engine is one static record (in the DOS data
// segment, as every other record of the run); everything of the runner
// above the engine reads the header and the counts there.
#ifndef ZEDEVU_RUN_ENGINE_H
#define ZEDEVU_RUN_ENGINE_H

#include <stdio.h>

#include "decode/decode.h"

extern Engine run_engine;

// A member file that cannot be written whole (the disk is full).
extern const char WRITE_ERROR[];

// A failure of the runner's engine (its status) ends the run with its
// message: the engine's part of the run's fatal errors. A damaged table of
// a garbled member (most likely a wrong password) ends it after a pause, so
// that guessing passwords stays slow.
void stop_on_failure(void);

#endif
