// The packer's command line: one table of options (name, argument, help,
// action), read by the parser and printed by --help.
#include "zuv_options.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <iostream>
#include <iterator>

#include "code_page.h"
#include "format/zuv_format.h"
#include "seal.h"

namespace zuv {

namespace {

// Parses with base 0, so "0x1F" is 31 and "010" is octal 8. Both limits are inclusive. Several
// actions cast the result to a narrower type, and the limits they pass are what keeps that cast
// from losing bits.
long number_option(const std::string &name, const std::string &value, long low, long high) {
    char *end = nullptr;
    // strtol sets errno on overflow but never clears it, so a value left by an earlier call would
    // make a good number look bad.
    errno = 0;
    long n = strtol(value.c_str(), &end, 0);
    // An empty value needs its own test: strtol would return 0 with end on the closing NUL, which
    // looks like a valid zero. *end catches trailing text, as in "12k".
    if (value.empty() || *end || errno || n < low || n > high)
        throw UsageError(name + " needs a number from " + std::to_string(low) + " to " + std::to_string(high) +
                         ", not '" + value + "'");
    return n;
}

// Spaces and colons are dropped before anything is checked, so "01:02 0a" gives the three bytes 01
// 02 0A. The result holds at least one byte: the archive reader takes an extended header size of 0
// as the end of the list, so an empty header could not be stored as one.
Bytes hex_bytes(const std::string &value) {
    std::string digits;
    for (char c : value)
        if (c != ' ' && c != ':') digits += c;
    if (digits.empty() || digits.size() % 2 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        throw UsageError("--extended-header needs pairs of hex digits, not '" + value + "'");
    Bytes bytes;
    // The checks above leave an even number of hex digits, so substr gets two digits each time and
    // stoul cannot throw.
    for (size_t i = 0; i < digits.size(); i += 2) bytes.push_back((uint8_t)std::stoul(digits.substr(i, 2), nullptr, 16));
    return bytes;
}

// Turns the text into a packed DOS stamp. The time fields start at 0, so a date alone means
// midnight.
uint32_t parse_date(const std::string &value) {
    int year, month, day, hour = 0, minute = 0, second = 0;
    char tail;
    // The count of converted fields tells the forms apart: 3 is a date, 5 adds hour and minute, 6
    // adds seconds. An hour without minutes gives 4 and is refused; the final %c makes the count 7
    // when something follows the seconds, which is refused too.
    int n = sscanf(value.c_str(), "%d-%d-%d %d:%d:%d%c", &year, &month, &day, &hour, &minute, &second, &tail);
    if (n != 3 && n != 5 && n != 6) throw UsageError("--date needs \"YYYY-MM-DD[ HH:MM[:SS]]\", not '" + value + "'");
    // The lower limits matter as well, because %d accepts a sign: "2020-01-01 -1:00" converts five
    // fields and arrives here with hour -1.
    if (year < DOS_FIRST_YEAR || year > DOS_LAST_YEAR || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
        second > 59 || hour < 0 || minute < 0 || second < 0)
        throw UsageError("--date is out of the DOS range 1980-01-01 to 2107-12-31: '" + value + "'");
    return dos_stamp(year, month, day, hour, minute, second);
}

}  // namespace

// Opens in binary mode so that no platform translates line ends or stops at a control character.
// An empty file gives an empty vector, not an error.
Bytes read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path + ": " + strerror(errno));
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. The stream buffer iterators skip no white space, unlike formatted reads.
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error("cannot read " + path + ": " + strerror(errno));
    return bytes;
}

