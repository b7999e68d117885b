// Shared pieces of the extraction tests: a self-extracting file written by
// the packer library into a temporary directory, and the texts the module
// prints around each member.
#ifndef ZEDEVU_E2E_EXTRACT_FIXTURE_H
#define ZEDEVU_E2E_EXTRACT_FIXTURE_H

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <utime.h>

#include <string>
#include <vector>

#include "harness.h"

namespace extract_test {

using zuv::Bytes;

// DOS stamps count seconds in steps of two, so both stamps use even seconds that survive the round
// trip: 10 is held as 5.
const uint32_t ARCHIVE_STAMP = zuv::dos_stamp(2024, 5, 6, 7, 8, 10);
const uint32_t MEMBER_STAMP = zuv::dos_stamp(2023, 1, 2, 3, 4, 6);

// Returned by value, so a test can still change the CRC, host, password or attributes before
// handing it to Sfx::write(). Method 0 is stored, 1 compressed.
inline zuv::Member member(const std::string &name, const Bytes &data, uint8_t method = 0,
                          uint32_t stamp = MEMBER_STAMP) {
    zuv::Member m = e2e::member_of(name, data, stamp);
    m.method = method;
    return m;
}

inline zuv::Member text_member(const std::string &name, const std::string &text, uint8_t method = 0) {
    return member(name, e2e::bytes_of(text), method);
}

inline zuv::Member directory_member(const std::string &name) {
    zuv::Member m = member(name, {});
    m.file_type = zuv::TYPE_DIRECTORY;
    // 0x10 is the directory bit of the DOS attribute byte.
    m.access_mode = 0x10;
    return m;
}

// Bytes that compress somewhat: words from a small vocabulary.
inline Bytes sample_data(size_t size, unsigned salt = 0) {
    static const char *const words[] = {"extract ", "window ", "member ", "archive ", "code ", "table\n", "ZEDEVU "};
    Bytes out;
    // The bytes depend on size and salt alone, so a test can call this again to get the expected
    // content. With salt 0, passes 0 to 12 take "extract " and passes 13 to 25 "window ".
    for (unsigned i = 0; out.size() < size; i++) {
        const char *w = words[(i * 7 + salt + i / 13) % 7];
        out.insert(out.end(), w, w + strlen(w));
        if (i % 11 == 0) out.push_back((uint8_t)(i * 31 + salt));
    }
    // The last word may run past the requested size; the excess is cut here.
    out.resize(size);
    return out;
}

// The five backspaces return the cursor over the five characters "   8%", so the next percentage
// overwrites them.
inline std::string percent(int value) {
    char text[16];
    snprintf(text, sizeof text, "%4d%%\b\b\b\b\b", value);
    return text;
}

inline std::string progress(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += percent(v);
    return out;
}

// Seconds since 1970 of a DOS stamp read as UTC (the tests run with TZ=UTC).
inline time_t stamp_seconds(uint32_t stamp) {
    struct tm t = {};
    // DOS years count from 1980 and tm_year from 1900, hence 80: 2023 is stored as 43 and becomes
    // 123. Months start at 1 in the stamp and at 0 in tm_mon.
    t.tm_year = (int)(stamp >> 25) + 80;
    t.tm_mon = (int)((stamp >> 21) & 0x0F) - 1;
    t.tm_mday = (int)((stamp >> 16) & 0x1F);
    t.tm_hour = (int)((stamp >> 11) & 0x1F);
    t.tm_min = (int)((stamp >> 5) & 0x3F);
    t.tm_sec = (int)(stamp & 0x1F) * 2;
    return timegm(&t);
}

inline void set_mtime(const std::string &path, uint32_t stamp) {
    struct utimbuf times = {stamp_seconds(stamp), stamp_seconds(stamp)};
    utime(path.c_str(), &times);
}

inline time_t mtime_of(const std::string &path) {
    struct stat info;
    // A file that cannot be examined yields -1, which matches no DOS stamp, as those start in
    // 1980.
    return stat(path.c_str(), &info) == 0 ? info.st_mtime : (time_t)-1;
}

// A self-extracting SETUP.EXE in a fresh directory.
struct Sfx {
    e2e::TempDir dir;
    std::string module = "SETUP.EXE";
    zuv::MainHeader main;

    Sfx() { main.date_time = ARCHIVE_STAMP; }
    // Takes main as it is at the call, so a changed comment must be set before this.
    void write(const std::vector<zuv::Member> &members) {
        e2e::write_file(dir.file(module), zuv::make_sfx(zuv::minimal_stub(), zuv::build_archive(main, members)));
    }
    e2e::RunResult run(const std::vector<std::string> &arguments, const std::string &input = "") const {
        e2e::RunOptions options;
        options.input = input;
        return e2e::run_zedevu(module, arguments, dir.path(), options);
    }
    e2e::RunResult run(const std::vector<std::string> &arguments, const e2e::RunOptions &options) const {
        return e2e::run_zedevu(module, arguments, dir.path(), options);
    }
    std::string file(const std::string &relative) const { return dir.file(relative); }
    std::string content(const std::string &relative) const {
        Bytes b = e2e::read_file(dir.file(relative));
        return std::string(b.begin(), b.end());
    }
    // Banner, archive line, creation date and the comment.
    std::string intro() const {
        // The date repeats ARCHIVE_STAMP as text; change both together.
        return e2e::intro(module, "2024-05-06 07:08:10", main.comment);
    }
};

// Every entry below root, as "path/" lines for a directory and
// "path=content" for a file, sorted.
inline std::string tree(const std::string &root, const std::string &relative = "") {
    std::string out;
    for (const std::string &name : e2e::list_directory(root + "/" + relative)) {
        std::string path = relative.empty() ? name : relative + "/" + name;
        struct stat info;
        stat((root + "/" + path).c_str(), &info);
        if (S_ISDIR(info.st_mode)) {
            // A directory's own line precedes its content: a file B.TXT holding "x" in A gives
            // "A/" and then "A/B.TXT=x".
            out += path + "/\n" + tree(root, path);
        } else {
            Bytes data = e2e::read_file(root + "/" + path);
            out += path + "=" + std::string(data.begin(), data.end()) + "\n";
        }
    }
    return out;
}

inline std::string files_line(int count) {
    char text[32];
    snprintf(text, sizeof text, "%5d soubor(u)\n", count);
    return text;
}

// The leading newline leaves a blank line after files_line(), which already ends its own line.
inline std::string errors_line(int count) {
    char text[40];
    snprintf(text, sizeof text, "\nDoslo k %5d chybam!\n", count);
    return text;
}

}  // namespace extract_test

#endif
