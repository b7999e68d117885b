// What zuv's reading modes are asked to do: --list, --test or --extract,
// over which files, and how members come out.
#ifndef ZUV_READ_OPTIONS_H
#define ZUV_READ_OPTIONS_H

#include <string>
#include <vector>

namespace zuv {

enum ReadMode { PACK = 0, LIST = 'l', TEST = 't', EXTRACT = 'x' };

// What extraction does with a file that is already there.
enum ExistingFiles {
    ASK_OR_SKIP,   // ask on a terminal, skip otherwise (saying so)
    OVERWRITE,
    SKIP_EXISTING,
    KEEP_NEWER     // replace only with a newer member
};

struct ReadOptions {
    ReadMode mode = PACK;
    bool json = false;
    std::string directory;            // -C; empty: the current directory
    bool to_stdout = false;
    ExistingFiles existing = ASK_OR_SKIP;
    bool crlf = false;
    bool quiet = false;
    std::vector<std::string> files;   // the archives, in the order given ("-": standard input)
    std::vector<std::string> names;   // after "--": member names or patterns
};

// The reading mode a first argument chooses, or PACK.
ReadMode read_mode_of(const std::string &first_argument);
// Whether a first argument is -p or --to-stdout, which stand for
// --extract --to-stdout there, as unzip -p does.
bool extracts_to_stdout(const std::string &first_argument);

}  // namespace zuv

#endif
