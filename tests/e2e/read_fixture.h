// Archives for zuv's reading modes, built by the packer library at test
// time (good ones, and ones damaged at each place a reader can meet), and
// what a directory holds after an extraction.
#ifndef ZEDEVU_E2E_READ_FIXTURE_H
#define ZEDEVU_E2E_READ_FIXTURE_H

#include <stdio.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "envelope_fixture.h"
#include "extract_fixture.h"
#include "harness.h"

namespace read_test {

using zuv::Bytes;

inline std::string hex(uint32_t value) {
    char text[16];
    snprintf(text, sizeof text, "%08X", (unsigned)value);
    return text;
}

inline std::string text_of(const Bytes &bytes) { return std::string(bytes.begin(), bytes.end()); }

// README.TXT (a text member with a comment), DOC (a directory) and
// DOC\DATA.BIN (read-only), all stored, so that every size is known.
inline std::vector<zuv::Member> sample_members() {
    zuv::Member readme = extract_test::text_member("README.TXT", "Ahoj\nsvete\n");
    readme.file_type = zuv::TYPE_TEXT;
    readme.comment = "cti me\n";
    zuv::Member data = extract_test::member("DOC\\DATA.BIN", extract_test::sample_data(3000));
    data.access_mode = DOS_ATTR_ARCHIVE | DOS_ATTR_READ_ONLY;
    return {readme, extract_test::directory_member("DOC"), data};
}

inline zuv::MainHeader sample_main_header() {
    zuv::MainHeader main;
    main.name = "GOOD.ZUV";
    main.comment = "Ukazka\n";
    main.date_time = extract_test::ARCHIVE_STAMP;
    return main;
}

inline Bytes sample_archive(zuv::Layout *layout = nullptr) {
    return zuv::build_archive(sample_main_header(), sample_members(), layout);
}

// A self-extracting file; where offset is given, the archive's start in it.
inline Bytes sfx_of(const Bytes &archive, size_t *offset = nullptr) {
    Bytes stub = zuv::minimal_stub();
    if (offset) *offset = stub.size();
    return zuv::make_sfx(stub, archive);
}

// The sample self-extracting file with one byte of the archive changed.
inline Bytes sample_with_flipped_byte(size_t archive_position) {
    size_t offset = 0;
    Bytes file = sfx_of(sample_archive(), &offset);
    file[offset + archive_position] ^= 0x55;
    return file;
}

// Every file and directory below root, relative, a directory ending in '/',
// with the bytes of each file.
inline std::map<std::string, std::string> tree_of(const std::string &root) {
    std::map<std::string, std::string> tree;
    for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::recursive_directory_iterator();
         ++it) {
        std::string relative = std::filesystem::relative(it->path(), root).string();
        if (it->is_directory() && !it->is_symlink())
            tree[relative + "/"] = "";
        else if (it->is_regular_file())
            tree[relative] = text_of(e2e::read_file(it->path().string()));
        else
            tree[relative] = "(special)";
    }
    return tree;
}

}  // namespace read_test

#endif
