// Member output: the data sink. Every decoded block goes, while a member
// file is open, to that file.
#include <stdio.h>

#include "base/run_state.h"
#include "output/run_engine.h"
#include "output/sink.h"
#include "platform_limits.h"
#include "progress/progress.h"
#include "report/report.h"

static void write_all(const uint8_t *bytes, uint16_t length, FILE *file) {
    if (fwrite(bytes, 1, length, file) != length) fatal_error(WRITE_ERROR);
}

// Natively a text member's bytes go to the stream in pieces rather than
// one call per byte: the stream stores them alike (a text stream makes its
// line ends the same way either way), and a write that fails is the same
// fatal error. Masked bytes pass through a buffer on the stack, since the
// block itself is the window and must keep bit 7 for later matches.
enum { TEXT_PIECE_SIZE = 1024 };
static void write_text_in_pieces(const uint8_t *block, uint16_t length, uint8_t mask, FILE *file) {
    if (mask == 0xFF) {
        write_all(block, length, file);
        return;
    }
    uint8_t piece[TEXT_PIECE_SIZE];
    for (uint16_t done = 0; done < length;) {
        uint16_t n = (uint16_t)(length - done < TEXT_PIECE_SIZE ? length - done : TEXT_PIECE_SIZE);
        for (uint16_t i = 0; i < n; i++) piece[i] = (uint8_t)(block[done + i] & mask);
        write_all(piece, n, file);
        done = (uint16_t)(done + n);
    }
}

// The runner's own write: a failure ends the run here, with the message
// and clean-up of every fatal error.
EngineStatus sink_block(void *, const uint8_t *block, uint16_t length) {
    // Once per block, so that a break is noticed during a long member too.
    poll_break();
    FILE *file = run.state.output_file;
    if (!file) return ENGINE_OK;
    const MemberHeader *m = &run_engine.archive.member;
    if (m->file_type == TYPE_TEXT) {
        // Text from another system may use bit 7; a DOS text file does not.
        uint8_t mask = m->host_os != HOST_MSDOS ? 0x7F : 0xFF;
        if (PLATFORM_FAST_DECODE) {
            write_text_in_pieces(block, length, mask, file);
            return ENGINE_OK;
        }
        for (uint16_t i = 0; i < length; i++)
            if (putc(block[i] & mask, file) == EOF) fatal_error(WRITE_ERROR);
        return ENGINE_OK;
    }
    write_all(block, length, file);
    return ENGINE_OK;
}

static void show_member_progress(void *, int32_t bytes_done) { show_progress(bytes_done); }

void attach_run_engine(FILE *archive) {
    run_engine.archive.file = archive;
    run_engine.host.block = sink_block;
    run_engine.host.progress = show_member_progress;
}

// The last bytes of a member leave the stream buffer only when the file is
// closed; a failure there is the same short write.
void close_output_file(void) {
    FILE *file = run.state.output_file;
    run.state.output_file = 0;
    if (fclose(file) != 0) fatal_error(WRITE_ERROR);
}
