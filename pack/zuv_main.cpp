// zuv: the packer's command line. Makes a self-extracting file (a DOS stub
// followed by a ZUV archive) or a bare archive from files and directories.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <climits>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "compressor.h"
#include "default_stub.h"
#include "seal.h"

namespace fs = std::filesystem;

namespace {

const char HELP[] =
    "usage: zuv [OPTION]... OUTPUT [FILE|DIR]...\n"
    "Packs the files and directories into a ZUV archive and writes OUTPUT: a\n"
    "self-extracting file (a DOS stub followed by the archive) or, with\n"
    "--archive-only, the bare archive. A directory is stored as a directory\n"
    "member followed by everything in it, in name order. Stored names keep the\n"
    "case given and separate their path with backslashes. Each member takes its\n"
    "DOS date and time from the file's modification time (local time) and its\n"
    "attributes from user.DOSATTRIB where present, else the archive bit; a file\n"
    "without write permission is read-only. OUTPUT is replaced only once it is\n"
    "complete.\n"
    "\n"
    "Output:\n"
    "  --archive-only          write the archive without a stub\n"
    "  --stub FILE             the stub to put in front (any MZ file); default:\n"
    "                          the built-in one\n"
    "  --gap N                 N zero bytes between the stub and the archive\n"
    "                          (the archive must start below position 30000)\n"
    "  --seal TEXT             seal the file with a security envelope carrying\n"
    "                          TEXT as signature (at most 76 characters)\n"
    "Archive:\n"
    "  --comment TEXT          archive comment; a first line starting with \"))\"\n"
    "                          gives the extractor's default switches; a\n"
    "                          comment gets a line feed at its end if it has\n"
    "                          none, since the extractor adds no line break\n"
    "  --comment-file FILE     archive comment read from FILE\n"
    "  --archive-name NAME     name in the main header (default: OUTPUT's name)\n"
    "  --date STAMP            archive date, \"YYYY-MM-DD[ HH:MM[:SS]]\" (default:\n"
    "                          now, local time)\n"
    "  --host N                host system of every header: 0 MS-DOS (default),\n"
    "                          1 PRIMOS, 2 UNIX, 3 AMIGA, 4 MAC-OS\n"
    "  --archiver-version N    archiver version of every header (default 11)\n"
    "Members:\n"
    "  --method N              0 stored, 1 best ratio (default), 2 medium,\n"
    "                          3 fastest; a file that does not get smaller is\n"
    "                          stored\n"
    "  --text                  store every file as a text member (type 1)\n"
    "  --text-ext LIST         store files with these extensions as text, for\n"
    "                          example .TXT,.BAT (any case); text members keep\n"
    "                          their lines ended by a line feed alone (CR LF\n"
    "                          becomes LF), since the extractor writes them in\n"
    "                          text mode\n"
    "  --member-comment NAME=TEXT\n"
    "                          comment of the member stored as NAME (any case;\n"
    "                          a line feed is added as for --comment)\n"
    "  --password PW           encrypt every file with password PW (other\n"
    "                          users of the machine can see a command line;\n"
    "                          --password-file keeps it out of sight)\n"
    "  --password-file FILE    the same, with the password read from the first\n"
    "                          line of FILE (\"-\": standard input)\n"
    "  --modifier N            password modifier 0..255 of every member\n"
    "                          (default: the low byte of the member's stamp)\n"
    "  --base DIR              store names relative to DIR (the files must lie\n"
    "                          inside it); without it, names are the paths as\n"
    "                          given, without a leading '/' or \"./\"\n"
    "  --upper                 store names in upper case, as DOS writes them\n"
    "  --forward-slashes       separate paths with '/' and mark the headers so\n"
    "  --extended-header HEX   add an extended header with these bytes to every\n"
    "                          member (repeatable; for tests)\n"
    "  --help                  show this text\n"
    "\n"
    "Exit status: 0 on success, 1 when a file cannot be read or written, 2 for\n"
    "a bad command line.\n";

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Options {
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
    uint8_t archiver_version = zuv::ARCHIVER_VERSION;
    int method = 1;
    bool all_text = false;
    std::vector<std::string> text_extensions;
    std::map<std::string, std::string> member_comments;  // upper-cased name -> comment
    std::string password;
    int modifier = -1;
    std::string base;
    bool upper = false;
    bool forward_slashes = false;
    std::vector<zuv::Bytes> extended_headers;
    std::string output;
    std::vector<std::string> inputs;
};

std::string upper_text(std::string text) {
    for (char &c : text)
        if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    return text;
}

long number_option(const std::string &name, const std::string &value, long low, long high) {
    char *end = nullptr;
    errno = 0;
    long n = std::strtol(value.c_str(), &end, 0);
    if (value.empty() || *end || errno || n < low || n > high)
        throw UsageError(name + " needs a number from " + std::to_string(low) + " to " + std::to_string(high) +
                         ", not '" + value + "'");
    return n;
}

zuv::Bytes hex_bytes(const std::string &value) {
    std::string digits;
    for (char c : value)
        if (c != ' ' && c != ':') digits += c;
    if (digits.empty() || digits.size() % 2 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        throw UsageError("--extended-header needs pairs of hex digits, not '" + value + "'");
    zuv::Bytes bytes;
    for (size_t i = 0; i < digits.size(); i += 2) bytes.push_back((uint8_t)std::stoul(digits.substr(i, 2), nullptr, 16));
    return bytes;
}

uint32_t parse_date(const std::string &value) {
    int year, month, day, hour = 0, minute = 0, second = 0;
    char tail;
    int n = std::sscanf(value.c_str(), "%d-%d-%d %d:%d:%d%c", &year, &month, &day, &hour, &minute, &second, &tail);
    if (n != 3 && n != 5 && n != 6)
        throw UsageError("--date needs \"YYYY-MM-DD[ HH:MM[:SS]]\", not '" + value + "'");
    if (year < 1980 || year > 2107 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
        second > 59 || hour < 0 || minute < 0 || second < 0)
        throw UsageError("--date is out of the DOS range 1980-01-01 to 2107-12-31: '" + value + "'");
    return zuv::dos_stamp(year, month, day, hour, minute, second);
}

std::string read_text_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The first line of a file, or of standard input for "-", without its line
// end.
std::string first_line(const std::string &path) {
    std::string line;
    if (path == "-") {
        std::getline(std::cin, line);
    } else {
        std::ifstream in(path, std::ios::binary);
        if (!in) throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
        std::getline(in, line);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

zuv::Bytes read_binary_file(const std::string &path) {
    std::string text = read_text_file(path);
    return zuv::Bytes(text.begin(), text.end());
}

// The extractor prints a comment as it is, with no line break after it.
std::string with_line_end(const std::string &text) {
    return text.empty() || text.back() == '\n' ? text : text + "\n";
}

// A comment file saved with DOS line ends: each CR LF is a line feed, or
// the default-switch line would end in a carriage return.
std::string lf_line_ends(std::string text) {
    for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;) text.erase(at, 1);
    return text;
}

Options parse_options(int argc, char **argv, bool &help) {
    Options o;
    std::vector<std::string> positional;
    bool options_ended = false;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (options_ended || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        std::string name = arg, value;
        bool inline_value = false;
        size_t equals = arg.find('=');
        if (equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            inline_value = true;
        }
        static const char *const FLAGS[] = {"--help", "--archive-only", "--text", "--upper", "--forward-slashes"};
        bool is_flag = std::find_if(std::begin(FLAGS), std::end(FLAGS), [&](const char *f) { return name == f; }) !=
                       std::end(FLAGS);
        if (is_flag && inline_value) throw UsageError(name + " takes no value");
        static const char *const VALUED[] = {"--stub",  "--gap",      "--seal",           "--comment",
                                             "--comment-file", "--archive-name", "--date", "--host",
                                             "--archiver-version", "--method", "--text-ext", "--member-comment",
                                             "--password", "--password-file", "--modifier", "--base",
                                             "--extended-header"};
        bool is_valued = std::find_if(std::begin(VALUED), std::end(VALUED), [&](const char *f) { return name == f; }) !=
                         std::end(VALUED);
        if (!is_flag && !is_valued) throw UsageError("unknown option " + name);
        if (is_valued && !inline_value) {
            if (i + 1 >= argc) throw UsageError(name + " needs a value");
            value = argv[++i];
        }
        if (name == "--help") help = true;
        else if (name == "--archive-only") o.archive_only = true;
        else if (name == "--text") o.all_text = true;
        else if (name == "--upper") o.upper = true;
        else if (name == "--forward-slashes") o.forward_slashes = true;
        else if (name == "--stub") o.stub_path = value;
        else if (name == "--gap") o.gap = (size_t)number_option(name, value, 0, 29999);
        else if (name == "--seal") {
            if (value.size() > zuv::MAX_SIGNATURE_LENGTH)
                throw UsageError("--seal text is longer than " + std::to_string(zuv::MAX_SIGNATURE_LENGTH) +
                                 " characters");
            o.seal = true;
            o.signature = value;
        } else if (name == "--comment") o.comment = value;
        else if (name == "--comment-file") o.comment = lf_line_ends(read_text_file(value));
        else if (name == "--archive-name") o.archive_name = value;
        else if (name == "--date") {
            o.date = parse_date(value);
            o.has_date = true;
        } else if (name == "--host") o.host = (uint8_t)number_option(name, value, 0, 255);
        else if (name == "--archiver-version") o.archiver_version = (uint8_t)number_option(name, value, 0, 255);
        else if (name == "--method") o.method = (int)number_option(name, value, 0, 3);
        else if (name == "--text-ext") {
            size_t start = 0;
            while (start <= value.size()) {
                size_t comma = value.find(',', start);
                if (comma == std::string::npos) comma = value.size();
                std::string ext = upper_text(value.substr(start, comma - start));
                if (!ext.empty()) o.text_extensions.push_back(ext[0] == '.' ? ext : "." + ext);
                start = comma + 1;
            }
        } else if (name == "--member-comment") {
            size_t eq = value.find('=');
            if (eq == std::string::npos || eq == 0) throw UsageError("--member-comment needs NAME=TEXT");
            o.member_comments[upper_text(value.substr(0, eq))] = value.substr(eq + 1);
        } else if (name == "--password" || name == "--password-file") {
            o.password = name == "--password" ? value : first_line(value);
            if (o.password.empty()) throw UsageError(name + " needs a non-empty password");
        } else if (name == "--modifier") o.modifier = (int)number_option(name, value, 0, 255);
        else if (name == "--base") o.base = value;
        else if (name == "--extended-header") o.extended_headers.push_back(hex_bytes(value));
    }
    if (help) return o;
    if (positional.empty()) throw UsageError("no OUTPUT given");
    o.output = positional[0];
    o.inputs.assign(positional.begin() + 1, positional.end());
    if (o.comment.find('\0') != std::string::npos) throw UsageError("the archive comment contains a NUL byte");
    o.comment = with_line_end(o.comment);
    for (auto &entry : o.member_comments) entry.second = with_line_end(entry.second);
    return o;
}

// --- members from the file system --------------------------------------

uint32_t stamp_of(time_t when) {
    struct tm local;
    if (!localtime_r(&when, &local) || local.tm_year + 1900 < 1980) return zuv::dos_stamp(1980, 1, 1, 0, 0, 0);
    if (local.tm_year + 1900 > 2107) return zuv::dos_stamp(2107, 12, 31, 23, 59, 58);
    return zuv::dos_stamp(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          local.tm_sec);
}

// The DOS attributes as the extractor's own platform layer keeps them:
// user.DOSATTRIB when present, else the archive bit for a file; read-only
// when no one may write; the directory bit for a directory.
uint16_t attributes_of(const std::string &path, const struct stat &info) {
    char text[32];
    ssize_t length = getxattr(path.c_str(), "user.DOSATTRIB", text, sizeof text - 1);
    int stored = -1;
    if (length > 0) {
        text[length] = 0;
        char *end;
        long value = std::strtol(text, &end, 16);
        if (end != text) stored = (int)(value & 0xFF);
    }
    bool directory = S_ISDIR(info.st_mode);
    unsigned bits = stored >= 0 ? (unsigned)stored : (directory ? 0u : 0x20u);
    bits &= ~0x11u;
    if (directory) bits |= 0x10;
    if (!(info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) || (stored >= 0 && (stored & 0x01))) bits |= 0x01;
    return (uint16_t)bits;
}

bool is_text_member(const Options &o, const std::string &name) {
    if (o.all_text) return true;
    std::string upper = upper_text(name);
    for (const std::string &ext : o.text_extensions)
        if (upper.size() > ext.size() && upper.compare(upper.size() - ext.size(), ext.size(), ext) == 0) return true;
    return false;
}

zuv::Bytes text_line_ends(const zuv::Bytes &data) {
    zuv::Bytes out;
    out.reserve(data.size());
    for (size_t i = 0; i < data.size(); i++)
        if (!(data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n')) out.push_back(data[i]);
    return out;
}

struct Packer {
    const Options &o;
    std::vector<zuv::Member> members;
    bool output_known = false;
    struct stat output_info {};
    std::vector<std::pair<dev_t, ino_t>> open_directories;  // the directories being walked, outermost first

    // The stored name of a path: relative to --base, or the path as given
    // without its root and "." parts; ".." is refused, since the
    // extractor drops such parts and the files would land elsewhere.
    std::string stored_name(const std::string &path) const {
        fs::path p = fs::path(path).lexically_normal();
        if (!o.base.empty()) {
            fs::path base = fs::absolute(o.base).lexically_normal();
            p = fs::absolute(p).lexically_normal().lexically_relative(base);
            if (p.empty() || *p.begin() == "..")
                throw std::runtime_error(path + " is not inside the base directory " + o.base);
        } else {
            p = p.relative_path();
        }
        std::string name;
        for (const fs::path &part : p) {
            std::string s = part.string();
            if (s.empty() || s == ".") continue;
            if (s == "..") throw std::runtime_error(path + " leaves the current directory; use --base");
            if (!name.empty()) name += o.forward_slashes ? '/' : '\\';
            name += s;
        }
        if (name.size() > 511) throw std::runtime_error("the name of " + path + " is longer than 511 characters");
        return o.upper ? upper_text(name) : name;
    }

    void add_entry(const std::string &path, const struct stat &info) {
        std::string name = stored_name(path);
        bool directory = S_ISDIR(info.st_mode);
        if (name.empty()) return;  // the base or current directory itself
        zuv::Member m;
        m.name = name;
        m.host_os = o.host;
        m.archiver_version = o.archiver_version;
        m.forward_slashes = o.forward_slashes;
        m.date_time = stamp_of(info.st_mtime);
        m.access_mode = attributes_of(path, info);
        auto comment = o.member_comments.find(upper_text(name));
        if (comment != o.member_comments.end()) m.comment = comment->second;
        m.extended_headers = o.extended_headers;
        if (directory) {
            m.file_type = zuv::TYPE_DIRECTORY;
        } else {
            m.data = read_binary_file(path);
            if (is_text_member(o, name)) {
                m.file_type = zuv::TYPE_TEXT;
                m.data = text_line_ends(m.data);
            }
            m.method = (uint8_t)o.method;
            if (m.method != 0) {
                zuv::Bytes packed = zuv::compress(m.data.data(), m.data.size(), m.method);
                if (packed.size() >= m.data.size()) m.method = 0;
                else m.packed = packed;
            }
            if (!o.password.empty()) {
                m.password = o.password;
                m.password_modifier = (uint8_t)(o.modifier >= 0 ? o.modifier : (int)(m.date_time & 0xFF));
                if (m.packed) zuv::garble(*m.packed, m.password, m.password_modifier);
            }
        }
        members.push_back(m);
    }

    void add(const std::string &path) {
        stored_name(path);  // a name that cannot be stored is refused before the file is looked at
        struct stat info;
        if (stat(path.c_str(), &info) != 0) throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
        // An old OUTPUT inside a directory being packed is left out; named
        // as an input itself, it would be replaced by an archive of nothing.
        if (output_known && info.st_dev == output_info.st_dev && info.st_ino == output_info.st_ino) {
            if (open_directories.empty()) throw std::runtime_error(path + " is the output file itself");
            return;
        }
        if (S_ISDIR(info.st_mode)) {
            for (const auto &ancestor : open_directories)
                if (ancestor.first == info.st_dev && ancestor.second == info.st_ino)
                    throw std::runtime_error(path + " leads back into a directory being packed");
            add_entry(path, info);
            open_directories.push_back({info.st_dev, info.st_ino});
            std::vector<std::string> names;
            std::error_code error;
            for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error))
                names.push_back(it->path().filename().string());
            if (error) throw std::runtime_error("cannot read " + path + ": " + error.message());
            std::sort(names.begin(), names.end());
            for (const std::string &child : names) add((fs::path(path) / child).string());
            open_directories.pop_back();
        } else if (S_ISREG(info.st_mode)) {
            // Sizes are 32-bit fields, and the extractor compares them as
            // signed numbers: from 2^31 bytes on it would extract nothing.
            if (info.st_size > INT32_MAX)
                throw std::runtime_error(path + " is too large for a ZUV archive (2 GiB or more)");
            add_entry(path, info);
        } else {
            throw std::runtime_error(path + " is neither a file nor a directory");
        }
    }
};

// Writes bytes to a temporary file beside path, then renames it over path,
// so that path is never left half written.
void write_whole_file(const std::string &path, const zuv::Bytes &bytes) {
    std::string temp = path + ".zuv-XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back(0);
    int fd = mkstemp(name.data());
    if (fd < 0) throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += (size_t)n;
    }
    int saved = errno;
    bool ok = done == bytes.size() && close(fd) == 0;
    if (!ok || rename(name.data(), path.c_str()) != 0) {
        if (ok) saved = errno;
        unlink(name.data());
        throw std::runtime_error("cannot write " + path + ": " + std::strerror(saved ? saved : EIO));
    }
}

zuv::Bytes load_stub(const Options &o) {
    if (o.stub_path.empty()) return zuv::default_stub();
    zuv::Bytes stub = read_binary_file(o.stub_path);
    if (stub.size() < 28 || stub[0] != 'M' || stub[1] != 'Z')
        throw std::runtime_error(o.stub_path + " is not an MZ executable");
    return stub;
}

// Where the extractor will look for the archive: the image end its MZ
// header gives.
size_t image_end(const zuv::Bytes &stub) {
    unsigned last_page = stub[2] | stub[3] << 8;
    unsigned pages = stub[4] | stub[5] << 8;
    if (pages == 0) return 0;
    return (pages - 1) * 512u + (last_page == 0 ? 512u : last_page);
}

int run(const Options &o) {
    Packer packer{o, {}, false, {}, {}};
    packer.output_known = stat(o.output.c_str(), &packer.output_info) == 0;
    for (const std::string &input : o.inputs) packer.add(input);
    for (const auto &entry : o.member_comments) {
        bool found = std::any_of(packer.members.begin(), packer.members.end(),
                                 [&](const zuv::Member &m) { return upper_text(m.name) == entry.first; });
        if (!found) throw std::runtime_error("--member-comment names no member: " + entry.first);
    }

    zuv::MainHeader main;
    main.name = o.archive_name.empty() ? fs::path(o.output).filename().string() : o.archive_name;
    main.comment = o.comment;
    main.date_time = o.has_date ? o.date : stamp_of(std::time(nullptr));
    main.host_os = o.host;
    main.archiver_version = o.archiver_version;

    zuv::Bytes front;
    if (!o.archive_only) {
        front = load_stub(o);
        // The extractor searches from the image end its MZ header gives;
        // bytes behind the image are passed over.
        if (image_end(front) > front.size())
            throw std::runtime_error("the stub's MZ header claims more bytes than the file has");
    }
    front.insert(front.end(), o.gap, 0);
    if (!o.archive_only && front.size() >= 30000)
        throw std::runtime_error("the archive would start at position " + std::to_string(front.size()) +
                                 "; the extractor looks only below 30000");
    if (o.seal) {
        main.flags |= zuv::FLAG_SECURED;
        // The envelope follows the archive, whose size this value does not change.
        size_t size = zuv::build_archive(main, packer.members).size();
        main.envelope_position = (uint32_t)(front.size() + size);
    }
    zuv::Bytes file = front;
    zuv::Bytes archive = zuv::build_archive(main, packer.members);
    file.insert(file.end(), archive.begin(), archive.end());
    if (o.seal) zuv::append_envelope(file, o.signature);
    write_whole_file(o.output, file);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    bool help = false;
    Options options;
    try {
        options = parse_options(argc, argv, help);
    } catch (const UsageError &e) {
        std::fprintf(stderr, "zuv: %s\nTry 'zuv --help' for more information.\n", e.what());
        return 2;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "zuv: %s\n", e.what());
        return 1;
    }
    if (help) {
        std::fputs(HELP, stdout);
        return 0;
    }
    try {
        return run(options);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "zuv: %s\n", e.what());
        return 1;
    }
}
