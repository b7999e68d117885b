// Member output: the runner's one engine and its host.
#include "output/run_engine.h"

#include "platform/platform.h"
#include "report/report.h"

Engine run_engine;

// External only because the header declares it extern; a plain const array would be local here and
// sink.cpp would not link.
const char WRITE_ERROR[] = "Nedokazu zapsat data do souboru!  Neni jiz zaplnen disk?";
static const char ARCHIVE_READ_ERROR[] = "Nedokazu precist data z archivu!  Neni archiv poskozen?";

void stop_on_failure(void) {
    EngineStatus status = run_engine.archive.status;
    if (status == ENGINE_OK) return;
    if (status == ENGINE_BREAK) on_break(0);
    switch (status) {
    // No case ends in a break: each relies on fatal_error not returning, or the next case would
    // run too.
    case ENGINE_DAMAGED_HEADER: fatal_error("Hlavicka archivovaneho souboru je poskozena");
    case ENGINE_HEADER_CRC: fatal_error("Chyba CRC v hlavicce archivovaneho souboru");
    case ENGINE_DAMAGED_TABLE:
        if (run_engine.archive.member.garbled) dos_pause_seconds(5);
        fatal_error("Soubor je poskozen");
    case ENGINE_SINK_FAILED: fatal_error(WRITE_ERROR);
    // Every status without a case above lands here and is reported as a read error.
    default: fatal_error(ARCHIVE_READ_ERROR);
    }
}
