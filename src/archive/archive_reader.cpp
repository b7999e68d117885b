// Archive container: locating the archive behind the module image, reading
// and validating headers, passing over member data.
#include <stdio.h>
#include <string.h>

#include "archive/archive.h"
#include "archive/crc32.h"
#include "control/report.h"
#include "control/run_state.h"
#include "platform/platform.h"

MemberHeader member_header;
int32_t compressed_left;

// One basic header, shared by the search and the header read; the byte
// behind the header read is always set to NUL so that a name or comment
// without its own NUL ends at the end of the basic header.
static uint8_t header_buffer[MAX_HEADER_SIZE + 1];

const char ARCHIVE_READ_ERROR[] = "Nedokazu precist data z archivu!  Neni archiv poskozen?";
static const char DAMAGED_HEADER[] = "Hlavicka archivovaneho souboru je poskozena";

static int archive_read_byte(void) {
    int c = getc(run_state.archive_file);
    if (c == EOF) fatal_error(ARCHIVE_READ_ERROR);
    return c;
}

static uint16_t archive_read_word(void) {
    uint16_t low = (uint16_t)archive_read_byte();
    return (uint16_t)(low | (archive_read_byte() << 8));
}

static uint32_t archive_read_dword(void) {
    uint32_t low = archive_read_word();
    return low | ((uint32_t)archive_read_word() << 16);
}

static uint16_t archive_read_block(uint8_t *buffer, uint16_t length) {
    uint16_t got = (uint16_t)fread(buffer, 1, length, run_state.archive_file);
    crc_update(buffer, got);
    return got;
}

// A seek that fails (a position the stream cannot reach) would leave the
// file where it was, and bytes meant to be passed over would be read as
// the next header.
void archive_seek(int32_t offset, int origin) {
    if (fseek(run_state.archive_file, (long)offset, origin) != 0) fatal_error(ARCHIVE_READ_ERROR);
}

static bool begins_with_mz(void) {
    archive_seek(0, SEEK_SET);
    return getc(run_state.archive_file) == 'M' && getc(run_state.archive_file) == 'Z';
}

// Where the search for the main header begins: behind the MZ load image,
// or at the first byte of a plain archive where the platform reads those.
static int32_t image_end(void) {
    if (dos_reads_plain_archives() && !begins_with_mz()) return 0;
    archive_seek(2, SEEK_SET);
    uint16_t last_page_bytes = archive_read_word();
    return mz_image_end(last_page_bytes, archive_read_word());
}

// Reads the frame behind an id pair at the current position: true when the
// size is acceptable and the stored CRC matches.
static bool candidate_passes(void) {
    uint16_t size = archive_read_word();
    if (size > MAX_HEADER_SIZE) return false;
    crc_register = 0xFFFFFFFFu;
    archive_read_block(header_buffer, size);
    return archive_read_dword() == ~crc_register;
}

void locate_archive(void) {
    int32_t p = image_end();
    while (p < SCAN_LIMIT) {
        archive_seek(p, SEEK_SET);
        int b = archive_read_byte();  // the byte at p
        for (;;) {
            int next = -1;
            if (b == 0x60) {
                next = archive_read_byte();
                if (next == 0xEA) break;
            }
            p++;
            if (p >= SCAN_LIMIT) fatal_error(DAMAGED_HEADER);
            // A 0x60 not followed by 0xEA is passed over by one byte only:
            // the byte behind it is the next candidate and is already read.
            b = next >= 0 ? next : archive_read_byte();
        }
        if (candidate_passes()) {
            archive_seek(p, SEEK_SET);
            return;
        }
        p++;
    }
    fatal_error(DAMAGED_HEADER);
}

static void copy_masked(char *dest, const uint8_t *source, unsigned capacity, bool mask) {
    unsigned i = 0;
    for (; source[i] && i + 1 < capacity; i++) dest[i] = (char)(mask ? source[i] & 0x7F : source[i]);
    dest[i] = 0;
}

static void take_fixed_fields(const uint8_t *h) {
    MemberHeader *m = &member_header;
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
static void take_name_and_comment(uint16_t size) {
    MemberHeader *m = &member_header;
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

static void pass_extended_headers(void) {
    for (uint16_t size = archive_read_word(); size != 0; size = archive_read_word())
        archive_seek((int32_t)size + 4, SEEK_CUR);
}

int read_member_header(int main_header) {
    if (archive_read_word() != HEADER_ID) fatal_error(DAMAGED_HEADER);
    uint16_t size = archive_read_word();
    if (size == 0) return 0;
    // A basic header too short for its fixed fields cannot describe a member.
    if (size > MAX_HEADER_SIZE) fatal_error(DAMAGED_HEADER);
    crc_register = 0xFFFFFFFFu;
    uint16_t got = archive_read_block(header_buffer, size);
    if (archive_read_dword() != ~crc_register) fatal_error("Chyba CRC v hlavicce archivovaneho souboru");
    (void)got;  // a short read cannot pass the CRC of the full size
    if (size < FIXED_FIELDS_SIZE) fatal_error(DAMAGED_HEADER);
    header_buffer[size] = 0;
    take_fixed_fields(header_buffer);
    compressed_left = member_header.compressed_size;
    take_name_and_comment(size);
    if (main_header && (member_header.flags & FLAG_SECURED)) {
        run_state.envelope_present = true;
        run_state.envelope_position = (int32_t)member_header.file_crc;
    }
    pass_extended_headers();
    return 1;
}

// Whatever of the member's data is left: the bytes behind a member's last
// code belong to it too, and the next header begins only behind them. A
// negative count is a compressed size of 2^31 or more, of which nothing has
// been taken (the decoders take no data then): it is passed over forward
// as the unsigned size it is, in steps a signed offset can carry.
void skip_member_data(void) {
    enum : uint32_t { LARGEST_STEP = 0x7FFFFFFFu };
    for (uint32_t left = (uint32_t)compressed_left; left > 0;) {
        uint32_t step = left < LARGEST_STEP ? left : LARGEST_STEP;
        archive_seek((int32_t)step, SEEK_CUR);
        left -= step;
    }
}

void format_stamp(char *buffer, uint32_t stamp) {
    DosTime t;
    dos_time_of(stamp, &t);
    sprintf(buffer, "%04u-%02u-%02u %02u:%02u:%02u", (unsigned)t.year, (unsigned)t.month, (unsigned)t.day,
            (unsigned)t.hour, (unsigned)t.minute, (unsigned)t.second);
}
