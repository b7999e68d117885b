// The table and the JSON Lines of zuv --list.
#include "read/listing.h"

#include <stdio.h>

namespace zuv {

namespace {

// Turns archive and member records into text, either fixed-width table rows or JSON objects of one
// line each. Nothing here prints: the functions return a string or append to the caller's, and
// keep no state between calls. A JSON line is built up field by field, its texts escaped on the
// way, while a table row pads its numbers and masks control characters in the path. Both forms
// share the stamp and CRC formatting. Host numbers index the names below, so their order must
// stay.
const char *const HOST_NAMES[] = {"MS-DOS", "PRIMOS", "UNIX", "AMIGA", "MAC-OS"};

std::string host_name(uint8_t host) {
    // A number past the table's end is shown in decimal, so 5 gives "5".
    if (host < sizeof HOST_NAMES / sizeof HOST_NAMES[0]) return HOST_NAMES[host];
    return std::to_string(host);
}

// A, S, H, R where set, '-' where not; a member from another system has
// none that extraction would set.
std::string attribute_text(const ShownMember &member) {
    std::string text = "----";
    if (member.host != 0) return text;
    const char letters[] = "ASHR";
    // Each bit stands at the index of its letter, and that is also its place in the text: 0x21
    // gives "A--R".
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
    // The lead byte's high bits give the length; a continuation byte (0x80 to 0xBF) or one from
    // 0xF8 up gives 0.
    size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || at + length > text.size()) return 0;
    // Keeps the lead byte's payload bits: the mask is 0x1F for two bytes, 0x0F for three and 0x07
    // for four.
    uint32_t character = length == 1 ? lead : lead & (0x7Fu >> length);
    for (size_t i = 1; i < length; i++) {
        unsigned char next = (unsigned char)text[at + i];
        if ((next & 0xC0) != 0x80) return 0;
        character = character << 6 | (next & 0x3Fu);
    }
    // Indexed by length, the least character that needs so many bytes. C0 80 decodes to 0, below
    // 0x80, and is refused as overlong; ED A0 80 decodes to 0xD800, a surrogate.
    const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    bool valid = character >= smallest[length] && character <= 0x10FFFF && (character < 0xD800 || character > 0xDFFF);
    return valid ? length : 0;
}

// A JSON string, appended to out. The texts are UTF-8 (a name from the
// code page always); a byte that begins no character, as in a file name of
// another encoding, becomes U+FFFD, so that every line is JSON a parser
// takes.
void append_json_string(std::string &out, const std::string &text) {
    static const char HEX[] = "0123456789abcdef";
    out += '"';
    for (size_t at = 0; at < text.size();) {
        size_t length = utf8_length(text, at);
        // Steps over one byte, not the whole broken sequence, so that a character right behind it
        // survives: E2 82 'A' gives two U+FFFD and then A.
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
            const char escape[] = {'\\', 'u', '0', '0', HEX[c >> 4], HEX[c & 15]};
            out.append(escape, sizeof escape);
        } else {
            out += (char)c;
        }
    }
    out += '"';
}

// ",\"key\":" and the value, appended to out.
void append_key(std::string &out, const char *key) {
    out += ",\"";
    out += key;
    out += "\":";
}
void append_string_field(std::string &out, const char *key, const std::string &value) {
    append_key(out, key);
    append_json_string(out, value);
}
void append_number_field(std::string &out, const char *key, uint64_t value) {
    append_key(out, key);
    out += std::to_string(value);
}
void append_bool_field(std::string &out, const char *key, bool value) {
    append_key(out, key);
    out += value ? "true" : "false";
}
void append_null_field(std::string &out, const char *key) {
    append_key(out, key);
    out += "null";
}

// value in decimal, at least width characters wide: blanks in front.
void append_right_aligned(std::string &out, uint64_t value, size_t width) {
    std::string digits = std::to_string(value);
    // A longer number is not cut: it pushes the rest of its row to the right.
    if (digits.size() < width) out.append(width - digits.size(), ' ');
    out += digits;
}

// Eight upper-case hexadecimal digits.
void append_hex8(std::string &out, uint32_t value) {
    static const char HEX[] = "0123456789ABCDEF";
    for (int shift = 28; shift >= 0; shift -= 4) out += HEX[(value >> shift) & 15];
}

// Two decimal digits of a stamp's field (each below 100).
char *put_two_digits(char *at, unsigned value) {
    at[0] = (char)('0' + value / 10 % 10);
    at[1] = (char)('0' + value % 10);
    return at + 2;
}

}  // namespace

