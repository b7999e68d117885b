// The page's door to the engine: a C interface of plain numbers and
// pointers into the module's memory, which the worker's script calls
// through the WebAssembly exports. It holds one reader at a time (a worker
// has one archive open), over bytes the script has copied into the
// module's memory with malloc.
//
// Every call that reads answers a result word: the reader's status in the
// low byte and its reason in the next, the numbers of reader/reader.h. The decoded bytes of web_extract_member go
// to the script's Module.takeBytes(view), a view of the module's memory
// that is valid only during the call; its answer false refuses the rest.
// Module.progress(), if the script sets it, is called once per 26624
// decoded bytes and per 8192 bytes of the envelope's pass.
#ifndef ZEDEVU_WEB_H
#define ZEDEVU_WEB_H

#include <stdint.h>

// One header for the script, at fixed offsets that it reads with a
// DataView: 36 bytes of numbers, then the name and the comment as the
// archive stores them (code-page bytes, NUL-terminated, '\' in paths).
struct WebHeader {
    uint32_t dos_stamp;          //  0: DOS date word high, time word low
    uint32_t compressed_size;    //  4
    uint32_t original_size;      //  8
    uint32_t crc;                // 12: CRC-32 of the data
    uint32_t data_offset;        // 16: where the data begins in the file
    uint16_t method;             // 20
    uint16_t file_type;          // 22: 0 binary, 1 text, 3 directory
    uint16_t access_mode;        // 24: DOS attributes (host 0)
    uint16_t base_name_offset;   // 26
    uint8_t host_os;             // 28
    uint8_t flags;               // 29
    uint8_t garbled;             // 30
    uint8_t archiver_version;    // 31
    uint16_t name_length;        // 32
    uint16_t comment_length;     // 34
    char name[512];              // 36
    char comment[2048];          // 548
};

extern "C" {

uint32_t web_open(const uint8_t *bytes, uint32_t size, const char *password);
// The main header read by web_open; the next member's header after each
// web_next_member that gave READER_OK.
const WebHeader *web_main_header(void);
const WebHeader *web_member(void);
// 1 for an MZ image in front of the archive.
uint32_t web_self_extracting(void);
uint32_t web_sealed(void);
// Where the main header begins: the stub's size for a self-extracting file.
uint32_t web_archive_offset(void);

uint32_t web_next_member(void);
uint32_t web_test_member(void);
uint32_t web_extract_member(void);
// The signature text is at web_signature() afterwards (NUL-terminated).
uint32_t web_check_envelope(void);
const char *web_signature(void);
void web_close(void);

const char *web_reason_text(uint32_t reason);
}

#endif
