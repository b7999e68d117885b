// The reading interface over the engine: a reader's state is one record
// from the heap, and the engine's statuses become the interface's reasons.
#include "reader/reader.h"

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "base/crc32.h"
#include "decode/decode.h"
#include "envelope/envelope.h"

struct ReaderEngine {
    Engine engine;
    ReaderOptions options;
    char password[READER_PASSWORD_SIZE];
    char stream_buffer[ARCHIVE_BUFFER_SIZE];
    // The member being read: its data's first byte in the file.
    long data_offset;
    // The sink of the member being extracted; none while it is tested.
    ReaderSink sink;
    // The decoder's state has been set up (at the first member decoded).
    bool decoder_ready;
};

static_assert((int)READER_NAME_SIZE == (int)NAME_BUFFER_SIZE && (int)READER_COMMENT_SIZE == (int)COMMENT_BUFFER_SIZE,
              "a header's texts as the engine keeps them");
static_assert((int)READER_SIGNATURE_SIZE == (int)SIGNATURE_TEXT_SIZE, "the signature as the envelope check gives it");

static const char *const REASON_TEXTS[] = {
    "no failure",
    "the file cannot be opened",
    "damaged header",
    "header CRC mismatch",
    "damaged compressed data",
    "the file ends inside the archive",
    "a position the file cannot reach",
    "stopped",
    "CRC mismatch",
    "a garbled member needs the password",
    "the sink refused the data",
    "damaged security envelope",
    "the archive is not sealed",
    "no member to read",
    "out of memory",
};
static_assert(sizeof REASON_TEXTS / sizeof REASON_TEXTS[0] == READER_OUT_OF_MEMORY + 1, "a text per reason");

const char *reader_reason_text(ReaderReason reason) {
    unsigned index = (unsigned)reason;
    return index < sizeof REASON_TEXTS / sizeof REASON_TEXTS[0] ? REASON_TEXTS[index] : "unknown reason";
}

static ReaderReason reason_of(EngineStatus status) {
    switch (status) {
    case ENGINE_OK: return READER_NO_REASON;
    case ENGINE_DAMAGED_HEADER: return READER_DAMAGED_HEADER;
    case ENGINE_HEADER_CRC: return READER_HEADER_CRC;
    case ENGINE_DAMAGED_TABLE: return READER_DAMAGED_DATA;
    case ENGINE_READ_ERROR: return READER_READ_ERROR;
    case ENGINE_SEEK_ERROR: return READER_SEEK_ERROR;
    case ENGINE_BREAK: return READER_BREAK;
    case ENGINE_SINK_FAILED: return READER_SINK_REFUSED;
    }
    return READER_DAMAGED_DATA;
}

static ReaderResult give(Reader *reader, ReaderStatus status, ReaderReason reason) {
    reader->result.status = status;
    reader->result.reason = reason;
    return reader->result;
}

static ReaderResult fatal(Reader *reader, ReaderReason reason) {
    reader->member_ready = false;
    return give(reader, READER_FATAL, reason);
}

// A reader that cannot be read any further says so again, with its reason;
// one never opened has no member.
static bool ended(const Reader *reader) { return !reader->engine || reader->result.status == READER_FATAL; }
static ReaderResult end_again(Reader *reader) {
    if (!reader->engine && reader->result.status != READER_FATAL) return give(reader, READER_FAILED, READER_NO_MEMBER);
    return fatal(reader, reader->result.reason);
}

// Whether the caller wants to stop; the engine's break.
static EngineStatus poll_stop(void *context) {
    const ReaderEngine *r = (const ReaderEngine *)context;
    if (r->options.stop_requested && r->options.stop_requested(r->options.stop_context)) return ENGINE_BREAK;
    return ENGINE_OK;
}

static EngineStatus take_block(void *context, const uint8_t *bytes, uint16_t length) {
    ReaderEngine *r = (ReaderEngine *)context;
    EngineStatus stop = poll_stop(r);
    if (stop) return stop;
    if (r->sink.write && !r->sink.write(r->sink.context, bytes, length)) return ENGINE_SINK_FAILED;
    return ENGINE_OK;
}

static void no_progress(void *, int32_t) {}

static void copy_member(ReaderMember *to, const MemberHeader &from, long data_offset) {
    memcpy(to->name, from.name, sizeof to->name);
    memcpy(to->comment, from.comment, sizeof to->comment);
    to->base_name_offset = (uint16_t)(from.base_name - from.name);
    to->archiver_version = from.archiver_version;
    to->min_version = from.min_version;
    to->host_os = from.host_os;
    to->flags = from.flags;
    to->method = from.method;
    to->file_type = from.file_type;
    to->dos_stamp = from.date_time;
    to->compressed_size = (uint32_t)from.compressed_size;
    to->original_size = (uint32_t)from.original_size;
    to->crc = from.file_crc;
    to->access_mode = from.access_mode;
    to->garbled = from.garbled;
    to->data_offset = (uint32_t)data_offset;
}