// Unpacks the stamp from the top: 7 bits of year since 1980, 4 of month, 5 of day, 5 of hour, 6 of
// minute and 5 of seconds halved. 0x20E58ACC holds 16, 7, 5, 17, 22 and 12, which is 1996-07-05
// 17:22:24. Fields are not checked against a calendar: a stamp of 0 gives 1980-00-00 00:00:00.
std::string iso_stamp(uint32_t stamp, char separator) {
    unsigned year = (stamp >> 25) + 1980;  // 1980 to 2107
    // Four digits of year and five times a separator with two digits make 19 characters; the
    // length is passed on below, as there is no NUL.
    char text[19];
    char *at = put_two_digits(put_two_digits(text, year / 100), year % 100);
    const unsigned fields[] = {(stamp >> 21) & 15, (stamp >> 16) & 31, (stamp >> 11) & 31, (stamp >> 5) & 63,
                               (stamp & 31) * 2};
    const char before[] = {'-', '-', separator, ':', ':'};
    for (int i = 0; i < 5; i++) {
        *at++ = before[i];
        at = put_two_digits(at, fields[i]);
    }
    return std::string(text, sizeof text);
}

std::string printable(const std::string &text) {
    std::string out = text;
    for (char &c : out)
        if ((unsigned char)c < 0x20 || c == 0x7F) c = '?';
    return out;
}

// The column widths (10, 10, 6, 19, 4, 8, 3) are those table_row writes; change both together.
std::string table_heading() {
    return "      Size     Packed Method Modified            Attr CRC-32   TGC Path\n"
           "---------- ---------- ------ ------------------- ---- -------- --- ----\n";
}

std::string table_row(const ShownMember &m) {
    std::string row;
    append_right_aligned(row, m.size, 10);
    row += ' ';
    append_right_aligned(row, m.packed, 10);
    row += ' ';
    append_right_aligned(row, m.method, 6);
    row += ' ';
    row += iso_stamp(m.stamp, ' ');
    row += ' ';
    row += attribute_text(m);
    row += ' ';
    append_hex8(row, m.crc);
    row += ' ';
    // The three flags fill the TGC column: a garbled text member without a comment shows "TG-".
    row += {m.type_letter, m.garbled ? 'G' : '-', m.comment.empty() ? '-' : 'C', ' '};
    row += printable(listed_path(m));
    row += '\n';
    return row;
}

std::string table_totals(uint64_t members, uint64_t size, uint64_t packed) {
    // Enough for three numbers of 20 digits, the longest a uint64_t has: 94 bytes with the NUL.
    char text[96];
    snprintf(text, sizeof text, "---------- ----------\n%10llu %10llu %llu member%s\n", (unsigned long long)size,
             (unsigned long long)packed, (unsigned long long)members, members == 1 ? "" : "s");
    return text;
}

// The caller asks for this line after the members have been read, since their count and a late
// error belong in it. An archive that was not opened gets just its type, path and error.
std::string json_archive(const ShownArchive &a) {
    std::string line = "{\"type\":\"archive\"";
    append_string_field(line, "path", a.path);
    if (a.opened) {
        append_string_field(line, "name", a.name);
        append_string_field(line, "created", iso_stamp(a.created, 'T'));
        append_string_field(line, "comment", a.comment);
        append_bool_field(line, "sealed", a.sealed);
        // null says the seal was not checked, which differs from false, a check that did not
        // succeed.
        if (a.seal_checked) append_bool_field(line, "seal_intact", a.seal_intact);
        else append_null_field(line, "seal_intact");
        if (a.sealed) append_string_field(line, "signature", a.signature);
        else append_null_field(line, "signature");
        append_number_field(line, "members", a.members);
        append_number_field(line, "stub_size", a.stub_size);
    }
    if (!a.error.empty()) append_string_field(line, "error", a.error);
    return line + "}\n";
}

void append_json_member(std::string &out, const std::string &archive_path, const ShownMember &m) {
    out += "{\"type\":\"member\"";
    append_string_field(out, "archive", archive_path);
    // The path goes out without the table's closing '/'; "directory" tells the two kinds apart.
    append_string_field(out, "path", m.path);
    append_string_field(out, "stored_name", m.stored_name);
    append_number_field(out, "size", m.size);
    append_number_field(out, "packed", m.packed);
    append_number_field(out, "method", m.method);
    append_string_field(out, "modified", iso_stamp(m.stamp, 'T'));
    append_number_field(out, "attributes", m.attributes);
    append_key(out, "crc32");
    // The CRC is a string, as a JSON number could not keep hexadecimal digits or leading zeros:
    // 0x1A2B is "00001A2B".
    out += '"';
    append_hex8(out, m.crc);
    out += '"';
    append_bool_field(out, "text", m.text);
    append_bool_field(out, "directory", m.directory);
    append_bool_field(out, "garbled", m.garbled);
    append_string_field(out, "comment", m.comment);
    append_string_field(out, "host", host_name(m.host));
    out += "}\n";
}

}  // namespace zuv