namespace {

// The lines of a file, or of standard input for "-", without their line
// ends (LF or CR LF).
std::vector<std::string> read_lines(const std::string &path) {
    // Declared outside the branch because the reference below may bind to it and must stay valid
    // until the last line is read. For "-" it stays unopened.
    std::ifstream file;
    if (path != "-") {
        file.open(path, std::ios::binary);
        if (!file) throw std::runtime_error("cannot read " + path + ": " + strerror(errno));
    }
    std::istream &in = path == "-" ? std::cin : file;
    std::vector<std::string> lines;
    // A last line without a line feed is still delivered, and a closing line feed adds no empty
    // line. An empty file gives no lines at all, which callers must allow for.
    for (std::string line; std::getline(in, line);) {
        // Takes off one CR only, the one belonging to CR LF; further ones are part of the line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    // The loop ends in the same way at the end of the input and on a failed read; bad() tells the
    // second from the first, so a partial list is not taken for a whole one.
    if (in.bad()) throw std::runtime_error("cannot read " + path + ": " + strerror(errno));
    return lines;
}

// A comment file as text: CR LF taken as LF, since the extractor prints
// the comment through a text stream, which adds the CR again on DOS.
std::string read_comment_file(const std::string &path) {
    Bytes bytes = read_file(path);
    // The call returns the length of the text that remains, and it runs before the string is
    // constructed, so the string copies the buffer as the call leaves it.
    return std::string((const char *)bytes.data(), without_cr_before_lf(bytes.data(), bytes.size()));
}

// Standard input can serve one option, or be the one archive "-" to read.
void take_standard_input(Options &o, const std::string &name, const std::string &value) {
    if (value != "-") return;
    const std::string &user = o.standard_input_user;
    if (name == "-" && user == "-") throw UsageError("- is given more than once");
    if (!user.empty())
        throw UsageError((name == "-" ? name : name + " -") + " and " + (user == "-" ? user : user + " -") +
                         " would both read standard input");
    o.standard_input_user = name;
}

const OptionSpec OPTIONS[] = {
    {nullptr, nullptr, nullptr, "Output:", nullptr},
    {"--archive-only", nullptr, nullptr, "write the archive without a stub",
     [](Options &o, const std::string &, const std::string &) { o.archive_only = true; }},
    {"--stub", nullptr, "FILE", "the stub to put in front (any MZ file); default:\nthe built-in one",
     [](Options &o, const std::string &, const std::string &v) { o.stub_path = v; }},
    {"--gap", nullptr, "N", "N zero bytes between the stub and the archive\n(the archive must start below position 30000)",
     [](Options &o, const std::string &n, const std::string &v) { o.gap = (size_t)number_option(n, v, 0, SCAN_LIMIT - 1); }},
    {"--seal", nullptr, "TEXT",
     "seal the file with a security envelope carrying\nTEXT as signature (at most 76 characters)",
     [](Options &o, const std::string &, const std::string &v) {
         // Counted in characters: the text is UTF-8 here and one byte a
         // character once in the code page.
         size_t characters = 0;
         for (unsigned char byte : v) characters += (byte & 0xC0) != 0x80;
         if (characters > MAX_SIGNATURE_LENGTH)
             throw UsageError("--seal text is longer than " + std::to_string(MAX_SIGNATURE_LENGTH) + " characters");
         o.seal = true;
         o.signature = v;
     }},
    {nullptr, nullptr, nullptr, "Archive:", nullptr},
    {"--comment", nullptr, "TEXT",
     "archive comment; a first line starting with \"))\"\ngives the extractor's default switches; a\n"
     "comment gets a line feed at its end if it has\nnone, since the extractor adds no line break",
     [](Options &o, const std::string &, const std::string &v) { o.comment = v; }},
    {"--comment-file", nullptr, "FILE", "archive comment read from FILE (CR LF taken as LF)",
     [](Options &o, const std::string &, const std::string &v) { o.comment = read_comment_file(v); }},
    {"--archive-name", nullptr, "NAME", "name in the main header (default: OUTPUT's name)",
     [](Options &o, const std::string &, const std::string &v) { o.archive_name = v; }},
    {"--date", nullptr, "STAMP",
     "archive date, \"YYYY-MM-DD[ HH:MM[:SS]]\" (default:\nSOURCE_DATE_EPOCH if set, else now; local time)",
     [](Options &o, const std::string &, const std::string &v) {
         o.date = parse_date(v);
         o.has_date = true;
     }},
    {"--host", nullptr, "N", "host system of every header: 0 MS-DOS (default),\n1 PRIMOS, 2 UNIX, 3 AMIGA, 4 MAC-OS",
     [](Options &o, const std::string &n, const std::string &v) { o.host = (uint8_t)number_option(n, v, 0, 255); }},
    {"--archiver-version", nullptr, "N", "archiver version of every header (default 11)",
     [](Options &o, const std::string &n, const std::string &v) {
         o.archiver_version = (uint8_t)number_option(n, v, 0, 255);
     }},
    {nullptr, nullptr, nullptr, "Members:", nullptr},
    {"--method", nullptr, "N",
     "0 stored, 1 best ratio (default), 2 medium,\n3 fastest; a file that does not get smaller is\nstored",
     [](Options &o, const std::string &n, const std::string &v) { o.method = (int)number_option(n, v, 0, 3); }},
    {"--text", nullptr, nullptr, "store every file as a text member (type 1)",
     [](Options &o, const std::string &, const std::string &) { o.all_text = true; }},
    {"--text-ext", nullptr, "LIST",
     "store files with these extensions as text, for\nexample .TXT,.BAT (any case); text members keep\n"
     "their lines ended by a line feed alone (CR LF\nbecomes LF), since the extractor writes them in\ntext mode",
     [](Options &o, const std::string &, const std::string &v) {
         for (size_t start = 0; start <= v.size();) {
             size_t comma = v.find(',', start);
             if (comma == std::string::npos) comma = v.size();
             std::string ext = upper_ascii(v.substr(start, comma - start));
             if (!ext.empty()) o.text_extensions.push_back(ext[0] == '.' ? ext : "." + ext);
             start = comma + 1;
         }
     }},
    {"--member-comment", nullptr, "NAME=TEXT",
     "comment of the member stored as NAME (any case;\na line feed is added as for --comment)",
     [](Options &o, const std::string &, const std::string &v) {
         size_t eq = v.find('=');
         if (eq == std::string::npos || eq == 0) throw UsageError("--member-comment needs NAME=TEXT");
         o.member_comments[v.substr(0, eq)] = v.substr(eq + 1);
     }},
    {"--password", nullptr, "PW",
     "garble every file with a repeating key made from\nPW (its period is PW's length): it keeps casual\n"
     "eyes out and is not encryption; other users of\nthe machine can see a command line, and\n"
     "--password-file keeps PW out of sight. The key\nis made of PW's bytes in the code page\n"
     "(--codepage), as DOS types it; a PW with a\ncharacter the page lacks is refused",
     [](Options &o, const std::string &n, const std::string &v) {
         if (v.empty()) throw UsageError(n + " needs a non-empty password");
         o.password = v;
     }},
    {"--password-file", nullptr, "FILE",
     "the same, with the password read from the first\nline of FILE (\"-\": standard input)",
     [](Options &o, const std::string &n, const std::string &v) {
         take_standard_input(o, n, v);
         std::vector<std::string> lines = read_lines(v);
         o.password = lines.empty() ? "" : lines[0];
         if (o.password.empty()) throw UsageError(n + " needs a non-empty password");
     }},
    {"--modifier", nullptr, "N",
     "password modifier 0..255 of every member\n(default: the low byte of the member's stamp)",
     [](Options &o, const std::string &n, const std::string &v) { o.modifier = (int)number_option(n, v, 0, 255); }},
    {"--extended-header", nullptr, "HEX",
     "add an extended header with these bytes to every\nmember (repeatable; for tests)",
     [](Options &o, const std::string &, const std::string &v) { o.extended_headers.push_back(hex_bytes(v)); }},
    {nullptr, nullptr, nullptr, "Names:", nullptr},
    {"--base", nullptr, "DIR",
     "store names relative to DIR (the files must lie\ninside it); without it, names are the paths as\n"
     "given, without a leading '/' or \"./\"",
     [](Options &o, const std::string &, const std::string &v) { o.base = v; }},
    {"--keep-case", nullptr, nullptr, "keep the case of names as given",
     [](Options &o, const std::string &, const std::string &) { o.keep_case = true; }},
    {"--upper", nullptr, nullptr, "store names in upper case, as DOS writes them\n(the default)",
     [](Options &o, const std::string &, const std::string &) { o.keep_case = false; }},
    {"--dos-names", nullptr, nullptr,
     "give every name DOS cannot hold a short one\n(LONGFI~1.TXT, README~1), directories as well;\n"
     "characters DOS refuses or the code page lacks\nbecome '_'",
     [](Options &o, const std::string &, const std::string &) { o.dos_names = true; }},
    {"--name-map", nullptr, "FILE",
     "with --dos-names, write one line per renamed path\nto FILE: the stored name, a tab, the original\n"
     "path (default: standard error)",
     [](Options &o, const std::string &, const std::string &v) { o.name_map = v; }},
    {"--codepage", nullptr, "CP",
     "the DOS code page of names and comments, which\nare read as UTF-8: 852 (default, Czech DOS), 437,\n"
     "866 or any other that iconv knows",
     [](Options &o, const std::string &, const std::string &v) {
         CodePage page;
         if (!open_code_page(page, v)) throw UsageError("--codepage needs a code page iconv knows, not '" + v + "'");
         close_code_page(page);
         o.code_page = v;
     }},
    {"--forward-slashes", nullptr, nullptr, "separate paths with '/' and mark the headers so",
     [](Options &o, const std::string &, const std::string &) { o.forward_slashes = true; }},
    {nullptr, nullptr, nullptr, "Running:", nullptr},
    {"--files-from", nullptr, "FILE",
     "pack the paths listed in FILE as well, one a line\n(\"-\": standard input), after those given",
     [](Options &o, const std::string &n, const std::string &v) {
         take_standard_input(o, n, v);
         for (const std::string &line : read_lines(v))
             if (!line.empty()) o.listed_inputs.push_back(line);
     }},
    {"--include", nullptr, "PATTERN",
     "pack only what PATTERN selects, with the\ndirectories it lies in (repeatable); see\nPATTERNS below",
     [](Options &o, const std::string &, const std::string &v) { o.filter.includes.push_back(v); }},
    {"--exclude", nullptr, "PATTERN",
     "leave out what PATTERN selects, and all a\ndirectory it selects holds (repeatable)",
     [](Options &o, const std::string &, const std::string &v) { o.filter.excludes.push_back(v); }},
    {"--jobs", nullptr, "N",
     "pack N members, or 128 KiB pieces of a large one, at\na time (default: the number of processors, at most\n16); the output is the same for any N",
     [](Options &o, const std::string &n, const std::string &v) { o.jobs = (int)number_option(n, v, 1, 256); }},
    {"--verbose", nullptr, nullptr,
     "print a line per member and a summary; without it\nonly errors and warnings are printed (and, on a\n"
     "terminal, the progress of a long pack)",
     [](Options &o, const std::string &, const std::string &) { o.verbose = true; }},
    {"--version", nullptr, nullptr, "show the version",
     [](Options &o, const std::string &, const std::string &) { o.version = true; }},
    {"--help", "-h", nullptr, "show this text",
     [](Options &o, const std::string &, const std::string &) { o.help = true; }},
};

const char INTRODUCTION[] =
    "usage: zuv [OPTION]... OUTPUT [FILE|DIR]...\n"
    "   or: zuv --list|--test|--extract [OPTION]... FILE... [-- NAME...]\n"
    "   or: zuv -p|--to-stdout [OPTION]... FILE... [-- NAME...]\n"
    "Packs the files and directories into a ZUV archive and writes OUTPUT: a\n"
    "self-extracting file (a DOS stub followed by the archive) or, with\n"
    "--archive-only, the bare archive. A directory is stored as a directory\n"
    "member followed by everything in it, in name order; a path given twice is\n"
    "packed once.\n"
    "\n"
    "Stored names are in upper case and separate their path with backslashes;\n"
    "names and comments are converted from UTF-8 to the DOS code page. Every\n"
    "stored name must be one DOS can hold: components of the 8.3 form without\n"
    "the characters DOS refuses, no device names (CON, PRN, AUX, NUL, COM1-4,\n"
    "LPT1-3, CLOCK$), no two names alike for DOS, and directories of at most\n"
    "50 characters (DOS opens 63 below the root, and 13 are left for the\n"
    "target directory). Otherwise zuv names each offending path and writes\n"
    "nothing, unless --dos-names gives those names short ones.\n"
    "\n"
    "Each member takes its DOS date and time from the file's modification time\n"
    "(local time) and its attributes from user.DOSATTRIB where present, else\n"
    "the archive bit; a file without write permission is read-only. With\n"
    "SOURCE_DATE_EPOCH set, the archive's date is that time and later stamps\n"
    "are clamped to it, so that the same inputs give the same bytes. OUTPUT\n"
    "is replaced only once it is complete; a FIFO or a device is not replaced\n"
    "but written into, and OUTPUT \"-\" is standard output. A file\n"
    "that changes while it is packed is stored as read, with a warning.\n";

const char PATTERNS[] =
    "\n"
    "Patterns are shell-style globs on the stored path (as given, or relative\n"
    "to --base), whose components are joined by '/' ('\\' counts as '/'):\n"
    "'*' any characters within one component, '?' one character, '[a-z]' one\n"
    "of a set ('[!a-z]' one not in it), '**' any number of components (\"**/*.o\"\n"
    "is every .o file, the top ones included). Letters match in either case,\n"
    "as DOS names do. A pattern that matches a directory selects everything\n"
    "in it. An --include that selects nothing is an error.\n";

const char EXIT_STATUS[] =
    "\n"
    "Exit status when packing: 0 on success, 1 when a file cannot be read or\n"
    "written or a name cannot be stored, or a file changed while it was packed\n"
    "(OUTPUT is written then), 2 for a bad command line.\n"
    "When reading, in every mode: 0 all good; 1 a member failed (CRC, a wrong\n"
    "or missing password, a file that cannot be written); 2 a bad command\n"
    "line; 3 a FILE could not be read as an archive (missing, not ZUV, damaged\n"
    "headers, a damaged envelope); 11 a NAME or --include matched no member.\n"
    "Where several apply, the first of 3, 1, 11 is given.\n";

// The column where the help of an option starts. With help lines of at most 52 characters the
// widest output line is 78, inside an 80-column screen.
const size_t HELP_COLUMN = 26;

const OptionTable PACKING_OPTIONS = {OPTIONS, sizeof OPTIONS / sizeof OPTIONS[0]};

const OptionSpec *find_option(const OptionTable &table, const std::string &name) {
    for (size_t i = 0; i < table.count; i++) {
        const OptionSpec &spec = table.entries[i];
        if (spec.name && (name == spec.name || (spec.alias && name == spec.alias))) return &spec;
    }
    return nullptr;
}

void append_help(std::string &text, const OptionTable &table) {
    for (size_t i = 0; i < table.count; i++) {
        const OptionSpec &spec = table.entries[i];
        if (!spec.name) {
            text += std::string(i == 0 ? "\n" : "") + spec.help + "\n";
            continue;
        }
        std::string left = std::string("  ") + spec.name;
        if (spec.argument) left += std::string(" ") + spec.argument;
        if (spec.alias) left += std::string(", ") + spec.alias;
        left += left.size() + 2 <= HELP_COLUMN ? std::string(HELP_COLUMN - left.size(), ' ')
                                               : "\n" + std::string(HELP_COLUMN, ' ');
        std::string help = spec.help;
        for (size_t at = 0; (at = help.find('\n', at)) != std::string::npos; at += HELP_COLUMN + 1)
            help.insert(at + 1, HELP_COLUMN, ' ');
        text += left + help + "\n";
    }
}

// SOURCE_DATE_EPOCH, the reproducible-builds convention: seconds since
// 1970 in decimal.
void read_epoch(Options &o) {
    // An unset variable leaves has_epoch false, but one set to an empty string is an error.
    const char *text = getenv("SOURCE_DATE_EPOCH");
    if (!text) return;
    char *end = nullptr;
    errno = 0;
    // Base 10 here, unlike number_option, so a leading zero does not make the number octal.
    long long seconds = strtoll(text, &end, 10);
    if (!*text || *end || errno || seconds < 0)
        throw UsageError(std::string("SOURCE_DATE_EPOCH needs a number of seconds since 1970, not '") + text + "'");
    o.has_epoch = true;
    o.epoch = (time_t)seconds;
}

// The packing password in the archive's code page, where the stub makes
// the key of the bytes DOS types; one the page cannot spell, DOS could not
// type, and no stub could open the files garbled with it.
void put_password_in_page(Options &o) {
    if (o.password.empty()) return;
    PagePassword password = password_in_page(o.code_page, o.password);
    if (!password.problem.empty())
        throw UsageError("the password cannot be typed on DOS: " + password.problem);
    o.password = password.bytes;
}

}  // namespace

// An empty comment stays empty, so that no comment does not turn into a lone line feed. Text
// already ending in one is returned as it is, so a second call changes nothing.
std::string with_line_end(const std::string &text) {
    return text.empty() || text.back() == '\n' ? text : text + "\n";
}

std::string help_text() {
    std::string text = INTRODUCTION;
    append_help(text, PACKING_OPTIONS);
    append_help(text, reading_options());
    return text + PATTERNS + EXIT_STATUS;
}

Options parse_options(int argc, char **argv) {
    Options o;
    std::vector<std::string> positional;
    bool options_ended = false;
    // The first argument may choose a reading mode (-p: --extract with
    // --to-stdout); its options are then
    // the reading ones, FILEs come before "--" (where "-" is standard input)
    // and member NAMEs after it.
    int first = 1;
    if (argc > 1 && (o.read.mode = read_mode_of(argv[1])) != PACK) first = 2;
    o.read.to_stdout = argc > 1 && extracts_to_stdout(argv[1]);
    bool reading = o.read.mode != PACK;
    const OptionTable &table = reading ? reading_options() : PACKING_OPTIONS;
    for (int i = first; i < argc; i++) {
        std::string arg = argv[i];
        // "-" alone is an operand, as in every Unix tool: standard output
        // when packing, standard input as a FILE to read.
        if (options_ended || arg.empty() || arg[0] != '-' || arg == "-") {
            if (reading && !options_ended) take_standard_input(o, arg, arg);
            (options_ended && reading ? o.read.names : positional).push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        std::string name = arg, value;
        size_t equals = arg.find('=');
        bool inline_value = equals != std::string::npos;
        if (inline_value) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
        }
        const OptionSpec *spec = find_option(table, name);
        // A short mode letter anywhere else is no option at all.
        if (!spec && name.size() > 2 && read_mode_of(name) != PACK)
            throw UsageError(name + " comes first, as the mode");
        if (!spec) throw UsageError("unknown option " + name + (reading && find_option(PACKING_OPTIONS, name) ? " when reading" : ""));
        if (!spec->argument && inline_value) throw UsageError(name + " takes no value");
        if (spec->argument && !inline_value) {
            if (i + 1 >= argc) throw UsageError(name + " needs a value");
            value = argv[++i];
        }
        (spec->action ? spec->action : find_option(PACKING_OPTIONS, spec->name)->action)(o, spec->name, value);
    }
    if (o.help || o.version) return o;
    if (reading) {
        o.read.files = positional;
        check_reading_options(o);
        return o;
    }
    if (positional.empty()) throw UsageError("no OUTPUT given");
    o.output = positional[0];
    o.inputs.assign(positional.begin() + 1, positional.end());
    o.inputs.insert(o.inputs.end(), o.listed_inputs.begin(), o.listed_inputs.end());
    if (o.inputs.empty()) throw UsageError("no FILE or DIR to pack given");
    if (!o.name_map.empty() && !o.dos_names) throw UsageError("--name-map needs --dos-names");
    if (o.comment.find('\0') != std::string::npos) throw UsageError("the archive comment contains a NUL byte");
    read_epoch(o);
    put_password_in_page(o);
    o.comment = with_line_end(o.comment);
    for (auto &entry : o.member_comments) entry.second = with_line_end(entry.second);
    return o;
}

}  // namespace zuv
