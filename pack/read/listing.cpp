// The table and the JSON Lines of zuv --list.
#include "read/listing.h"

#include <stdio.h>

namespace zuv {

namespace {

const char *const HOST_NAMES[] = {"MS-DOS", "PRIMOS", "UNIX", "AMIGA", "MAC-OS"};

std::string host_name(uint8_t host) {
    if (host < sizeof HOST_NAMES / sizeof HOST_NAMES[0]) return HOST_NAMES[host];
    return std::to_string(host);
}

// A, S, H, R where set, '-' where not; a member from another system has
// none that extraction would set.
std::string attribute_text(const ShownMember &member) {
    std::string text = "----";
    if (member.host != 0) return text;
    const char letters[] = "ASHR";
    const uint16_t bits[] = {0x20, 0x04, 0x02, 0x01};
    for (int i = 0; i < 4; i++)
        if (member.attributes & bits[i]) text[(size_t)i] = letters[i];
    return text;
}

std::string listed_path(const ShownMember &member) { return member.path + (member.directory ? "/" : ""); }

// The length of the UTF-8 character at text[at], or 0 where none begins
// (a stray byte, a cut or overlong sequence, a surrogate).
size_t utf8_length(const std::string &text, size_t at) {
    unsigned char lead = (unsigned char)text[at];
    size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || at + length > text.size()) return 0;
    uint32_t character = length == 1 ? lead : lead & (0x7Fu >> length);
    for (size_t i = 1; i < length; i++) {
        unsigned char next = (unsigned char)text[at + i];
        if ((next & 0xC0) != 0x80) return 0;
        character = character << 6 | (next & 0x3Fu);
    }
    const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    bool valid = character >= smallest[length] && character <= 0x10FFFF && (character < 0xD800 || character > 0xDFFF);
    return valid ? length : 0;
}

// A JSON string. The texts are UTF-8 (a name from the code page always);
// a byte that begins no character, as in a file name of another encoding,
// becomes U+FFFD, so that every line is JSON a parser takes.
std::string json_string(const std::string &text) {
    std::string out = "\"";
    for (size_t at = 0; at < text.size();) {
        size_t length = utf8_length(text, at);
        if (length == 0) {
            out += "\xef\xbf\xbd";
            at++;
            continue;
        }
        if (length > 1) {
            out.append(text, at, length);
            at += length;
            continue;
        }
        unsigned char c = (unsigned char)text[at++];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += (char)c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char escape[8];
            snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += (char)c;
        }
    }
    return out + "\"";
}

std::string json_bool(bool value) { return value ? "true" : "false"; }

}  // namespace

std::string iso_stamp(uint32_t stamp, char separator) {
    char text[32];
    snprintf(text, sizeof text, "%04u-%02u-%02u%c%02u:%02u:%02u", (unsigned)(stamp >> 25) + 1980,
             (unsigned)(stamp >> 21) & 15, (unsigned)(stamp >> 16) & 31, separator, (unsigned)(stamp >> 11) & 31,
             (unsigned)(stamp >> 5) & 63, (unsigned)(stamp & 31) * 2);
    return text;
}

std::string printable(const std::string &text) {
    std::string out = text;
    for (char &c : out)
        if ((unsigned char)c < 0x20 || c == 0x7F) c = '?';
    return out;
}

std::string table_heading() {
    return "      Size     Packed Method Modified            Attr CRC-32   TGC Path\n"
           "---------- ---------- ------ ------------------- ---- -------- --- ----\n";
}

std::string table_row(const ShownMember &m) {
    char numbers[64];
    snprintf(numbers, sizeof numbers, "%10u %10u %6u ", (unsigned)m.size, (unsigned)m.packed, (unsigned)m.method);
    char crc[16];
    snprintf(crc, sizeof crc, " %08X ", (unsigned)m.crc);
    std::string marks = {m.type_letter, m.garbled ? 'G' : '-', m.comment.empty() ? '-' : 'C'};
    return numbers + iso_stamp(m.stamp, ' ') + " " + attribute_text(m) + crc + marks + " " +
           printable(listed_path(m)) + "\n";
}

std::string table_totals(uint64_t members, uint64_t size, uint64_t packed) {
    char text[96];
    snprintf(text, sizeof text, "---------- ----------\n%10llu %10llu %llu member%s\n", (unsigned long long)size,
             (unsigned long long)packed, (unsigned long long)members, members == 1 ? "" : "s");
    return text;
}

std::string json_archive(const ShownArchive &a) {
    std::string line = "{\"type\":\"archive\",\"path\":" + json_string(a.path);
    if (a.opened) {
        line += ",\"name\":" + json_string(a.name) + ",\"created\":" + json_string(iso_stamp(a.created, 'T')) +
                ",\"comment\":" + json_string(a.comment) + ",\"sealed\":" + json_bool(a.sealed) +
                ",\"seal_intact\":" + (a.seal_checked ? json_bool(a.seal_intact) : "null") +
                ",\"signature\":" + (a.sealed ? json_string(a.signature) : "null") +
                ",\"members\":" + std::to_string(a.members) + ",\"stub_size\":" + std::to_string(a.stub_size);
    }
    if (!a.error.empty()) line += ",\"error\":" + json_string(a.error);
    return line + "}\n";
}

std::string json_member(const std::string &archive_path, const ShownMember &m) {
    char crc[16];
    snprintf(crc, sizeof crc, "%08X", (unsigned)m.crc);
    return "{\"type\":\"member\",\"archive\":" + json_string(archive_path) + ",\"path\":" + json_string(m.path) +
           ",\"stored_name\":" + json_string(m.stored_name) + ",\"size\":" + std::to_string(m.size) +
           ",\"packed\":" + std::to_string(m.packed) + ",\"method\":" + std::to_string(m.method) +
           ",\"modified\":" + json_string(iso_stamp(m.stamp, 'T')) + ",\"attributes\":" + std::to_string(m.attributes) +
           ",\"crc32\":\"" + crc + "\",\"text\":" + json_bool(m.text) + ",\"directory\":" + json_bool(m.directory) +
           ",\"garbled\":" + json_bool(m.garbled) + ",\"comment\":" + json_string(m.comment) +
           ",\"host\":" + json_string(host_name(m.host)) + "}\n";
}

}  // namespace zuv
