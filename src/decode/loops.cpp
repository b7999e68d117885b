// Decompression: what the plain loop and the fast loop hand to the host,
// and which builds of the fast loop this processor runs.
#include "decode/loops.h"

#include "base/crc32.h"

int32_t progress_count(uint32_t produced) { return produced > 0x7FFFFFFFu ? 0x7FFFFFFF : (int32_t)produced; }

void show_decode_progress(Engine &e, int32_t bytes_done) { e.host.progress(e.host.context, bytes_done); }

void output_block(Engine &e, const uint8_t *block, uint16_t length) {
    crc_update(e.archive.crc, block, length);
    note_failure(e.archive.status, e.host.block(e.host.context, block, length));
}

// Whether this processor runs a build of the fast loop: the form for this
// processor and the one for every processor run on any.
bool fast_loop_form_runs(FastLoopForm form) {
#if defined(__x86_64__)
    if (form == FAST_LOOP_WITH_BMI2) return __builtin_cpu_supports("bmi2");
    if (form == FAST_LOOP_WITH_BEXTR) return __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
#endif
    return form == FAST_LOOP_FOR_THIS_PROCESSOR || form == FAST_LOOP_FOR_EVERY_PROCESSOR;
}
