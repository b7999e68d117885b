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

// A JSON string; the text is UTF-8 already, so only quotes, backslashes
// and control characters need escapes.
std::string json_string(const std::string &text) {
    std::string out = "\"";
    for (unsigned char c : text) {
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
