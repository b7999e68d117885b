// Run control: the module's whole state back to what it is at process
// start, for the tests and the fuzz targets, which run one input after
// another in one process. The stub never calls it: DOS zeroes the data
// segment at start and the process ends after one run.
#include <stdlib.h>

#include "control/control.h"
#include "output/run_engine.h"
#include "progress/progress.h"
#include "select/select.h"

// Every record of the module back to its start: the run's options and
// state, the file specs, the runner's engine (its CRC register, header,
// bit input, tables and window alike) and the files' own flags. Left alone:
// the CRC table (built once, the same for every run). Open files are the
// caller's to close first.
void reset_module_state(void) {
    for (int i = 0; i < file_spec_list.count && i < MAX_FILE_SPECS; i++) free(file_spec_list.entries[i]);
    file_spec_list = FileSpecList();
    run_options = RunOptions();
    run_state = RunState();
    run_engine = Engine();
    progress_total = 0;
    console_reset();
    progress_reset();
}
