// Archive container: finding the archive behind the module image, the
// header frame, and the record of one archive being read.
#ifndef ZEDEVU_ARCHIVE_H
#define ZEDEVU_ARCHIVE_H

#include <stdint.h>
#include <stdio.h>

#include "base/engine_status.h"
#include "base/limits.h"
#include "format/zuv_format.h"

struct MemberHeader {
    uint8_t first_header_size;
    uint8_t archiver_version;
    uint8_t min_version;
    uint8_t host_os;
    uint8_t flags;
    uint8_t password_modifier;
    uint16_t method;
    uint16_t file_type;
    uint32_t date_time;
    int32_t compressed_size;
    int32_t original_size;
    uint32_t file_crc;
    uint16_t base_name_offset;
    uint16_t access_mode;
    char name[NAME_BUFFER_SIZE];
    char comment[COMMENT_BUFFER_SIZE];
    const char *base_name;       // points into name
    bool garbled;
};

// One archive being read: its file, the header read last, and the CRC
// register of the member being decoded (a header frame and the envelope
// record each check theirs in a register of their own). status holds the
// first failure of the reading; whatever was under way ends at its next
// test of it, and nothing it did after the failure is shown or written.
struct ArchiveInput {
    FILE *file;
    MemberHeader member;
    // Data bytes of the current member not yet taken from the archive.
    int32_t compressed_left;
    uint32_t crc;
    EngineStatus status;
    // From a main header with FLAG_SECURED.
    bool envelope_present;
    int32_t envelope_position;
    // One basic header, shared by the search and the header read; the byte
    // behind the header read is always set to NUL so that a name or comment
    // without its own NUL ends at the end of the basic header.
    uint8_t header_buffer[MAX_HEADER_SIZE + 1];
};

// Whether the file begins with an MZ image's mark (the file then stands
// behind it, or where the read failed).
bool begins_with_mz(ArchiveInput &in);
// The main header's frame behind the module image (or from the first byte
// of a plain archive, where the platform reads those), with the file
// standing at it; the status says why none was found.
EngineStatus locate_archive(ArchiveInput &in);
// 1 with the next header in member, else 0: at the end marker, or where
// the header cannot be read, which status then says.
int read_member_header(ArchiveInput &in, bool main_header);
EngineStatus skip_member_data(ArchiveInput &in);
// fseek on the archive; one that fails is a seek error.
void archive_seek(ArchiveInput &in, int32_t offset, int origin);
// Up to length bytes of the archive; fewer at its end.
inline unsigned archive_read(ArchiveInput &in, uint8_t *bytes, unsigned length) {
    return (unsigned)fread(bytes, 1, length, in.file);
}

// Little-endian reads from a byte buffer.
inline uint16_t read_le16(const uint8_t *p) { return (uint16_t)(p[0] | (p[1] << 8)); }
inline uint32_t read_le32(const uint8_t *p) {
    return (uint32_t)read_le16(p) | ((uint32_t)read_le16(p + 2) << 16);
}

// "%04u-%02u-%02u %02u:%02u:%02u" of a DOS stamp; buffer of at least 20 bytes.
void format_stamp(char *buffer, uint32_t stamp);

#endif
