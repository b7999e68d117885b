// The packer's command line: its options, written once in a table from
// which both the parser and the help text are made.
#ifndef ZUV_OPTIONS_H
#define ZUV_OPTIONS_H

#include <stdint.h>
#include <time.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "path_glob.h"
#include "read_options.h"

namespace zuv {

// A command line that cannot be run: exit status 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Options {
    bool help = false;
    bool version = false;
    bool archive_only = false;
    std::string stub_path;
    size_t gap = 0;
    bool seal = false;
    std::string signature;
    std::string comment;
    std::string archive_name;
    bool has_date = false;
    uint32_t date = 0;
    uint8_t host = 0;
    uint8_t archiver_version = ARCHIVER_VERSION;
    int method = 1;
    bool all_text = false;
    std::vector<std::string> text_extensions;             // upper case, with their dot
    std::map<std::string, std::string> member_comments;   // name as given -> comment
    std::string password;
    int modifier = -1;
    std::string base;
    bool keep_case = false;
    bool dos_names = false;
    std::string name_map;
    std::string code_page = "852";
    bool forward_slashes = false;
    std::vector<Bytes> extended_headers;
    bool verbose = false;
    int jobs = 0;  // 0: one per processor
    bool has_epoch = false;  // SOURCE_DATE_EPOCH is set
    time_t epoch = 0;
    std::string output;
    std::vector<std::string> inputs;  // from the command line, then from --files-from
    PathFilter filter;                // --include and --exclude
    // While parsing: the paths --files-from listed, and the option that
    // reads standard input, if one does.
    std::vector<std::string> listed_inputs;
    std::string standard_input_user;
    ReadOptions read;  // --list, --test, --extract
};

// One option of the command line, for the parser and the help text.
using OptionAction = void (*)(Options &o, const std::string &name, const std::string &value);
struct OptionSpec {
    const char *name;      // nullptr: a heading of the help text
    const char *alias;     // a short form, or nullptr
    const char *argument;  // what the value is called; nullptr: a flag
    const char *help;      // lines of at most 52 characters, '\n' between them
    OptionAction action;   // reading: nullptr for the packing option of the same name
};
struct OptionTable {
    const OptionSpec *entries;
    size_t count;
};

// The options of the reading modes, and the check of a reading command line
// once it is parsed (throws UsageError); pack/read/read_options.cpp.
OptionTable reading_options();
void check_reading_options(Options &o);

// The options of argv; throws UsageError for a bad command line and
// std::runtime_error when a file an option names cannot be read.
Options parse_options(int argc, char **argv);

// A whole file's bytes; throws std::runtime_error when it cannot be read.
Bytes read_file(const std::string &path);

// The text --help prints.
std::string help_text();

// The extractor shows a comment as it is, with no line break after it.
std::string with_line_end(const std::string &text);

}  // namespace zuv

#endif
