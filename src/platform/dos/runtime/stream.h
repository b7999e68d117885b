// The one stream record of the runtime and the plumbing every stream
// function shares.
//
// A stream holds a buffer that is in one of two states:
// - reading: bytes [0, count) came from the file at position base; the DOS
//   file pointer stands at base + count; index is the next byte to hand out.
// - writing (STREAM_DIRTY): bytes [0, index) wait to go to the file at
//   position base, where the DOS file pointer stands; count is 0.
// So the stream's position is always base + index.
#ifndef ZEDEVU_DOS_STREAM_H
#define ZEDEVU_DOS_STREAM_H

#include <stdint.h>
#include <stdio.h>

enum {
    STREAM_OPEN = 0x01,
    STREAM_TEXT = 0x02,        // LF written as CR LF; CR dropped on reading
    STREAM_DIRTY = 0x04,
    STREAM_EOF = 0x08,
    STREAM_ERROR = 0x10,
    STREAM_DEVICE = 0x20,      // a character device: flushed after each call
    STREAM_READABLE = 0x40,
    STREAM_WRITABLE = 0x80
};

// Three standard streams and room for two files: the archive and a member
// file (or an existing file whose stamp is read). The data segment is nearly
// full (the window, the code tables and the archive buffer take 47 KiB of
// it), so buffers are small and a file gets the one shared file buffer only
// when it first reads or writes without a buffer of its own from setvbuf;
// the archive always brings its own. A stream that finds the shared buffer
// taken goes to DOS byte by byte through a one-byte buffer.
enum { STREAM_COUNT = 5, FILE_BUFFER_SIZE = 512, STDOUT_BUFFER_SIZE = 128, STDIN_BUFFER_SIZE = 64 };

struct DosStream {
    uint8_t flags;
    uint16_t handle;
    char *buffer;
    uint16_t size;
    uint16_t index;
    uint16_t count;
    int32_t base;
    char single[1];  // the buffer of a file that found the shared one taken
};

extern DosStream dos_streams[STREAM_COUNT];

// Gives a file stream without a buffer the shared one, if it is free.
void stream_take_buffer(DosStream *stream);
// Writes out pending bytes; -1 on failure (the stream's error flag is set).
int stream_flush(DosStream *stream);
// Makes the buffer ready to give bytes; 0 at end of file or on failure.
int stream_fill(DosStream *stream);
// Empties the buffer without moving the stream's position.
int stream_settle(DosStream *stream);
// Puts the buffer into the writing state.
void stream_prepare_write(DosStream *stream);
// Parses an fopen mode: the stream flags, and DOS open access or 'c'reate.
int stream_mode(const char *mode, uint8_t *flags, char *how);
// Flushes a device stream at the end of a library call.
void stream_end_call(DosStream *stream);

#endif
