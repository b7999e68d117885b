// Fuzz target: one member's data through the window decoder or the stored
// copy, with the CRC check. Input: a control byte (bit 0 garbled, bit 1
// text, bit 2 stored, bit 3 another host), three bytes of original size
// of which 18 bits count (so that no input asks for more than 256 KiB, some
// windows of output, and each run is quick), then the member's data.
#include <stdio.h>
#include <string.h>

#include "archive/archive.h"
#include "control/control.h"
#include "harness.h"
#include "output/output.h"

namespace {

void decode_member(void *) { decode_and_check(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 4) return 0;
    fuzz_setup();
    fuzz_reset();
    uint8_t control = data[0];
    MemberHeader *m = &member_header;
    m->garbled = control & 1;
    m->file_type = (control & 2) ? 1 : 0;
    m->method = (control & 4) ? 0 : 1;
    m->host_os = (control & 8) ? 2 : 0;
    m->password_modifier = 0x5A;
    m->original_size = (int32_t)(data[1] | (data[2] << 8) | ((data[3] & 3) << 16));
    m->compressed_size = (int32_t)(size - 4);
    strcpy(m->name, "MEMBER.BIN");
    m->base_name = m->name;
    compressed_left = m->compressed_size;
    run_options.password = "KEY";
    run_options.flag[switch_index('G')] = true;
    run_options.flag[switch_index('I')] = true;
    run_state.banner_shown = true;
    run_state.run_mode = 'T';
    static uint8_t copy[1 << 20];
    size_t length = size - 4 < sizeof copy ? size - 4 : sizeof copy;
    memcpy(copy, data + 4, length);
    run_state.archive_file = fmemopen(copy, length ? length : 1, "rb");
    if (!length) fgetc(run_state.archive_file);  // an empty stream: at its end at once
    fuzz_call(decode_member, 0);
    fuzz_reset();
    return 0;
}
