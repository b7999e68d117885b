// Member output: the data sink. Every decoded block goes to the CRC first
// and then, while a member file is open, to that file.
#include <stdio.h>

#include "archive/archive.h"
#include "archive/crc32.h"
#include "control/control.h"
#include "output/output.h"

static const char WRITE_ERROR[] = "Nedokazu zapsat data do souboru!  Neni jiz zaplnen disk?";

void output_block(const uint8_t *block, uint16_t length) {
    crc_update(block, length);
    output_counted_block(block, length);
}

void output_counted_block(const uint8_t *block, uint16_t length) {
    // Once per block, so that a break is noticed during a long member too.
    poll_break();
    FILE *file = run_state.output_file;
    if (!file) return;
    if (member_header.file_type == TYPE_TEXT) {
        // Text from another system may use bit 7; a DOS text file does not.
        uint8_t mask = member_header.host_os != HOST_MSDOS ? 0x7F : 0xFF;
        for (uint16_t i = 0; i < length; i++)
            if (putc(block[i] & mask, file) == EOF) fatal_error(WRITE_ERROR);
        return;
    }
    if (fwrite(block, 1, length, file) != length) fatal_error(WRITE_ERROR);
}

// The last bytes of a member leave the stream buffer only when the file is
// closed; a failure there is the same short write.
void close_output_file(void) {
    FILE *file = run_state.output_file;
    run_state.output_file = 0;
    if (fclose(file) != 0) fatal_error(WRITE_ERROR);
}
