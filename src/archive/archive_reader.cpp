// Archive container: locating the archive behind the module image, reading
// and validating headers, passing over member data.
#include <stdio.h>
#include <string.h>

#include "archive/archive.h"
#include "base/crc32.h"
#include "platform/platform.h"

// A byte of the archive; at its end a read error, and 0.
static int archive_read_byte(ArchiveInput &in) {
    int c = getc(in.file);
    if (c != EOF) return c;
    note_failure(in.status, ENGINE_READ_ERROR);
    return 0;
}

static uint16_t archive_read_word(ArchiveInput &in) {
    uint16_t low = (uint16_t)archive_read_byte(in);
    return (uint16_t)(low | (archive_read_byte(in) << 8));
}

static uint32_t archive_read_dword(ArchiveInput &in) {
    uint32_t low = archive_read_word(in);
    return low | ((uint32_t)archive_read_word(in) << 16);
}

// A header frame's bytes, into the frame's own CRC register.
static uint16_t archive_read_block(ArchiveInput &in, uint32_t &crc, uint8_t *buffer, uint16_t length) {
    uint16_t got = (uint16_t)archive_read(in, buffer, length);
    crc_update(crc, buffer, got);
    return got;
}

// A seek that fails (a position the stream cannot reach) would leave the
// file where it was, and bytes meant to be passed over would be read as
// the next header.
void archive_seek(ArchiveInput &in, int32_t offset, int origin) {
    if (fseek(in.file, (long)offset, origin) != 0) note_failure(in.status, ENGINE_SEEK_ERROR);
}

bool begins_with_mz(ArchiveInput &in) {
    archive_seek(in, 0, SEEK_SET);
    return getc(in.file) == 'M' && getc(in.file) == 'Z';
}

// Where the search for the main header begins: behind the MZ load image,
// or at the first byte of a plain archive where the platform reads those.
static int32_t image_end(ArchiveInput &in) {
    if (dos_reads_plain_archives() && !begins_with_mz(in)) return 0;
    archive_seek(in, 2, SEEK_SET);
    uint16_t last_page_bytes = archive_read_word(in);
    return mz_image_end(last_page_bytes, archive_read_word(in));
}

// Reads the frame behind an id pair at the current position: true when the
// size is acceptable and the stored CRC matches.
static bool candidate_passes(ArchiveInput &in) {
    uint16_t size = archive_read_word(in);
    if (size > MAX_HEADER_SIZE) return false;
    uint32_t crc = CRC_START;
    archive_read_block(in, crc, in.header_buffer, size);
    return archive_read_dword(in) == ~crc;
}

// The search ends at the first read that fails: at the end of a file
// shorter than SCAN_LIMIT every further read would ask the system again.
EngineStatus locate_archive(ArchiveInput &in) {
    int32_t p = image_end(in);
    while (p < SCAN_LIMIT && !in.status) {
        archive_seek(in, p, SEEK_SET);
        int b = archive_read_byte(in);  // the byte at p
        for (;;) {
            int next = -1;
            if (b == 0x60) {
                next = archive_read_byte(in);
                if (next == 0xEA) break;
            }
            p++;
            if (p >= SCAN_LIMIT || in.status) break;
            // A 0x60 not followed by 0xEA is passed over by one byte only:
            // the byte behind it is the next candidate and is already read.
            b = next >= 0 ? next : archive_read_byte(in);
        }
        if (p >= SCAN_LIMIT || in.status) break;
        if (candidate_passes(in)) {
            archive_seek(in, p, SEEK_SET);
            return in.status;
        }
        p++;
    }
    note_failure(in.status, ENGINE_DAMAGED_HEADER);
    return in.status;
}

static void copy_masked(char *dest, const uint8_t *source, unsigned capacity, bool mask) {
    unsigned i = 0;
    for (; source[i] && i + 1 < capacity; i++) dest[i] = (char)(mask ? source[i] & 0x7F : source[i]);
    dest[i] = 0;
}

static void take_fixed_fields(MemberHeader *m, const uint8_t *h) {
    m->first_header_size = h[0];
    m->archiver_version = h[1];
    m->min_version = h[2];
    m->host_os = h[3];
    m->flags = h[4];
    m->method = h[5];
    m->file_type = h[6];
    m->password_modifier = h[7];
    m->date_time = read_le32(h + 8);
    m->compressed_size = (int32_t)read_le32(h + 12);
    m->original_size = (int32_t)read_le32(h + 16);
    m->file_crc = read_le32(h + 20);
    m->base_name_offset = read_le16(h + 24);
    m->access_mode = read_le16(h + 26);
}

