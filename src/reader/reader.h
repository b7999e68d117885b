// The reading interface: the extractor's engine (archive reader, decoder,
// envelope check) for native front ends other than the DOS runner, such as
// zuv's --list, --test and --extract and the page in the browser.
//
// One Reader per archive. The caller drives it:
//
//     Reader reader = {};
//     ReaderResult result = reader_open_path(&reader, "SETUP.EXE", 0);
//     ReaderMember member;
//     while (result.status == READER_OK &&
//            (result = reader_next_member(&reader, &member)).status == READER_OK) {
//         ReaderSink sink = {write_to_my_file, &my_file};
//         result = reader_extract_member(&reader, sink);
//         if (result.status == READER_FAILED) report(member.name, reader_reason_text(result.reason));
//     }
//     reader_close(&reader);
//
// Every call returns a status and a reason; nothing here exits the process,
// prints, asks, or touches a file other than the one it reads. A reader
// holds all of its state (the engine's window, tables and buffers, some
// 700 KiB, come from the heap in reader_open_* and go back in
// reader_close; they are set up only when a member is first decoded, so
// that opening and listing an archive costs little; nothing is allocated
// while a member is decoded), so one
// process may open any number of archives one after another, and several
// at once on different threads, one thread per reader. A damaged archive
// gives READER_FATAL and ends nothing but its own reader.
//
// Names, comments and signatures are the archive's bytes as stored (in the
// DOS code page the archive was made in; '/' in a name stored with forward
// slashes is given as '\'), each cut to its buffer as the extractor cuts
// them. Paths given to reader_open_path are the host's, opened as they are.
#ifndef ZEDEVU_READER_H
#define ZEDEVU_READER_H

#include <stddef.h>
#include <stdint.h>

enum ReaderStatus {
    READER_OK = 0,
    // reader_next_member: the archive's end marker; no member follows.
    READER_END,
    // This member (or the envelope) did not pass; the reader may go on
    // with reader_next_member.
    READER_FAILED,
    // The archive cannot be read any further: only reader_close is left.
    // Every later call gives READER_FATAL again, with the same reason.
    READER_FATAL
};

enum ReaderReason {
    READER_NO_REASON = 0,
    // FATAL from reader_open_*: the file cannot be opened (or the memory
    // not read as a file).
    READER_CANNOT_OPEN,
    // FATAL: no header frame passes below file position 30000, a header
    // does not begin with its id, or its size is out of range.
    READER_DAMAGED_HEADER,
    // FATAL: a header's stored CRC does not match its bytes.
    READER_HEADER_CRC,
    // FATAL: a member's compressed data describes no valid code, or reads
    // far past its stated size (with a password, most likely the wrong one).
    READER_DAMAGED_DATA,
    // FATAL: the file ends inside a header or a member's data.
    READER_READ_ERROR,
    // FATAL: a position the file cannot reach (passing over member data).
    READER_SEEK_ERROR,
    // FATAL: the caller's stop_requested answered true during a member or
    // the envelope's pass over the file.
    READER_BREAK,
    // FAILED: the decoded bytes do not match the member's CRC. They have
    // all gone to the sink already: the caller drops them.
    READER_CRC_MISMATCH,
    // FAILED: a garbled member and no password in the options; its data is
    // passed over untouched.
    READER_PASSWORD_NEEDED,
    // FAILED: the sink's write answered false; the member's data is passed
    // over from there.
    READER_SINK_REFUSED,
    // FAILED from reader_check_envelope: the envelope does not match the
    // bytes in front of it or its own check.
    READER_ENVELOPE_DAMAGED,
    // FAILED from reader_check_envelope: the archive is not sealed.
    READER_NOT_SEALED,
    // FAILED: reader_test_member or reader_extract_member with no member
    // read, or after READER_END.
    READER_NO_MEMBER,
    // FATAL from reader_open_*: the engine's state could not be allocated.
    READER_OUT_OF_MEMORY
};

struct ReaderResult {
    ReaderStatus status;
    ReaderReason reason;
};

// The reason as one short English phrase ("damaged header", ...), for
// messages; never 0.
const char *reader_reason_text(ReaderReason reason);

enum {
    READER_NAME_SIZE = 512,       // a stored name of up to 511 characters and its NUL
    READER_COMMENT_SIZE = 2048,   // a comment of up to 2047 characters and its NUL
    READER_SIGNATURE_SIZE = 77,   // an envelope's signature text: 76 characters and its NUL
    READER_PASSWORD_SIZE = 128    // the password kept in the reader: 127 characters and its NUL
};

