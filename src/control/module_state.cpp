// Run control: the module's whole state back to what it is at process
// start, for the tests and the fuzz targets, which run one input after
// another in one process. The stub never calls it: DOS zeroes the data
// segment at start and the process ends after one run.
#include <stdlib.h>

#include "control/control.h"
#include "output/run_engine.h"

// The two records of the module back to their start: the run (its options,
// state and file specs) and the runner's engine (its CRC register, header,
// bit input, tables and window alike). Left alone: the CRC table (built
// once, the same for every run) and the scratch buffers that every use
// fills before it reads them. Open files are the caller's to close first.
void reset_module_state(void) {
    for (int i = 0; i < run.file_specs.count && i < MAX_FILE_SPECS; i++) free(run.file_specs.entries[i]);
    run = Run();
    run_engine = Engine();
}
