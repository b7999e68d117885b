// zuv's reading modes on the command line: their own options, for the parser and
// the help text, and the checks of what may go together.
#include "read_options.h"

#include "zuv_options.h"

namespace zuv {

ReadMode read_mode_of(const std::string &argument) {
    if (argument == "--list" || argument == "-l") return LIST;
    if (argument == "--test" || argument == "-t") return TEST;
    if (argument == "--extract" || argument == "-x" || extracts_to_stdout(argument)) return EXTRACT;
    return PACK;
}

bool extracts_to_stdout(const std::string &argument) { return argument == "--to-stdout" || argument == "-p"; }

namespace {

// What to do with files already there: one choice.
void choose_existing(Options &o, ExistingFiles choice) {
    if (o.read.existing != ASK_OR_SKIP && o.read.existing != choice)
        throw UsageError("--overwrite, --skip-existing and --keep-newer exclude each other");
    o.read.existing = choice;
}

// A mode stands first, and once.
void misplaced_mode(Options &, const std::string &name, const std::string &) {
    throw UsageError(name + " comes first, as the mode, and only once");
}

const OptionSpec OPTIONS[] = {
    {nullptr, nullptr, nullptr, "Reading (the mode is the first argument):", nullptr},
    {"--list", "-l", nullptr, "list the members of each FILE: full path, size,\npacked size, method, date, attributes, CRC-32",
     misplaced_mode},
    {"--test", "-t", nullptr, "decode every member and check its CRC-32", misplaced_mode},
    {"--extract", "-x", nullptr, "extract the members", misplaced_mode},
    {"--json", nullptr, nullptr, "with --list: JSON Lines, an object per archive\nand per member (the keys are in zuv(1))",
     [](Options &o, const std::string &, const std::string &) { o.read.json = true; }},
    {"--directory", "-C", "DIR", "extract into DIR (made if missing; default:\nthe current directory)",
     [](Options &o, const std::string &n, const std::string &v) {
         if (v.empty()) throw UsageError(n + " needs a directory");
         o.read.directory = v;
     }},
    {"--to-stdout", "-p", nullptr, "write the members' bytes to standard output;\nas the first argument, the mode --extract with\nit (zuv -p FILE -- NAME)",
     [](Options &o, const std::string &, const std::string &) { o.read.to_stdout = true; }},
    {"--overwrite", nullptr, nullptr, "replace files that are there without asking",
     [](Options &o, const std::string &, const std::string &) { choose_existing(o, OVERWRITE); }},
    {"--skip-existing", nullptr, nullptr, "keep files that are there",
     [](Options &o, const std::string &, const std::string &) { choose_existing(o, SKIP_EXISTING); }},
    {"--keep-newer", nullptr, nullptr, "replace a file only with a newer member; without\n"
     "one of the three, zuv asks on a terminal and\nelse keeps the file, saying so",
     [](Options &o, const std::string &, const std::string &) { choose_existing(o, KEEP_NEWER); }},
    {"--crlf", nullptr, nullptr, "text members with CR LF line ends, as DOS has\nthem (default: as stored, LF)",
     [](Options &o, const std::string &, const std::string &) { o.read.crlf = true; }},
    {"--name-map", nullptr, "FILE", "give members the original names that the map the\npacker wrote with --dos-names records",
     nullptr},
    {"--codepage", nullptr, "CP", "the code page of names and comments (default 852)", nullptr},
    {"--password", nullptr, "PW", "the password of garbled members, taken in the\ncode page as DOS types it (one with a character\n"
     "the page lacks is tried as its UTF-8 bytes, with\na warning); without one, zuv asks on a terminal\n(without echo)",
     nullptr},
    {"--password-file", nullptr, "FILE", "the password from the first line of FILE (\"-\":\nstandard input)", nullptr},
    {"--include", nullptr, "PATTERN", "only the members PATTERN selects, as a NAME does\n(repeatable)", nullptr},
    {"--exclude", nullptr, "PATTERN", "not the members PATTERN selects (repeatable)", nullptr},
    {"--jobs", nullptr, "N", "with --list and --test, read N files at a time\n(default: the number of processors); the output\n"
     "is in the order given", nullptr},
    {"--quiet", nullptr, nullptr, "with --test and --extract, print errors only",
     [](Options &o, const std::string &, const std::string &) { o.read.quiet = true; }},
    {"--version", nullptr, nullptr, "show the version", nullptr},
    {"--help", "-h", nullptr, "show this text", nullptr},
};

}  // namespace

OptionTable reading_options() { return {OPTIONS, sizeof OPTIONS / sizeof OPTIONS[0]}; }

void check_reading_options(Options &o) {
    ReadOptions &r = o.read;
    if (r.files.empty()) throw UsageError("no FILE to read given");
    bool extracting = r.mode == EXTRACT;
    auto only = [](bool allowed, const char *option, const char *mode) {
        if (!allowed) throw UsageError(std::string(option) + " goes with " + mode + " only");
    };
    only(!r.json || r.mode == LIST, "--json", "--list");
    only(!r.quiet || r.mode != LIST, "--quiet", "--test and --extract");
    only(r.directory.empty() || extracting, "--directory", "--extract");
    only(!r.to_stdout || extracting, "--to-stdout", "--extract");
    only(!r.crlf || extracting, "--crlf", "--extract");
    only(r.existing == ASK_OR_SKIP || extracting, "--overwrite, --skip-existing or --keep-newer", "--extract");
    if (r.to_stdout && !r.directory.empty()) throw UsageError("--to-stdout and --directory do not go together");
    if (r.to_stdout && r.existing != ASK_OR_SKIP)
        throw UsageError("--to-stdout writes no file that could be there already");
    o.filter.includes.insert(o.filter.includes.begin(), r.names.begin(), r.names.end());
}

}  // namespace zuv
