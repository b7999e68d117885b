// Fuzz target: a whole module file, run with one of several command lines
// (the first input byte picks it).
#include <stddef.h>
#include <stdint.h>

#include "control/control.h"
#include "harness.h"

namespace {

const char MODULE[] = "SETUP.EXE";

struct CommandLine {
    int count;
    const char *arguments[4];
};

// Without arguments the archive's default-switch line decides.
const CommandLine COMMAND_LINES[] = {
    {1, {MODULE}},
    {2, {MODULE, "-t"}},
    {2, {MODULE, "-l"}},
    {2, {MODULE, "-v"}},
    {2, {MODULE, "-tgKEY"}},
    {3, {MODULE, "-yi", "OUT\\"}},
    {3, {MODULE, "-ygKEY", "*.*"}},
    {2, {MODULE, "-vp"}},
};

void run_module(void *context) {
    const CommandLine *line = (const CommandLine *)context;
    char *argv[5] = {};
    for (int i = 0; i < line->count; i++) argv[i] = (char *)line->arguments[i];
    zedevu_main(line->count, argv);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    fuzz_setup();
    fuzz_reset();
    const CommandLine *line = &COMMAND_LINES[data[0] % (sizeof COMMAND_LINES / sizeof COMMAND_LINES[0])];
    fuzz_write_file(MODULE, data + 1, size - 1);
    fuzz_call(run_module, (void *)line);
    fuzz_reset();
    fuzz_clean_directory(MODULE);
    return 0;
}
