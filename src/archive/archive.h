// Archive container: finding the archive behind the module image, the
// header frame and the one shared MemberHeader.
#ifndef ZEDEVU_ARCHIVE_H
#define ZEDEVU_ARCHIVE_H

#include <stdint.h>

#include "control/limits.h"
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

extern MemberHeader member_header;
// Data bytes of the current member not yet taken from the archive.
extern int32_t compressed_left;
// The archive ends, or cannot be read, inside a header or a member's data.
extern const char ARCHIVE_READ_ERROR[];

void locate_archive(void);
int read_member_header(int main_header);
void skip_member_data(void);
// fseek on archive_file; a seek that fails is the archive read error.
void archive_seek(int32_t offset, int origin);

// Little-endian reads from a byte buffer.
inline uint16_t read_le16(const uint8_t *p) { return (uint16_t)(p[0] | (p[1] << 8)); }
inline uint32_t read_le32(const uint8_t *p) {
    return (uint32_t)read_le16(p) | ((uint32_t)read_le16(p + 2) << 16);
}

// "%04u-%02u-%02u %02u:%02u:%02u" of a DOS stamp; buffer of at least 20 bytes.
void format_stamp(char *buffer, uint32_t stamp);

#endif
