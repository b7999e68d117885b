// Member output: the runner's one engine and its host.
#include "output/run_engine.h"

#include "platform/platform.h"
#include "report/report.h"

Engine run_engine;

const char WRITE_ERROR[] = "Nedokazu zapsat data do souboru!  Neni jiz zaplnen disk?";
static const char ARCHIVE_READ_ERROR[] = "Nedokazu precist data z archivu!  Neni archiv poskozen?";

// By status; a break has its own end. The runner's own poll and sink act
// on a break and a failed write themselves, so neither comes back here.
static const char *const ENGINE_MESSAGES[] = {
    0,
    "Hlavicka archivovaneho souboru je poskozena",
    "Chyba CRC v hlavicce archivovaneho souboru",
    "Soubor je poskozen",
    ARCHIVE_READ_ERROR,
    ARCHIVE_READ_ERROR,
    0,
    WRITE_ERROR,
};
static_assert(sizeof ENGINE_MESSAGES / sizeof ENGINE_MESSAGES[0] == ENGINE_SINK_FAILED + 1, "a message per status");

void stop_on_failure(void) {
    EngineStatus status = run_engine.archive.status;
    if (status == ENGINE_OK) return;
    if (status == ENGINE_BREAK) on_break(0);
    if (status == ENGINE_DAMAGED_TABLE && run_engine.archive.member.garbled) dos_pause_seconds(5);
    fatal_error(ENGINE_MESSAGES[status]);
}
