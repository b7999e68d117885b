// What ended a piece of the engine's work (the archive reader, the decoder,
// the envelope check), handed back to whoever called it. The DOS runner
// turns each into its message and exit; the reading interface into its
// reasons.
#ifndef ZEDEVU_ENGINE_STATUS_H
#define ZEDEVU_ENGINE_STATUS_H

#include <stdint.h>

enum EngineStatus : uint8_t {
    ENGINE_OK = 0,
    ENGINE_DAMAGED_HEADER,  // no header where one must be, or one out of range
    ENGINE_HEADER_CRC,      // a header's stored CRC does not match it
    ENGINE_DAMAGED_TABLE,   // compressed data that no valid code describes
    ENGINE_READ_ERROR,      // the file ends inside a header or a member's data
    ENGINE_SEEK_ERROR,      // a position the file cannot reach
    ENGINE_BREAK,           // a break asked for while the engine worked
    ENGINE_SINK_FAILED      // the sink did not take a block
};

// The first failure of a piece of work is the one it reports: a later one
// is a consequence of it.
inline void note_failure(EngineStatus &status, EngineStatus failure) {
    if (status == ENGINE_OK) status = failure;
}

#endif
