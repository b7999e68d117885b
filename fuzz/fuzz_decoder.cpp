// Fuzz target: one member's data through the window decoder or the stored
// copy, with the CRC check, once with the fast loop and once with the plain
// loop (the DOS build's): both must end alike in every respect the module
// can see. Input: a control byte (bit 0 garbled, bit 1 text, bit 2 stored,
// bit 3 another host, bits 4 and 5 the build of the fast loop, one of
// FastLoopForm, where the processor runs it), three bytes of original size of which 18 bits count
// (so that no input asks for more than 256 KiB, some windows of output, and
// each run is quick), then the member's data.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "archive/archive.h"
#include "base/crc32.h"
#include "control/control.h"
#include "decode/decode.h"
#include "harness.h"
#include "output/output.h"
#include "output/run_engine.h"

namespace {

void check_member(void *) { decode_and_check(); }

// What a decoded member leaves behind.
struct Outcome {
    int exit_code;
    uint32_t crc;
    int32_t compressed_left;
    long position;
    BitReader view;
    int16_t errors;
    uint8_t window[WINDOW_SIZE];
};

Outcome outcome;  // of the fast loop, then compared with the plain loop's

void run_once(const uint8_t *data, size_t size, bool plain, Outcome *result) {
    fuzz_reset();
    uint8_t control = data[0];
    Engine &e = run_engine;
    MemberHeader *m = &e.archive.member;
    m->garbled = control & 1;
    m->file_type = (control & 2) ? 1 : 0;
    m->method = (control & 4) ? 0 : 1;
    m->host_os = (control & 8) ? 2 : 0;
    m->password_modifier = 0x5A;
    m->original_size = (int32_t)(data[1] | (data[2] << 8) | ((data[3] & 3) << 16));
    m->compressed_size = (int32_t)(size - 4);
    strcpy(m->name, "MEMBER.BIN");
    m->base_name = m->name;
    e.archive.compressed_left = m->compressed_size;
    run.options.password = "KEY";
    run.options.flag[switch_index('G')] = true;
    run.options.flag[switch_index('I')] = true;
    run.state.banner_shown = true;
    run.state.run_mode = 'T';
    static uint8_t copy[1 << 20];
    size_t length = size - 4 < sizeof copy ? size - 4 : sizeof copy;
    memcpy(copy, data + 4, length);
    attach_run_engine(fmemopen(copy, length ? length : 1, "rb"));
    if (!length) fgetc(e.archive.file);  // an empty stream: at its end at once
    e.keystream.password = run.options.password;
    e.plain_loop_only = plain;
    e.fast_loop_form = (FastLoopForm)((control >> 4) & 3);
    result->exit_code = fuzz_call(check_member, 0);
    e.plain_loop_only = false;
    e.fast_loop_form = FAST_LOOP_FOR_THIS_PROCESSOR;
    result->crc = e.archive.crc;
    result->compressed_left = e.archive.compressed_left;
    result->position = ftell(e.archive.file);
    result->view = bit_reader_of(e.bit_input);
    result->errors = run.state.error_count;
    memcpy(result->window, e.window, WINDOW_SIZE);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 4) return 0;
    fuzz_setup();
    static Outcome plain;
    run_once(data, size, false, &outcome);
    run_once(data, size, true, &plain);
    fuzz_reset();
    bool same = outcome.exit_code == plain.exit_code && outcome.crc == plain.crc &&
                outcome.compressed_left == plain.compressed_left && outcome.errors == plain.errors;
    // After a fatal error the file position and the ring are as each loop
    // left them, and nothing looks at them again; otherwise they and the bit
    // position must be the same too.
    if (same && outcome.exit_code < 0)
        same = outcome.position == plain.position && memcmp(&outcome.view, &plain.view, sizeof plain.view) == 0 &&
               memcmp(outcome.window, plain.window, WINDOW_SIZE) == 0;
    if (!same) {
        fprintf(stderr, "fast and plain loops differ: exit %d/%d crc %08x/%08x left %d/%d position %ld/%ld\n",
                outcome.exit_code, plain.exit_code, outcome.crc, plain.crc, outcome.compressed_left,
                plain.compressed_left, outcome.position, plain.position);
        abort();
    }
    return 0;
}
