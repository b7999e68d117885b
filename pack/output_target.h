// Where the packer's outputs go. Each is written into a temporary first: a
// regular file (or one not there yet) is then replaced by renaming the
// temporary over it, so that it is never left half written; a FIFO, a
// device or standard output ("-") is never replaced but gets the finished
// temporary's bytes as a stream. A terminating signal removes the
// temporary.
#ifndef ZUV_OUTPUT_TARGET_H
#define ZUV_OUTPUT_TARGET_H

#include <cstdint>
#include <string>
#include <vector>

namespace zuv {

struct OutputTarget {
    std::string path;       // as given, for messages; "-" is standard output
    bool stream = false;    // written into, not replaced
    std::string temporary;  // PATH.zuv-XXXXXX beside a file, zuv-XXXXXX in TMPDIR for a stream
    int fd = -1;            // the temporary, open for reading and writing
};

// From now on SIGTERM, SIGINT, SIGHUP, SIGQUIT and SIGPIPE remove the
// temporary being written, then end the process as the signal would have.
// A signal ignored when zuv started (nohup, a background job) stays ignored.
void remove_temporary_on_signals();
// Also runs cleanup (async-signal-safe, as it runs in the handler) before
// such a signal ends the process: the reading modes' own temporaries and
// the terminal's echo.
void also_on_terminating_signals(void (*cleanup)());

// Creates the temporary for path. A directory or a socket cannot take an
// archive and is refused. Throws std::runtime_error.
OutputTarget open_output(const std::string &path);
// Puts the complete temporary in place and closes it; on failure the
// temporary is removed and std::runtime_error thrown.
void commit_output(OutputTarget &target);
// Closes and removes the temporary.
void discard_output(OutputTarget &target);

// Writes bytes as path through a temporary.
void write_whole_file(const std::string &path, const std::vector<uint8_t> &bytes);

}  // namespace zuv

#endif