// One header as the archive stores it (the main header or a member's).
struct ReaderMember {
    char name[READER_NAME_SIZE];
    char comment[READER_COMMENT_SIZE];
    // Where the name's last part begins in name (the stored offset, at
    // most the name's length).
    uint16_t base_name_offset;
    uint8_t archiver_version;
    uint8_t min_version;
    uint8_t host_os;              // 0 MS-DOS, 1 PRIMOS, 2 UNIX, 3 AMIGA, 4 MAC-OS
    uint8_t flags;                // the format's FLAG_... bits
    uint16_t method;              // 0 stored, 1 to 3 the block format
    uint16_t file_type;           // 0 binary, 1 text, 3 directory
    uint32_t dos_stamp;           // DOS date word high, time word low, local time
    uint32_t compressed_size;
    uint32_t original_size;
    uint32_t crc;                 // the data's CRC-32 (the main header's: the envelope's position)
    uint16_t access_mode;         // DOS attributes for host 0
    bool garbled;                 // needs the password
    // Where the member's data begins in the file.
    uint32_t data_offset;
};

// Takes the next length bytes of the member being extracted, in order.
// A text member's bytes come as stored (the extractor clears bit 7 of text
// from another system when it writes it; the caller may do the same).
// Answering false stops the member: READER_FAILED, READER_SINK_REFUSED.
struct ReaderSink {
    bool (*write)(void *context, const uint8_t *bytes, size_t length);
    void *context;
};

// Given to reader_open_*; 0 for none of them.
struct ReaderOptions {
    // For garbled members: copied into the reader (at most 127 characters).
    const char *password;
    // Asked once per 26624 decoded bytes and once per 8192 bytes of the
    // envelope's pass: true ends the reader with READER_BREAK.
    bool (*stop_requested)(void *context);
    void *stop_context;
};

// What reader_open_* found, valid until reader_close.
struct ReaderArchive {
    ReaderMember main_header;     // its comment is the archive's comment; dos_stamp its creation
    bool self_extracting;         // an MZ image in front of the archive
    bool sealed;                  // the archive carries a security envelope
    uint32_t archive_offset;      // where the main header begins
};

struct ReaderEngine;  // the engine's whole state, from the heap

// Every field is the reader's own: the caller reads archive, result and
// member_ready, and changes none of them.
struct Reader {
    ReaderEngine *engine;
    ReaderArchive archive;
    ReaderResult result;          // the last call's
    bool member_ready;            // a member header read and not yet passed
    bool at_end;                  // the end marker read
};

// Opens a self-extracting file (an MZ image with an archive behind it) or a
// plain archive, finds the archive and reads its main header. OK, or FATAL
// with the reason; after either, reader_close. The reader must be zeroed
// or closed before.
ReaderResult reader_open_path(Reader *reader, const char *path, const ReaderOptions *options);
// The same over size bytes in memory, which must stay as they are until
// reader_close: nothing is copied.
ReaderResult reader_open_memory(Reader *reader, const void *bytes, size_t size, const ReaderOptions *options);

// The next member's header into member, passing over whatever of the
// current member's data is left. OK, END at the end marker, or FATAL.
ReaderResult reader_next_member(Reader *reader, ReaderMember *member);

// Decodes the current member and checks its CRC; its bytes go nowhere.
// OK; FAILED for a CRC mismatch or a missing password; FATAL for damaged
// data, a file that ends inside it, or a break. A member may be tested or
// extracted again, as often as needed, until reader_next_member. A
// directory member has no data and passes when its CRC is that of nothing.
ReaderResult reader_test_member(Reader *reader);
// The same, with every decoded byte handed to sink in order.
ReaderResult reader_extract_member(Reader *reader, ReaderSink sink);

// Checks the security envelope against every byte in front of it, as the
// extractor does before the first member: OK with the signature text in
// signature (READER_SIGNATURE_SIZE bytes), FAILED with
// READER_ENVELOPE_DAMAGED or READER_NOT_SEALED, FATAL for a break or a
// file that cannot be read back where the walk stands. The walk goes on
// where it stood. signature gets its text (empty when not sealed) even
// when the check fails, as far as the record could be read.
ReaderResult reader_check_envelope(Reader *reader, char *signature);

// Closes the file and frees the engine; the reader is zeroed and may be
// opened again. Harmless on a zeroed or closed reader.
void reader_close(Reader *reader);

#endif