// Name and comment. A first_header_size at or beyond the header's end gives
// an empty name and comment; a name without its NUL runs to the header's end
// and leaves the comment empty; a base_name_offset beyond the copied name
// gives an empty base name.
static void take_name_and_comment(MemberHeader *m, const uint8_t *header_buffer, uint16_t size) {
    bool mask = m->host_os != HOST_MSDOS;
    const uint8_t *stored_name = header_buffer + size;  // the NUL behind the header
    if (m->first_header_size < size) stored_name = header_buffer + m->first_header_size;
    copy_masked(m->name, stored_name, NAME_BUFFER_SIZE, mask);
    if (m->flags & FLAG_FORWARD_SLASHES)
        for (char *p = m->name; *p; p++)
            if (*p == '/') *p = '\\';
    size_t name_length = strlen(m->name);
    m->base_name = m->name + (m->base_name_offset < name_length ? m->base_name_offset : name_length);
    m->garbled = (m->flags & FLAG_GARBLED) != 0;
    const uint8_t *stored_comment = stored_name + strlen((const char *)stored_name);
    if (stored_comment < header_buffer + size) stored_comment++;
    copy_masked(m->comment, stored_comment, COMMENT_BUFFER_SIZE, mask);
}

static void pass_extended_headers(ArchiveInput &in) {
    for (uint16_t size = archive_read_word(in); size != 0 && !in.status; size = archive_read_word(in))
        archive_seek(in, (int32_t)size + 4, SEEK_CUR);
}

static int header_failure(ArchiveInput &in, EngineStatus failure) {
    note_failure(in.status, failure);
    return 0;
}

int read_member_header(ArchiveInput &in, bool main_header) {
    if (archive_read_word(in) != HEADER_ID) return header_failure(in, ENGINE_DAMAGED_HEADER);
    uint16_t size = archive_read_word(in);
    if (size == 0) return 0;
    // A basic header too short for its fixed fields cannot describe a member.
    if (size > MAX_HEADER_SIZE) return header_failure(in, ENGINE_DAMAGED_HEADER);
    uint32_t crc = CRC_START;
    // A short read cannot pass the CRC of the full size.
    archive_read_block(in, crc, in.header_buffer, size);
    if (archive_read_dword(in) != ~crc) return header_failure(in, ENGINE_HEADER_CRC);
    if (size < FIXED_FIELDS_SIZE) return header_failure(in, ENGINE_DAMAGED_HEADER);
    in.header_buffer[size] = 0;
    MemberHeader *m = &in.member;
    take_fixed_fields(m, in.header_buffer);
    in.compressed_left = m->compressed_size;
    take_name_and_comment(m, in.header_buffer, size);
    if (main_header && (m->flags & FLAG_SECURED)) {
        in.envelope_present = true;
        in.envelope_position = (int32_t)m->file_crc;
    }
    pass_extended_headers(in);
    return 1;
}

// Whatever of the member's data is left: the bytes behind a member's last
// code belong to it too, and the next header begins only behind them. A
// negative count is a compressed size of 2^31 or more, of which nothing has
// been taken (the decoders take no data then): it is passed over forward
// as the unsigned size it is, in steps a signed offset can carry.
EngineStatus skip_member_data(ArchiveInput &in) {
    enum : uint32_t { LARGEST_STEP = 0x7FFFFFFFu };
    for (uint32_t left = (uint32_t)in.compressed_left; left > 0;) {
        uint32_t step = left < LARGEST_STEP ? left : LARGEST_STEP;
        archive_seek(in, (int32_t)step, SEEK_CUR);
        left -= step;
    }
    return in.status;
}

void format_stamp(char *buffer, uint32_t stamp) {
    DosTime t;
    dos_time_of(stamp, &t);
    sprintf(buffer, "%04u-%02u-%02u %02u:%02u:%02u", (unsigned)t.year, (unsigned)t.month, (unsigned)t.day,
            (unsigned)t.hour, (unsigned)t.minute, (unsigned)t.second);
}
