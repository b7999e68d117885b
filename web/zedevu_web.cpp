// The page's door to the engine: one reader over bytes in the module's
// memory, its headers copied into records the worker's script can read.
#include "zedevu_web.h"

#include <emscripten.h>
#include <stddef.h>
#include <string.h>

#include "reader/reader.h"

// The script reads raw offsets, so a field added or resized in WebHeader must fail here until the
// script changes with it. The sums: two 16-bit lengths after 32 put the name at 36, 36 + 512 =
// 548, and 548 + 2048 = 2596 with no padding.
static_assert(offsetof(WebHeader, name_length) == 32 && offsetof(WebHeader, name) == 36 &&
                  offsetof(WebHeader, comment) == 548 && sizeof(WebHeader) == 2596,
              "the worker's script reads a header at these offsets");
// copy_header bounds its copies by the reader's array sizes alone; this equality keeps them inside
// WebHeader.
static_assert(sizeof(((WebHeader *)0)->name) == READER_NAME_SIZE &&
                  sizeof(((WebHeader *)0)->comment) == READER_COMMENT_SIZE,
              "a header's texts as long as the reader's");

// The script's side: the sink and the progress beat (see the header).
EM_JS(int, take_bytes_in_script, (const uint8_t *bytes, size_t length),
      { return Module["takeBytes"](HEAPU8.subarray(bytes, bytes + length)) ? 1 : 0; });
EM_JS(void, progress_in_script, (void), {
    if (Module["progress"]) Module["progress"]();
});

namespace {

struct WebSession {
    Reader reader;
    WebHeader main_header;
    WebHeader member;
    char signature[READER_SIGNATURE_SIZE];
};

WebSession session;

// Status 1 with reason 5 gives 0x0501; the script gets them back with word & 255 and word >> 8. A
// status above 255 would spill into the reason.
uint32_t result_word(ReaderResult result) { return (uint32_t)result.status | (uint32_t)result.reason << 8; }

void copy_header(WebHeader *to, const ReaderMember &from) {
    to->dos_stamp = from.dos_stamp;
    to->compressed_size = from.compressed_size;
    to->original_size = from.original_size;
    to->crc = from.crc;
    to->data_offset = from.data_offset;
    to->method = from.method;
    to->file_type = from.file_type;
    to->access_mode = from.access_mode;
    to->base_name_offset = from.base_name_offset;
    to->host_os = from.host_os;
    to->flags = from.flags;
    to->garbled = from.garbled;
    to->archiver_version = from.archiver_version;
    // The bound is one less than the array, so a 512-byte name without a NUL is cut to 511 and its
    // terminator still fits at index 511. Bytes past the terminator keep what an earlier, longer
    // name left there.
    to->name_length = (uint16_t)strnlen(from.name, sizeof from.name - 1);
    to->comment_length = (uint16_t)strnlen(from.comment, sizeof from.comment - 1);
    memcpy(to->name, from.name, to->name_length);
    to->name[to->name_length] = 0;
    memcpy(to->comment, from.comment, to->comment_length);
    to->comment[to->comment_length] = 0;
}

// Asked by the engine between blocks: never a stop (the page ends a long
// run by ending the worker), but the script's chance to show progress.
bool beat(void *) {
    progress_in_script();
    return false;
}

bool to_script(void *, const uint8_t *bytes, size_t length) { return take_bytes_in_script(bytes, length) != 0; }

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE uint32_t web_open(const uint8_t *bytes, uint32_t size, const char *password) {
    // Closing comes before the reset, which would otherwise overwrite the reader's state while it
    // is still open. On the first call reader_close gets the zeroed static reader, and after
    // web_close one already closed.
    reader_close(&session.reader);
    session = WebSession{};
    ReaderOptions options = {};
    options.password = password && *password ? password : nullptr;
    options.stop_requested = beat;
    ReaderResult result = reader_open_memory(&session.reader, bytes, size, &options);
    // After a failed open the main header stays all zero from the reset above.
    if (result.status == READER_OK) copy_header(&session.main_header, session.reader.archive.main_header);
    return result_word(result);
}

EMSCRIPTEN_KEEPALIVE const WebHeader *web_main_header(void) { return &session.main_header; }
EMSCRIPTEN_KEEPALIVE const WebHeader *web_member(void) { return &session.member; }
EMSCRIPTEN_KEEPALIVE uint32_t web_self_extracting(void) { return session.reader.archive.self_extracting; }
EMSCRIPTEN_KEEPALIVE uint32_t web_sealed(void) { return session.reader.archive.sealed; }
EMSCRIPTEN_KEEPALIVE uint32_t web_archive_offset(void) { return session.reader.archive.archive_offset; }

EMSCRIPTEN_KEEPALIVE uint32_t web_next_member(void) {
    ReaderMember member;
    ReaderResult result = reader_next_member(&session.reader, &member);
    // On any other status the previous member's header stays in place, so the script must check
    // the result word before reading web_member.
    if (result.status == READER_OK) copy_header(&session.member, member);
    return result_word(result);
}

EMSCRIPTEN_KEEPALIVE uint32_t web_test_member(void) { return result_word(reader_test_member(&session.reader)); }

EMSCRIPTEN_KEEPALIVE uint32_t web_extract_member(void) {
    return result_word(reader_extract_member(&session.reader, ReaderSink{to_script, nullptr}));
}

EMSCRIPTEN_KEEPALIVE uint32_t web_check_envelope(void) {
    return result_word(reader_check_envelope(&session.reader, session.signature));
}

EMSCRIPTEN_KEEPALIVE const char *web_signature(void) { return session.signature; }

// The copied headers and the signature survive this; the next web_open clears them.
EMSCRIPTEN_KEEPALIVE void web_close(void) { reader_close(&session.reader); }

// Takes the reason alone, already shifted down from the result word's second byte.
EMSCRIPTEN_KEEPALIVE const char *web_reason_text(uint32_t reason) {
    return reader_reason_text((ReaderReason)reason);
}
}
