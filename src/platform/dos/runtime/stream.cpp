// Streams: the stream table, opening and closing, buffers.
#include <string.h>

#include "platform/dos/runtime/internal.h"

// Keeps a fixed table of stream records and moves their bytes to and from DOS handles. Opening
// fills in a free record; a buffer is attached when the stream first reads or writes. Reads refill
// through stream_fill and writes collect until stream_flush, while stream_settle empties the
// buffer when a stream turns from reading to writing, seeks or changes buffers. File streams
// compete for one shared buffer, so its owner must be kept in step with the records.
static char stdin_buffer[STDIN_BUFFER_SIZE];
static char stdout_buffer[STDOUT_BUFFER_SIZE];
static char file_buffer[FILE_BUFFER_SIZE];
static DosStream *file_buffer_owner;

DosStream dos_streams[STREAM_COUNT] = {
    {STREAM_OPEN | STREAM_TEXT | STREAM_READABLE, HANDLE_STDIN, stdin_buffer, STDIN_BUFFER_SIZE, 0, 0, 0, {0}},
    {STREAM_OPEN | STREAM_TEXT | STREAM_WRITABLE, HANDLE_STDOUT, stdout_buffer, STDOUT_BUFFER_SIZE, 0, 0, 0, {0}},
    {STREAM_OPEN | STREAM_TEXT | STREAM_WRITABLE | STREAM_DEVICE, HANDLE_STDERR, dos_streams[2].single, 1, 0, 0, 0, {0}},
    {0, 0, 0, 0, 0, 0, 0, {0}},
    {0, 0, 0, 0, 0, 0, 0, {0}},
};

FILE *stdin = &dos_streams[0];
FILE *stdout = &dos_streams[1];
FILE *stderr = &dos_streams[2];

void stream_take_buffer(DosStream *s) {
    // A buffer once attached stays until it is released, so a stream on its one-byte buffer keeps
    // that even after the shared one becomes free.
    if (s->buffer) return;
    if (file_buffer_owner) {
        s->buffer = s->single;
        s->size = 1;
        return;
    }
    file_buffer_owner = s;
    s->buffer = file_buffer;
    s->size = FILE_BUFFER_SIZE;
}

static void release_buffer(DosStream *s) {
    if (file_buffer_owner == s) file_buffer_owner = 0;
    // The standard streams keep their static buffers. A file slot is cleared, or the next file
    // opened in it would use a buffer it does not own.
    if (s >= &dos_streams[3]) {
        s->buffer = 0;
        s->size = 0;
    }
}

int stream_flush(DosStream *s) {
    if (!(s->flags & STREAM_DIRTY)) return 0;
    deliver_pending_break();
    uint16_t pending = s->index;
    // The state is reset before the write, so bytes DOS does not accept are dropped, not tried
    // again by a later flush.
    s->flags &= (uint8_t)~STREAM_DIRTY;
    s->index = 0;
    int written = handle_write(s->handle, s->buffer, pending);
    // With 128 bytes pending and 100 accepted, base moves on by 100 and the call fails.
    if (written > 0) s->base += written;
    if (written != pending) {
        s->flags |= STREAM_ERROR;
        return -1;
    }
    return 0;
}

int stream_fill(DosStream *s) {
    if (s->index < s->count) return 1;
    if (!(s->flags & STREAM_READABLE) || stream_flush(s) < 0) return 0;
    stream_take_buffer(s);
    deliver_pending_break();
    // The used-up bytes are counted into base before the read, so the position is right even when
    // nothing more comes: base 0 and count 512 give base 512, index 0.
    s->base += s->count;
    s->index = s->count = 0;
    int got = handle_read(s->handle, s->buffer, s->size);
    deliver_pending_break();
    if (got <= 0) {
        s->flags |= got < 0 ? STREAM_ERROR : STREAM_EOF;
        return 0;
    }
    s->count = (uint16_t)got;
    return 1;
}

int stream_settle(DosStream *s) {
    if (s->flags & STREAM_DIRTY) return stream_flush(s);
    if (s->count) {
        // Give back the read-ahead: the file pointer returns to the position
        // the reader has reached.
        s->base += s->index;
        // With base 1000, count 512 and index 10, the file pointer goes back from 1512 to 1010.
        s->count = 0;
        if (handle_seek(s->handle, s->base, SEEK_SET, 0) < 0) s->flags |= STREAM_ERROR;
    }
    s->index = 0;
    return 0;
}

void stream_prepare_write(DosStream *s) {
    stream_take_buffer(s);
    // A stream already writing is left alone; settling it here would flush at each byte put.
    if (!(s->flags & STREAM_DIRTY)) stream_settle(s);
}

