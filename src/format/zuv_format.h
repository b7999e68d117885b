// The ZUV format, once for the extractor and the packer alike: the header
// frame and its fields, the DOS date/time stamp in both directions, the
// MZ image end behind which the archive is searched, the DOS attributes as
// a Linux host keeps them, and the security envelope's record. The bottom
// layer: C headers only, so that it builds for DOS and natively.
#ifndef ZEDEVU_ZUV_FORMAT_H
#define ZEDEVU_ZUV_FORMAT_H

#include <stdint.h>

// A header frame: the id, the basic header's size (a size of 0 is the end
// marker), the basic header, its CRC-32, then extended headers (size,
// bytes, CRC-32 each) up to one of size 0. All numbers little-endian.
enum {
    HEADER_ID = 0xEA60,
    MAX_HEADER_SIZE = 2600,      // the largest basic header a reader accepts
    FIXED_FIELDS_SIZE = 28,      // offsets 0..27 of the basic header
    FIRST_HEADER_SIZE = 30,      // as written: the fixed fields and two reserved bytes
    // The main header must begin below this file position: the stub's
    // size limit, and the end of the search for the archive.
    SCAN_LIMIT = 30000,
    ARCHIVER_VERSION = 11,       // the version the packer writes
    MIN_VERSION = 1              // the version needed to extract
};

enum {
    FLAG_GARBLED = 0x01,
    FLAG_FORWARD_SLASHES = 0x10,
    FLAG_SECURED = 0x40          // main header: file_crc holds the envelope's position
};

enum {
    TYPE_BINARY = 0,
    TYPE_TEXT = 1,
    TYPE_ARCHIVE_HEADER = 2,
    TYPE_DIRECTORY = 3
};

enum { HOST_MSDOS = 0 };

// DOS attribute bits, as a member's access_mode stores them.
enum {
    DOS_ATTR_READ_ONLY = 0x01,
    DOS_ATTR_HIDDEN = 0x02,
    DOS_ATTR_SYSTEM = 0x04,
    DOS_ATTR_VOLUME = 0x08,
    DOS_ATTR_DIRECTORY = 0x10,
    DOS_ATTR_ARCHIVE = 0x20
};

// A Linux host keeps all DOS bits of a file in this extended attribute as
// the text "0x%x", the convention DOS emulators and Wine share.
#define DOS_ATTRIBUTE_NAME "user.DOSATTRIB"
// The bits of such a text (the low 8 bits of its hexadecimal number), or
// -1 when it holds no number.
int dos_attribute_value(const char *text);
// A host file's DOS attributes: the stored bits (-1 for none) or the
// archive bit for a file; the directory bit for a directory and for
// nothing else; read-only when stored so or when no one may write it.
unsigned host_dos_attributes(int stored, bool directory, bool writable);

// A DOS stamp is unsigned 32-bit local time, date word high, time word
// low: year - 1980 in 7 bits, month 4, day 5 | hour 5, minute 6, seconds / 2
// in 5. It holds 1980-01-01 00:00:00 to 2107-12-31 23:59:58.
struct DosTime {
    int year, month, day, hour, minute, second;
};
enum { DOS_FIRST_YEAR = 1980, DOS_LAST_YEAR = 2107 };
// The stamp of a time. The one clamping rule: a time before 1980 is the
// first stamp, one after 2107 the last; an odd second is the even one below.
uint32_t dos_stamp_of(const DosTime *time);
void dos_time_of(uint32_t stamp, DosTime *time);

// Where an MZ program's load image ends, from the header's bytes in the
// last page (word at offset 2, 0 for a full page) and its page count
// (offset 4), never before the start: with a page count of 0 the last
// page is the one in front of the file. The archive is searched from there.
inline int32_t mz_image_end(uint16_t last_page_bytes, uint16_t pages) {
    int32_t end = ((int32_t)pages - 1) * 512 + (last_page_bytes == 0 ? 512 : last_page_bytes);
    return end < 0 ? 0 : end;
}

// The security envelope: a record of ENVELOPE_RECORD_SIZE bytes right
// behind the archive (the main header's file_crc gives its position):
// reserved bytes, the sealed block, the scrambled signature, and the CRC
// register after the bytes in front of it (not inverted).
enum {
    ENVELOPE_RESERVED_SIZE = 8,
    SEALED_BLOCK_SIZE = 32,
    SIGNATURE_FIELD_SIZE = 76,   // the longest signature; no NUL stored
    ENVELOPE_SEALED_OFFSET = ENVELOPE_RESERVED_SIZE,
    ENVELOPE_SIGNATURE_OFFSET = ENVELOPE_SEALED_OFFSET + SEALED_BLOCK_SIZE,
    ENVELOPE_CRC_OFFSET = ENVELOPE_SIGNATURE_OFFSET + SIGNATURE_FIELD_SIZE,
    ENVELOPE_RECORD_SIZE = ENVELOPE_CRC_OFFSET + 4
};
static_assert(ENVELOPE_RECORD_SIZE == 120, "the record's size is part of the format");

#endif
