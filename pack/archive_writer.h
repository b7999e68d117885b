// The packer's archive writer: ZUV archives and self-extracting files as
// byte vectors, field by field, so that tests can also build exact and
// damaged archives.
#ifndef ZUV_ARCHIVE_WRITER_H
#define ZUV_ARCHIVE_WRITER_H

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "format/zuv_format.h"

namespace zuv {

using Bytes = std::vector<uint8_t>;

// The format's names, as the packer's code and tests spell them.
using ::FLAG_GARBLED;
using ::FLAG_FORWARD_SLASHES;
using ::FLAG_SECURED;
using ::TYPE_BINARY;
using ::TYPE_TEXT;
using ::TYPE_ARCHIVE_HEADER;
using ::TYPE_DIRECTORY;
using ::ARCHIVER_VERSION;
using ::MIN_VERSION;
using ::FIRST_HEADER_SIZE;

// The fields of one basic header, as they are stored.
struct HeaderFields {
    uint8_t first_header_size = FIRST_HEADER_SIZE;
    uint8_t archiver_version = ARCHIVER_VERSION;
    uint8_t min_version = MIN_VERSION;
    uint8_t host_os = 0;
    uint8_t flags = 0;
    uint8_t method = 0;
    uint8_t file_type = TYPE_BINARY;
    uint8_t password_modifier = 0;
    uint32_t date_time = 0;
    uint32_t compressed_size = 0;
    uint32_t original_size = 0;
    uint32_t file_crc = 0;
    uint16_t base_name_offset = 0;
    uint16_t access_mode = 0;
    std::string name;
    std::string comment;
    std::vector<Bytes> extended_headers;
};

// The basic header bytes (fixed fields, name with NUL, comment with NUL).
Bytes encode_basic_header(const HeaderFields &fields);
// The whole frame: id, size, basic header, its CRC, extended headers, 0.
Bytes encode_header_frame(const HeaderFields &fields);
// The end marker: the id and a size of 0.
Bytes end_marker();

// A member's source file as the walk found it.
struct SourceState {
    uint64_t size = 0;
    int64_t modified_seconds = 0;
    int64_t modified_nanoseconds = 0;
    uint64_t device = 0, inode = 0;
    bool through_link = false;  // named by a symbolic link, which is followed
};

// One member as the packer sees it: its original bytes and how to store them.
struct Member {
    std::string name;               // as stored: backslashes, or '/' with forward_slashes
    Bytes data;                     // the original content
    // Not empty: the content is this file's instead, read in pieces when the
    // member is packed (a text member's CR LF becoming LF as it is read),
    // and a member that does not get smaller is stored.
    std::string source_path;
    // The source as it was found, to tell whether it changed before it was
    // read to its end.
    std::optional<SourceState> source_state;
    uint8_t method = 0;             // 0 stored, 1 to 3 compressed
    uint8_t file_type = TYPE_BINARY;
    uint8_t host_os = 0;
    uint8_t archiver_version = ARCHIVER_VERSION;
    bool forward_slashes = false;
    uint32_t date_time = 0;
    uint16_t access_mode = DOS_ATTR_ARCHIVE;
    std::string comment;
    std::string password;           // not empty: the member is garbled
    uint8_t password_modifier = 0;
    std::vector<Bytes> extended_headers;
    // Overrides for exact and damaged archives.
    std::optional<Bytes> packed;    // the member's data bytes exactly as stored
    std::optional<uint32_t> file_crc;
    std::optional<uint32_t> original_size;
    std::optional<uint32_t> compressed_size;
    std::optional<uint16_t> base_name_offset;
    std::optional<uint8_t> flags;   // replaces the flags the writer derives
};

struct MainHeader {
    std::string name = "ARCHIVE.ZUV";
    std::string comment;
    uint32_t date_time = 0;
    uint8_t host_os = 0;
    uint8_t archiver_version = ARCHIVER_VERSION;
    uint8_t flags = 0;
    uint32_t envelope_position = 0;  // written into file_crc with FLAG_SECURED
};

// Where the pieces of a built archive start, counted from the archive's start.
struct Layout {
    size_t main_header = 0;
    std::vector<size_t> member_headers;
    std::vector<size_t> member_data;
    size_t end_marker = 0;
};

// The header fields the writer derives for a member (sizes, CRC, flags,
// base-name offset) from its data once packed.
HeaderFields member_fields(const Member &member, const Bytes &packed);
// The same from the sizes and CRC of data that is not held in memory.
HeaderFields member_fields_of(const Member &member, uint32_t compressed_size, uint32_t original_size, uint32_t crc);
// The fields of a member stored after all, since its method did not make
// it smaller: method 0, the size both packed and original.
HeaderFields stored_member_fields(const Member &member, uint32_t size, uint32_t crc);
// The size of a member's header frame, which its names, comment and
// extended headers alone decide: a stand-in of this size can be written
// before the fields are known.
size_t member_frame_size(const Member &member);
// The main header's fields for an archive of this length.
HeaderFields main_header_fields(const MainHeader &main, uint32_t archive_length);
// The member's data as stored: compressed with its method, then garbled.
Bytes pack_member_data(const Member &member);
// A member packed whole, in memory: its data as stored and its fields.
struct PackedMember {
    HeaderFields fields;
    Bytes data;
};
PackedMember pack_member(const Member &member);
// The whole archive, main header to end marker.
Bytes build_archive(const MainHeader &main, const std::vector<Member> &members, Layout *layout = nullptr);

// The smallest MZ image: a 32-byte header and a few bytes of code that end
// the program at once.
Bytes minimal_stub();
// stub, then gap filler bytes, then the archive.
Bytes make_sfx(const Bytes &stub, const Bytes &archive, size_t gap = 0);

// CRC-32 of a byte range (the module's own CRC code).
uint32_t crc32_of(const uint8_t *data, size_t size);
// A CRC-32 taken further over more bytes: crc32_continue(0, ...) over the
// pieces of some bytes in order gives their crc32_of. Safe to call from
// several threads at once.
uint32_t crc32_continue(uint32_t crc, const uint8_t *data, size_t size);
inline uint32_t crc32_of(const Bytes &data) { return crc32_of(data.data(), data.size()); }

// The password keystream of garbled members, applied in place from key
// position 0.
void garble(Bytes &data, const std::string &password, uint8_t modifier);

// The same keystream over data that comes in pieces: the key position runs
// on from one piece to the next.
struct Garbler {
    std::string password;  // empty: bytes pass unchanged
    uint8_t modifier = 0;
    size_t position = 0;
    void apply(uint8_t *data, size_t size);
};

// A DOS stamp from its parts, clamped to the range a stamp holds.
uint32_t dos_stamp(int year, int month, int day, int hour, int minute, int second);
// A host time's stamp in local time, as the extractor's platform reads a
// file's, so that an unchanged file is never taken for a newer one; the
// first stamp where the time has no local form.
uint32_t dos_stamp_of_time(time_t when);
// The host time of a stamp read as local time, its fields as stored (a day
// or month out of range carries over, as the extractor's platform sets a
// file's); false where there is none.
bool time_of_dos_stamp(uint32_t stamp, time_t &when);

// Text as the extractor gives it back: each CR right before an LF dropped,
// in place; returns the new size. A CR at the very end stays.
size_t without_cr_before_lf(uint8_t *data, size_t size);

}  // namespace zuv

#endif
