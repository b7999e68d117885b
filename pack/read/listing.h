// How zuv shows archives and members: the table of --list, JSON Lines of
// --list --json, and the text of names in messages.
#ifndef ZUV_LISTING_H
#define ZUV_LISTING_H

#include <stdint.h>

#include <string>

namespace zuv {

// A member as shown: its texts in UTF-8.
struct ShownMember {
    std::string path;         // '/' between components, the name map's names; no '/' at the end
    std::string stored_name;  // the name as the archive holds it, separators as stored
    std::string comment;
    uint32_t size = 0, packed = 0, crc = 0, stamp = 0;
    uint16_t method = 0, attributes = 0;
    uint8_t host = 0;
    bool text = false, directory = false, garbled = false;
    char type_letter = 'B';   // B binary, T text, D directory, ? another type
};

// An archive as shown.
struct ShownArchive {
    std::string path;         // as given
    bool opened = false;      // false: only path and error hold anything
    std::string name;         // the main header's
    std::string comment;
    uint32_t created = 0;
    bool sealed = false;
    bool seal_checked = false, seal_intact = false;
    std::string signature;
    uint64_t members = 0;
    uint32_t stub_size = 0;   // bytes in front of the archive in a self-extracting file
    std::string error;        // empty when it was read to its end
};

// "1996-07-05 17:22:24" (separator ' ') or "1996-07-05T17:22:24" ('T'):
// the DOS stamp's fields as stored, local time.
std::string iso_stamp(uint32_t stamp, char separator);

// A text for a terminal: control characters as '?'.
std::string printable(const std::string &text);

// The table: a heading, a row per member, the totals.
std::string table_heading();
std::string table_row(const ShownMember &member);
std::string table_totals(uint64_t members, uint64_t size, uint64_t packed);

// One JSON object on a line of its own; a member's appended to out.
std::string json_archive(const ShownArchive &archive);
void append_json_member(std::string &out, const std::string &archive_path, const ShownMember &member);

}  // namespace zuv

#endif
