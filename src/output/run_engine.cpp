// Member output: the runner's one engine and its host.
#include "output/run_engine.h"

#include "control/report.h"
#include "output/sink.h"
#include "platform/platform.h"
#include "progress/progress.h"

Engine run_engine;

static EngineStatus write_member_block(void *, const uint8_t *bytes, uint16_t length) {
    return sink_block(bytes, length);
}

static void show_member_progress(void *, int32_t bytes_done) { show_progress(bytes_done); }

void attach_run_engine(FILE *archive) {
    run_engine.archive.file = archive;
    run_engine.host.block = write_member_block;
    run_engine.host.progress = show_member_progress;
}

void stop_on_failure(EngineStatus status, bool garbled_member) {
    if (status == ENGINE_OK) return;
    if (status == ENGINE_DAMAGED_TABLE && garbled_member) dos_pause_seconds(5);
    end_run_on(status);
}
