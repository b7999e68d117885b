// Run control: the module's whole state back to what it is at process
// start, for the tests and the fuzz targets, which run one input after
// another in one process. The stub never calls it: DOS zeroes the data
// segment at start and the process ends after one run.
#include <stdlib.h>
#include <string.h>

#include "archive/archive.h"
#include "archive/crc32.h"
#include "control/control.h"
#include "decode/bit_input.h"
#include "decode/decode.h"
#include "progress/progress.h"
#include "select/select.h"

// Every global record of the module and every file's own flags. Left
// alone: the CRC table (built once, the same for every run), the fast
// loop's tables (built at every block header) and the scratch buffers
// that every use fills before it reads them (the header buffer, the
// archive's stream buffer, the bit input's and the fast loop's buffers,
// the target path, the copy of the default-switch line). Open files are
// the caller's to close first.
void reset_module_state(void) {
    for (int i = 0; i < file_spec_list.count && i < MAX_FILE_SPECS; i++) free(file_spec_list.entries[i]);
    memset(&file_spec_list, 0, sizeof file_spec_list);
    memset(&run_options, 0, sizeof run_options);
    memset(&run_state, 0, sizeof run_state);
    memset(&member_header, 0, sizeof member_header);
    compressed_left = 0;
    progress_total = 0;
    crc_register = 0;
    memset(&bit_reader, 0, sizeof bit_reader);
    memset(&keystream, 0, sizeof keystream);
    memset(&bit_input, 0, sizeof bit_input);
    reset_decode_tables();
    memset(window, 0, sizeof window);
    plain_loop_only = false;
    fast_loop_form = FAST_LOOP_FOR_THIS_PROCESSOR;
    console_reset();
    progress_reset();
}
