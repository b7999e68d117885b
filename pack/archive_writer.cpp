// The packer's archive writer: headers, members and self-extracting files.
#include "archive_writer.h"

#include <mutex>  // std::call_once
#include <stdexcept>

#include "compressor.h"

#include "base/crc32.h"
#include "platform/posix/host_time.h"

namespace zuv {

// Builds archives and their parts as byte vectors in memory, numbers stored low byte first. A
// Member is first turned into its stored data, its HeaderFields are then derived from that data,
// and the encoded frame goes in front of it. The main header is finished last, because it holds
// the length of everything including itself. Optional values set in a Member win over derived
// ones, so a header can deliberately disagree with its data. The remaining functions make a small
// stub, join it to an archive and convert time stamps and text.
static void put16(Bytes &out, uint32_t value) {
    out.push_back((uint8_t)value);
    out.push_back((uint8_t)(value >> 8));
}

// The low half goes first, so 0x12345678 is stored as 78 56 34 12.
static void put32(Bytes &out, uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// Stateless, so members packed on several threads need no lock; the table
// (used where the CRC does not come from the library) is made once.
uint32_t crc32_continue(uint32_t crc, const uint8_t *data, size_t size) {
    static std::once_flag table_made;
    std::call_once(table_made, crc_make_table);
    // The inversion on the way in undoes the one on the way out, so a finished CRC can be passed
    // back to go on with the next piece. A start value of 0 becomes a register of all ones.
    return ~crc_block(~crc, data, size);
}

uint32_t crc32_of(const uint8_t *data, size_t size) { return crc32_continue(0, data, size); }

// The fixed fields take 28 bytes. A larger first_header_size is filled up with zeros before the
// name; a smaller one is stored as given and cuts nothing off.
Bytes encode_basic_header(const HeaderFields &f) {
    Bytes out;
    out.push_back(f.first_header_size);
    out.push_back(f.archiver_version);
    out.push_back(f.min_version);
    out.push_back(f.host_os);
    out.push_back(f.flags);
    out.push_back(f.method);
    out.push_back(f.file_type);
    out.push_back(f.password_modifier);
    put32(out, f.date_time);
    put32(out, f.compressed_size);
    put32(out, f.original_size);
    put32(out, f.file_crc);
    put16(out, f.base_name_offset);
    put16(out, f.access_mode);
    while (out.size() < f.first_header_size) out.push_back(0);
    out.insert(out.end(), f.name.begin(), f.name.end());
    out.push_back(0);
    out.insert(out.end(), f.comment.begin(), f.comment.end());
    out.push_back(0);
    return out;
}

Bytes encode_header_frame(const HeaderFields &f) {
    Bytes basic = encode_basic_header(f);
    if (basic.size() > MAX_HEADER_SIZE)
        throw std::runtime_error("header of " + f.name + " is larger than " + std::to_string(MAX_HEADER_SIZE) +
                                 " bytes");
    Bytes out;
    put16(out, HEADER_ID);
    // Counts the basic header alone, without the id, this size, the CRC or the extended headers.
    put16(out, (uint32_t)basic.size());
    out.insert(out.end(), basic.begin(), basic.end());
    put32(out, crc32_of(basic));
    for (const Bytes &extended : f.extended_headers) {
        put16(out, (uint32_t)extended.size());
        out.insert(out.end(), extended.begin(), extended.end());
        put32(out, crc32_of(extended));
    }
    // A size of 0 where the next extended header's size would stand ends the list.
    put16(out, 0);
    return out;
}

// A real header is never mistaken for this: its basic part has at least 30 bytes, 28 fixed and two
// NULs.
Bytes end_marker() {
    Bytes out;
    put16(out, HEADER_ID);
    put16(out, 0);
    return out;
}

// XOR undoes itself, so the same call from the same position restores the data. With modifier 0x10
// and password "AB" the bytes are XORed with 51, 52, 51 (hex), and position is left at 1 for the
// next piece. The sum wraps at 256.
void Garbler::apply(uint8_t *data, size_t size) {
    if (password.empty()) return;
    for (size_t i = 0; i < size; i++) {
        data[i] ^= (uint8_t)(modifier + (uint8_t)password[position]);
        if (++position == password.size()) position = 0;
    }
}

void garble(Bytes &data, const std::string &password, uint8_t modifier) {
    Garbler garbler{password, modifier, 0};
    garbler.apply(data.data(), data.size());
}

// For "A\B\C.TXT" the last separator is at 4, so the base name starts at 5; a name without a
// separator gives 0.
static uint16_t derived_base_name_offset(const Member &m) {
    char separator = m.forward_slashes ? '/' : '\\';
    size_t last = m.name.find_last_of(separator);
    return last == std::string::npos ? 0 : (uint16_t)(last + 1);
}

// Data given in packed is returned as it is, neither compressed nor garbled, even for a directory.
// Otherwise m.data alone is the input, not source_path, and the method is kept even when the
// result is no smaller.
Bytes pack_member_data(const Member &m) {
    if (m.packed) return *m.packed;
    if (m.file_type == TYPE_DIRECTORY) return Bytes();
    Bytes out = m.method == 0 ? m.data : compress(m.data.data(), m.data.size(), m.method);
    garble(out, m.password, m.password_modifier);
    return out;
}

HeaderFields member_fields_of(const Member &m, uint32_t compressed_size, uint32_t original_size, uint32_t crc) {
    HeaderFields f;
    f.archiver_version = m.archiver_version;
    f.host_os = m.host_os;
    f.flags = (uint8_t)((m.password.empty() ? 0 : FLAG_GARBLED) | (m.forward_slashes ? FLAG_FORWARD_SLASHES : 0));
    // Replaces the whole byte, including the garbled flag derived from the password.
    if (m.flags) f.flags = *m.flags;
    f.method = m.method;
    f.file_type = m.file_type;
    f.password_modifier = m.password_modifier;
    f.date_time = m.date_time;
    f.compressed_size = m.compressed_size.value_or(compressed_size);
    f.original_size = m.original_size.value_or(original_size);
    f.file_crc = m.file_crc.value_or(crc);
    f.base_name_offset = m.base_name_offset.value_or(derived_base_name_offset(m));
    f.access_mode = m.access_mode;
    f.name = m.name;
    f.comment = m.comment;
    f.extended_headers = m.extended_headers;
    return f;
}

HeaderFields member_fields(const Member &m, const Bytes &packed) {
    bool directory = m.file_type == TYPE_DIRECTORY;
    // The CRC and original size describe the content before compression and garbling.
    return member_fields_of(m, (uint32_t)packed.size(), (uint32_t)m.data.size(), directory ? 0 : crc32_of(m.data));
}

// Overrides in the member still win over size and crc here, but not over the method.
HeaderFields stored_member_fields(const Member &m, uint32_t size, uint32_t crc) {
    HeaderFields fields = member_fields_of(m, size, size, crc);
    fields.method = 0;
    return fields;
}

// Zeros serve as well as the real sizes and CRC, since those fields have a fixed width.
size_t member_frame_size(const Member &m) { return encode_header_frame(member_fields_of(m, 0, 0, 0)).size(); }

PackedMember pack_member(const Member &m) {
    PackedMember packed;
    // Packing comes first, because the compressed size is taken from its result.
    packed.data = pack_member_data(m);
    packed.fields = member_fields(m, packed.data);
    return packed;
}

HeaderFields main_header_fields(const MainHeader &main, uint32_t archive_length) {
    HeaderFields f;
    f.archiver_version = main.archiver_version;
    f.host_os = main.host_os;
    f.flags = main.flags;
    f.file_type = TYPE_ARCHIVE_HEADER;
    f.date_time = main.date_time;
    f.compressed_size = main.date_time;  // the second stamp: last change
    f.original_size = archive_length;
    // Without the flag both fields stay 0, whatever envelope_position holds.
    if (main.flags & FLAG_SECURED) {
        f.file_crc = main.envelope_position;
        f.access_mode = ENVELOPE_RECORD_SIZE;  // the envelope's length
    }
    f.name = main.name;
    f.comment = main.comment;
    return f;
}

Bytes build_archive(const MainHeader &main, const std::vector<Member> &members, Layout *layout) {
    Bytes body;
    Layout where;
    for (const Member &m : members) {
        PackedMember packed = pack_member(m);
        Bytes frame = encode_header_frame(packed.fields);
        where.member_headers.push_back(body.size());
        body.insert(body.end(), frame.begin(), frame.end());
        where.member_data.push_back(body.size());
        body.insert(body.end(), packed.data.begin(), packed.data.end());
    }
    Bytes end = end_marker();
    // The main header's length field covers the archive up to and including
    // the end marker, and the main header's own size depends on nothing else.
    size_t main_size = encode_header_frame(main_header_fields(main, 0)).size();
    uint32_t archive_length = (uint32_t)(main_size + body.size() + end.size());
    Bytes out = encode_header_frame(main_header_fields(main, archive_length));
    // Offsets were taken within body; the main header's size makes them count from the archive's
    // start.
    for (size_t &offset : where.member_headers) offset += out.size();
    for (size_t &offset : where.member_data) offset += out.size();
    out.insert(out.end(), body.begin(), body.end());
    where.end_marker = out.size();
    out.insert(out.end(), end.begin(), end.end());
    if (layout) *layout = where;
    return out;
}

Bytes minimal_stub() {
    // MZ header of 32 bytes (2 paragraphs), no relocations, then the code
    // "mov ax,4C00h; int 21h": the stub ends at once with exit code 0.
    Bytes image(32, 0);
    for (uint8_t byte : {0xB8, 0x00, 0x4C, 0xCD, 0x21}) image.push_back(byte);
    size_t size = image.size();
    image[0] = 'M';
    image[1] = 'Z';
    // The image is 32 + 5 = 37 bytes: 37 in the last 512-byte page here, and (37 + 511) / 512 = 1
    // page below.
    image[2] = (uint8_t)(size % 512);
    image[3] = (uint8_t)((size % 512) >> 8);
    image[4] = (uint8_t)((size + 511) / 512);
    image[5] = (uint8_t)(((size + 511) / 512) >> 8);
    image[8] = 2;       // header paragraphs
    image[10] = 0x10;   // minimum extra paragraphs
    image[12] = 0xFF;   // maximum extra paragraphs
    image[13] = 0xFF;
    image[16] = 0x00;   // SP 0x0100 above the image
    image[17] = 0x01;
    return image;
}

// Layout offsets count from the archive's start, so in the result they lie stub.size() + gap
// further on.
Bytes make_sfx(const Bytes &stub, const Bytes &archive, size_t gap) {
    Bytes out = stub;
    out.insert(out.end(), gap, 0);
    out.insert(out.end(), archive.begin(), archive.end());
    return out;
}

uint32_t dos_stamp(int year, int month, int day, int hour, int minute, int second) {
    DosTime time = {year, month, day, hour, minute, second};
    return dos_stamp_of(&time);
}

uint32_t dos_stamp_of_time(time_t when) {
    uint32_t stamp;
    return stamp_of_host_time(when, &stamp) ? stamp : dos_stamp(DOS_FIRST_YEAR, 1, 1, 0, 0, 0);
}

bool time_of_dos_stamp(uint32_t stamp, time_t &when) { return host_time_of_stamp(stamp, &when); }

// Writing never overtakes reading, so the look ahead sees unchanged bytes. "a\r\r\nb" becomes
// "a\r\nb", size 5 to 4: only the second CR is dropped. For text in pieces, a CR ending one piece
// is kept even if the next begins with LF.
size_t without_cr_before_lf(uint8_t *data, size_t size) {
    size_t out = 0;
    for (size_t i = 0; i < size; i++)
        if (!(data[i] == '\r' && i + 1 < size && data[i + 1] == '\n')) data[out++] = data[i];
    return out;
}

}  // namespace zuv
