// The two kinds of file system an extraction is tested on: one with unnamed
// files (the one the tests run on), and one without them, which a library
// preloaded into the program under test stands for.
#ifndef ZEDEVU_E2E_FILE_SYSTEMS_H
#define ZEDEVU_E2E_FILE_SYSTEMS_H

#include <stdlib.h>

#include <string>
#include <vector>

#include "harness.h"

namespace e2e {

struct FileSystem {
    const char *what;
    bool unnamed;
};
const FileSystem FILE_SYSTEMS[] = {{"with unnamed files", true}, {"without unnamed files", false}};

// The options of a run on file_system. Under the sanitizers the preloaded
// library may come before their runtime.
inline RunOptions options_on(const FileSystem &file_system, std::vector<std::string> env = {}) {
    RunOptions options;
    options.env = env;
    if (file_system.unnamed) return options;
    options.only_given_env = true;
    const char *sanitizer = getenv("ASAN_OPTIONS");
    options.env.push_back(std::string("ASAN_OPTIONS=") + (sanitizer ? sanitizer : "") + ":verify_asan_link_order=0");
    for (const char *name : {"PATH", "UBSAN_OPTIONS", "TMPDIR"})
        if (getenv(name)) options.env.push_back(std::string(name) + "=" + getenv(name));
    options.env.push_back(std::string("LD_PRELOAD=") + NO_TMPFILE_LIBRARY);
    return options;
}

}  // namespace e2e

#endif
