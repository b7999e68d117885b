// Runs DOS programs under DOSBox, many at one start: each case gets its own
// directory, its answers from a file through `<`, its output in a file
// through `>`, and its exit code from an ascending ERRORLEVEL ladder.
#ifndef ZEDEVU_DOSBOX_RUNNER_H
#define ZEDEVU_DOSBOX_RUNNER_H

#include <string>
#include <vector>

#include "archive_writer.h"

namespace dosbox {

struct DosCase {
    std::string program;                 // an 8.3 name in the root: C:\NAME
    std::vector<std::string> arguments;  // the command tail's words
    std::string input;                   // standard input (always redirected)
    std::vector<std::string> environment;  // SET lines before the start
    std::vector<std::string> files;        // host files copied into its directory first
};

struct DosResult {
    std::string output;  // standard output, line ends as DOS wrote them
    int exit_code = -1;  // -1 when the ladder left nothing (the start never ended)
    std::string directory;  // host path of the case's directory (C:\Cnn)
};

// The DOS name of a case's directory, and of the files beside it.
std::string case_name(size_t index);

// Runs every case in root (mounted as C:) in one DOSBox start. The programs
// must already be in root. Cases run in C:\Cnn, created empty beforehand.
std::vector<DosResult> run_batch(const std::string &root, const std::vector<DosCase> &cases,
                                 unsigned timeout_seconds = 120);

// CR LF to LF.
std::string unix_lines(const std::string &text);
// Every occurrence of from replaced by to.
std::string replace_all(std::string text, const std::string &from, const std::string &to);

// Regular files under directory, as relative names (sorted) with contents.
std::vector<std::pair<std::string, zuv::Bytes>> tree_of(const std::string &directory);

}  // namespace dosbox

#endif