// A new engine is not zeroed whole: some 700 KiB of it, the decoder's
// tables, window and buffers, are for decoding alone, and a listing never
// touches them. Each part is set up as a zeroed engine holds it when it is
// first needed, by ranges of the record, so that a field added to the
// engine lands in one of them:
//   - at the opening, everything in front of the bit input (the archive
//     read, the host, the keystream) and what lies between the input
//     buffer and the fast loop's state (the choice of loop);
//   - at the first member decoded (set_up_decoder), everything from the
//     bit input to the input buffer, the window included, so that a match
//     that reaches before the first member's first byte reads zeros, as at
//     the start of a DOS run; and the fast loop's state in front of its
//     output buffer.
// Never set up: the input buffer, the fast loop's output buffer and the
// envelope's read block, which are read only where they have been written.
#if PLATFORM_FAST_DECODE
static_assert(offsetof(Engine, input_buffer) < offsetof(Engine, fast), "the choice of loop in front of the fast loop");
static_assert(sizeof(FastState) - offsetof(FastState, output_buffer) - sizeof(FastState::output_buffer) <
                  alignof(FastState),
              "the fast loop's output buffer ends its state");
#endif
static_assert(offsetof(Engine, bit_input) < offsetof(Engine, input_buffer) &&
                  offsetof(Engine, input_buffer) < offsetof(Engine, digest_block),
              "the engine's parts in the order set up");
static_assert(sizeof(Engine) - offsetof(Engine, digest_block) - sizeof(Engine::digest_block) < alignof(Engine),
              "the envelope's read block ends the engine");

static void zero_range(void *from, const void *end) { memset(from, 0, (size_t)((const char *)end - (char *)from)); }

// Where the part behind the input buffer ends: at the fast loop's state
// natively, at the envelope's read block with the DOS build's limits.
static const void *end_of_loop_choice(const Engine &e) {
#if PLATFORM_FAST_DECODE
    return &e.fast;
#else
    return e.digest_block;
#endif
}

static void set_up_for_headers(ReaderEngine &r) {
    Engine &e = r.engine;
    zero_range(&e, &e.bit_input);
    zero_range(e.input_buffer + sizeof e.input_buffer, end_of_loop_choice(e));
    r.options = ReaderOptions();
    memset(r.password, 0, sizeof r.password);
    r.data_offset = 0;
    r.sink = ReaderSink();
    r.decoder_ready = false;
}

static void set_up_decoder(Engine &e) {
    zero_range(&e.bit_input, e.input_buffer);
#if PLATFORM_FAST_DECODE
    zero_range(&e.fast, e.fast.output_buffer);
#endif
}

// A stream over memory copies a buffer's worth at each seek, and the reader
// seeks to every header: there a buffer that holds a usual header does
// best, while the decoder's large reads pass by it.
enum { MEMORY_STREAM_BUFFER_SIZE = 1024 };
static_assert((int)MEMORY_STREAM_BUFFER_SIZE <= (int)ARCHIVE_BUFFER_SIZE, "a part of the reader's stream buffer");

// The engine around an open file with a stream buffer of buffer_size: the
// archive found, its main header read.
static ReaderResult open_file(Reader *reader, FILE *file, size_t buffer_size, const ReaderOptions *options) {
    static const bool crc_table_made = (crc_make_table(), true);
    (void)crc_table_made;
    memset(reader, 0, sizeof *reader);
    if (!file) return give(reader, READER_FATAL, READER_CANNOT_OPEN);
    ReaderEngine *r = (ReaderEngine *)malloc(sizeof(ReaderEngine));
    if (!r) {
        fclose(file);
        return give(reader, READER_FATAL, READER_OUT_OF_MEMORY);
    }
    set_up_for_headers(*r);
    reader->engine = r;
    if (options) r->options = *options;
    if (options && options->password) {
        strncpy(r->password, options->password, sizeof r->password - 1);
        r->options.password = r->password;
    }
    setvbuf(file, r->stream_buffer, _IOFBF, buffer_size);
    Engine &e = r->engine;
    e.archive.file = file;
    e.host.block = take_block;
    e.host.progress = no_progress;
    e.host.context = r;
    e.keystream.password = r->password;
    reader->archive.self_extracting = begins_with_mz(e.archive);
    if (locate_archive(e.archive)) return fatal(reader, reason_of(e.archive.status));
    reader->archive.archive_offset = (uint32_t)ftell(file);
    int got = read_member_header(e.archive, true);
    if (e.archive.status) return fatal(reader, reason_of(e.archive.status));
    if (!got) return fatal(reader, READER_DAMAGED_HEADER);  // an end marker where the main header must be
    copy_member(&reader->archive.main_header, e.archive.member, ftell(file));
    reader->archive.sealed = e.archive.envelope_present;
    return give(reader, READER_OK, READER_NO_REASON);
}

