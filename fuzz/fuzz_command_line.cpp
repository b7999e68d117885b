// Fuzz target: the command line and the archive's default-switch line.
// Input: the archive comment, a NUL, then arguments separated by NULs; an
// empty argument list lets the comment's default switches act.
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "base/crc32.h"
#include "control/control.h"
#include "harness.h"

namespace {

const char MODULE[] = "SETUP.EXE";

void put16(std::vector<uint8_t> &out, unsigned value) {
    out.push_back((uint8_t)value);
    out.push_back((uint8_t)(value >> 8));
}

// A minimal MZ image and an archive of no members whose comment is given.
std::vector<uint8_t> module_with_comment(const std::string &comment) {
    std::vector<uint8_t> out(32, 0);
    out[0] = 'M';
    out[1] = 'Z';
    out[2] = 32;
    out[4] = 1;
    std::vector<uint8_t> basic(30, 0);
    basic[0] = 30;
    basic[6] = 2;
    basic.push_back('A');
    basic.push_back(0);
    basic.insert(basic.end(), comment.begin(), comment.end());
    basic.push_back(0);
    if (basic.size() > 2600) basic.resize(2600);
    put16(out, 0xEA60);
    put16(out, (unsigned)basic.size());
    out.insert(out.end(), basic.begin(), basic.end());
    uint32_t crc = ~crc_block(CRC_START, basic.data(), basic.size());
    put16(out, crc & 0xFFFF);
    put16(out, crc >> 16);
    put16(out, 0);
    put16(out, 0xEA60);
    put16(out, 0);
    return out;
}

// The argument vector lives outside run_module: an exit of the module
// leaves run_module without its destructors.
struct Arguments {
    std::vector<std::string> texts;
    std::vector<char *> argv;
};

void run_module(void *context) {
    Arguments *arguments = (Arguments *)context;
    zedevu_main((int)arguments->argv.size() - 1, arguments->argv.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_setup();
    fuzz_reset();
    std::string input((const char *)data, size);
    size_t end = input.find('\0');
    std::string comment = input.substr(0, end);
    static Arguments arguments;
    arguments.texts.clear();
    while (end != std::string::npos && arguments.texts.size() < 80) {
        size_t next = input.find('\0', end + 1);
        arguments.texts.push_back(input.substr(end + 1, next == std::string::npos ? std::string::npos : next - end - 1));
        end = next;
    }
    arguments.argv.assign(1, (char *)MODULE);
    for (std::string &text : arguments.texts) arguments.argv.push_back(text.data());
    arguments.argv.push_back(nullptr);
    std::vector<uint8_t> module = module_with_comment(comment);
    fuzz_write_file(MODULE, module.data(), module.size());
    fuzz_call(run_module, &arguments);
    fuzz_reset();
    fuzz_clean_directory(MODULE);
    return 0;
}
