// End-to-end harness: runs the real binaries in a temporary directory and
// captures what they print.
#ifndef ZEDEVU_E2E_HARNESS_H
#define ZEDEVU_E2E_HARNESS_H

#include <functional>
#include <string>
#include <vector>

#include "archive_writer.h"

namespace e2e {

struct RunResult {
    std::string output;  // standard output, byte for byte
    std::string errors;  // standard error
    int exit_code = -1;  // -1 when the process did not exit normally
    int signal = 0;      // the signal that ended it, if one did
};

struct RunOptions {
    std::string input;                  // fed to standard input, then end of file
    std::vector<std::string> env;       // extra NAME=VALUE pairs (TZ=UTC is always set)
    unsigned timeout_seconds = 60;
    int interrupt_after_bytes = -1;     // send interrupt_signal once this much output has arrived
    int interrupt_signal = 2;           // SIGINT; 0 sends none
    std::function<void()> after_bytes;  // run once interrupt_after_bytes have arrived, before the signal
    bool small_output_pipe = false;     // standard output's pipe holds one page: the child waits on it
    bool hold_input_open = false;       // no end of file after the input: the child waits on it
    bool raw_terminal_input = false;    // standard input is a terminal in raw mode
    bool only_given_env = false;        // nothing inherited: TZ=UTC, LC_ALL=C and env alone
};

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    const std::string &path() const { return path_; }
    std::string file(const std::string &relative) const { return path_ + "/" + relative; }

  private:
    std::string path_;
};

// Runs program with arguments in directory cwd.
RunResult run(const std::string &program, const std::vector<std::string> &arguments, const std::string &cwd,
              const RunOptions &options = RunOptions());
// Runs zedevu MODULE ARGUMENTS... in cwd.
RunResult run_zedevu(const std::string &module, const std::vector<std::string> &arguments, const std::string &cwd,
                     const RunOptions &options = RunOptions());
// Runs zuv ARGUMENTS... in cwd.
RunResult run_zuv(const std::vector<std::string> &arguments, const std::string &cwd,
                  const RunOptions &options = RunOptions());

void write_file(const std::string &path, const zuv::Bytes &bytes);
void write_file(const std::string &path, const std::string &text);
zuv::Bytes read_file(const std::string &path);
bool file_exists(const std::string &path);
// Names in a directory, sorted, without "." and "..".
std::vector<std::string> list_directory(const std::string &path);

zuv::Bytes bytes_of(const std::string &text);
// A member holding text or bytes, with the given DOS stamp; the rest as the
// writer's defaults.
zuv::Member member_of(const std::string &name, const std::string &text, uint32_t stamp);
zuv::Member member_of(const std::string &name, const zuv::Bytes &data, uint32_t stamp = 0);

// The banner lines the extractor prints for a module file named name.
std::string banner(const std::string &program_name);
// What the extractor prints before it reads the main header: the banner
// and the archive's path as it was given.
std::string opening(const std::string &program_name, const std::string &archive_path);
std::string opening(const std::string &module);
// The opening, the archive's creation date as the extractor prints it
// ("1996-07-05 17:22:24") and the archive's comment.
std::string intro(const std::string &module, const std::string &created, const std::string &comment = "");

}  // namespace e2e

#endif