ReaderResult reader_open_path(Reader *reader, const char *path, const ReaderOptions *options) {
    return open_file(reader, fopen(path, "rb"), ARCHIVE_BUFFER_SIZE, options);
}

// Read only: "rb" never writes through the pointer.
ReaderResult reader_open_memory(Reader *reader, const void *bytes, size_t size, const ReaderOptions *options) {
    static char nothing[1];
    return open_file(reader, fmemopen(size ? (void *)bytes : nothing, size, "rb"), MEMORY_STREAM_BUFFER_SIZE, options);
}

// Behind the current member's data, wherever decoding left the file.
static bool pass_member(Reader *reader) {
    ReaderEngine *r = reader->engine;
    const MemberHeader &m = r->engine.archive.member;
    if (!reader->member_ready) return true;
    reader->member_ready = false;
    long end = r->data_offset + (long)(uint32_t)m.compressed_size;
    return fseek(r->engine.archive.file, end, SEEK_SET) == 0;
}

ReaderResult reader_next_member(Reader *reader, ReaderMember *member) {
    if (ended(reader)) return end_again(reader);
    if (reader->at_end) return give(reader, READER_END, READER_NO_REASON);
    ReaderEngine *r = reader->engine;
    ArchiveInput &in = r->engine.archive;
    if (!pass_member(reader)) return fatal(reader, READER_SEEK_ERROR);
    int got = read_member_header(in, false);
    if (in.status) return fatal(reader, reason_of(in.status));
    if (!got) {
        reader->at_end = true;
        return give(reader, READER_END, READER_NO_REASON);
    }
    r->data_offset = ftell(in.file);
    reader->member_ready = true;
    copy_member(member, in.member, r->data_offset);
    return give(reader, READER_OK, READER_NO_REASON);
}

static ReaderResult read_member(Reader *reader, ReaderSink sink) {
    if (ended(reader)) return end_again(reader);
    if (!reader->member_ready) return give(reader, READER_FAILED, READER_NO_MEMBER);
    ReaderEngine *r = reader->engine;
    Engine &e = r->engine;
    const MemberHeader &m = e.archive.member;
    if (m.garbled && !r->password[0])
        return give(reader, READER_FAILED, READER_PASSWORD_NEEDED);
    // From the data's first byte, however much of it an earlier call took.
    if (fseek(e.archive.file, r->data_offset, SEEK_SET) != 0) return fatal(reader, READER_SEEK_ERROR);
    e.archive.compressed_left = m.compressed_size;
    if (!r->decoder_ready) {
        set_up_decoder(e);
        r->decoder_ready = true;
    }
    r->sink = sink;
    EngineStatus status = decode_member(e);
    r->sink = ReaderSink();
    if (status == ENGINE_SINK_FAILED) {
        e.archive.status = ENGINE_OK;  // the member failed, the archive reads on
        return give(reader, READER_FAILED, READER_SINK_REFUSED);
    }
    if (status) return fatal(reader, reason_of(status));
    if (~e.archive.crc != m.file_crc) return give(reader, READER_FAILED, READER_CRC_MISMATCH);
    return give(reader, READER_OK, READER_NO_REASON);
}

ReaderResult reader_test_member(Reader *reader) { return read_member(reader, ReaderSink()); }

ReaderResult reader_extract_member(Reader *reader, ReaderSink sink) { return read_member(reader, sink); }

ReaderResult reader_check_envelope(Reader *reader, char *signature) {
    signature[0] = 0;
    if (ended(reader)) return end_again(reader);
    if (!reader->archive.sealed) return give(reader, READER_FAILED, READER_NOT_SEALED);
    ReaderEngine *r = reader->engine;
    Engine &e = r->engine;
    EnvelopePoll poll = {poll_stop, r};
    int failures = check_envelope(e.archive, e.digest_block, poll, signature);
    if (e.archive.status) return fatal(reader, reason_of(e.archive.status));
    if (failures) return give(reader, READER_FAILED, READER_ENVELOPE_DAMAGED);
    return give(reader, READER_OK, READER_NO_REASON);
}

void reader_close(Reader *reader) {
    if (reader->engine) {
        if (reader->engine->engine.archive.file) fclose(reader->engine->engine.archive.file);
        free(reader->engine);
    }
    memset(reader, 0, sizeof *reader);
}