void stream_end_call(DosStream *s) {
    if (s->flags & STREAM_DEVICE) stream_flush(s);
}

int stream_mode(const char *mode, uint8_t *flags, char *how) {
    uint8_t result = STREAM_OPEN;
    if (!strchr(mode, 'b')) result |= STREAM_TEXT;
    bool update = strchr(mode, '+') != 0;
    if (mode[0] == 'r') {
        *how = update ? 2 : 0;
        result |= STREAM_READABLE | (update ? STREAM_WRITABLE : 0);
    } else if (mode[0] == 'w') {
        *how = 'c';
        result |= STREAM_WRITABLE | (update ? STREAM_READABLE : 0);
    } else {
        // Append and other modes are refused with both outputs untouched.
        return -1;
    }
    *flags = result;
    return 0;
}

// A file only read is opened with deny-none sharing from DOS 3 on, so that
// under SHARE or on a network drive others may open it meanwhile (two users
// running the same SETUP.EXE); where DOS refuses a sharing mode, it is
// opened in compatibility mode, as DOS 2 opens every file.
enum { ACCESS_READ = 0, SHARE_DENY_NONE = 0x40 };

static int open_handle(const char *path, char how) {
    if (how == 'c') return handle_create(path);
    if (how == ACCESS_READ && dos_version_word >= 0x0300) {
        int handle = handle_open(path, ACCESS_READ | SHARE_DENY_NONE);
        // Whatever the reason for the failure, the plain open below is tried and its result
        // counts.
        if (handle >= 0) return handle;
    }
    return handle_open(path, (uint8_t)how);
}

static DosStream *open_into(DosStream *s, const char *path, const char *mode) {
    uint8_t flags;
    char how;
    // The mode is checked before DOS is called, so a bad one neither creates nor truncates a file.
    if (stream_mode(mode, &flags, &how) < 0) return 0;
    deliver_pending_break();
    int handle = open_handle(path, how);
    deliver_pending_break();
    if (handle < 0) return 0;
    uint16_t info = 0;
    if (handle_device_info((uint16_t)handle, &info) == 0 && (info & 0x80)) flags |= STREAM_DEVICE;
    s->flags = flags;
    s->handle = (uint16_t)handle;
    s->index = s->count = 0;
    s->base = 0;
    return s;
}

FILE *fopen(const char *path, const char *mode) {
    for (int i = 3; i < STREAM_COUNT; i++) {
        DosStream *s = &dos_streams[i];
        if (s->flags & STREAM_OPEN) continue;
        // Only the first free slot is tried; a failed open leaves it free, as open_into sets the
        // flags only after success.
        return open_into(s, path, mode);
    }
    return 0;
}

int fclose(FILE *s) {
    if (!s || !(s->flags & STREAM_OPEN)) return EOF;
    int result = stream_flush(s);
    // The handle is closed even when the flush failed, and the slot is freed in either case.
    if (handle_close(s->handle) < 0) result = -1;
    s->flags = 0;
    release_buffer(s);
    deliver_pending_break();
    return result < 0 ? EOF : 0;
}

// The buffer stays with the stream; the old handle is closed first, so the
// device opened in its place usually gets the same handle number.
FILE *freopen(const char *path, const char *mode, FILE *s) {
    if (s->flags & STREAM_OPEN) {
        stream_flush(s);
        handle_close(s->handle);
        // If the new open fails, the stream stays closed.
        s->flags = 0;
    }
    return open_into(s, path, mode);
}

int fflush(FILE *s) {
    if (!s) {
        int result = 0;
        for (int i = 0; i < STREAM_COUNT; i++)
            if ((dos_streams[i].flags & STREAM_OPEN) && stream_flush(&dos_streams[i]) < 0) result = EOF;
        return result;
    }
    return stream_flush(s) < 0 ? EOF : 0;
}

int setvbuf(FILE *s, char *buffer, int mode, size_t size) {
    // The size must fit the record's 16-bit fields.
    if (mode != _IOFBF || !buffer || size == 0 || size > 0xFFF0u) return -1;
    // Settling must come before the swap, while pending bytes and read-ahead still belong to the
    // old buffer.
    stream_settle(s);
    release_buffer(s);
    s->buffer = buffer;
    s->size = (uint16_t)size;
    return 0;
}

void clearerr(FILE *s) { s->flags &= (uint8_t)~(STREAM_EOF | STREAM_ERROR); }
int feof(FILE *s) { return (s->flags & STREAM_EOF) != 0; }
int ferror(FILE *s) { return (s->flags & STREAM_ERROR) != 0; }
int fileno(FILE *s) { return s->handle; }
