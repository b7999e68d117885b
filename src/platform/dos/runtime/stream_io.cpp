// Streams: bytes and blocks in and out, text mode, positioning.
#include <string.h>

#include "platform/dos/runtime/internal.h"

static int raw_getc(DosStream *s) {
    if (!stream_fill(s)) return EOF;
    return (unsigned char)s->buffer[s->index++];
}

int getc(FILE *s) {
    if (!(s->flags & STREAM_READABLE)) return EOF;
    int c = raw_getc(s);
    while (c == '\r' && (s->flags & STREAM_TEXT)) c = raw_getc(s);
    return c;
}

int fgetc(FILE *s) { return getc(s); }

static int raw_putc(char c, DosStream *s) {
    stream_prepare_write(s);
    s->buffer[s->index++] = c;
    s->flags |= STREAM_DIRTY;
    return s->index == s->size ? stream_flush(s) : 0;
}

static int put_byte(int c, DosStream *s) {
    if (!(s->flags & STREAM_WRITABLE)) return EOF;
    if (c == '\n' && (s->flags & STREAM_TEXT) && raw_putc('\r', s) < 0) return EOF;
    if (raw_putc((char)c, s) < 0) return EOF;
    return (unsigned char)c;
}

int putc(int c, FILE *s) {
    int result = put_byte(c, s);
    if (c == '\n') stream_end_call(s);
    return result;
}

int fputc(int c, FILE *s) { return putc(c, s); }
int putchar(int c) { return putc(c, stdout); }

int fputs(const char *text, FILE *s) {
    for (; *text; text++)
        if (put_byte((unsigned char)*text, s) == EOF) return EOF;
    stream_end_call(s);
    return 0;
}

int puts(const char *text) { return fputs(text, stdout) == EOF ? EOF : putc('\n', stdout); }

size_t fread(void *buffer, size_t size, size_t count, FILE *s) {
    char *dest = (char *)buffer;
    size_t wanted = size * count, done = 0;
    if (!size || !(s->flags & STREAM_READABLE)) return 0;
    if (s->flags & STREAM_TEXT) {
        for (int c; done < wanted && (c = getc(s)) != EOF;) dest[done++] = (char)c;
        return done / size;
    }
    while (done < wanted && stream_fill(s)) {
        size_t piece = s->count - s->index;
        if (piece > wanted - done) piece = wanted - done;
        memcpy(dest + done, s->buffer + s->index, piece);
        s->index = (uint16_t)(s->index + piece);
        done += piece;
    }
    return done / size;
}

size_t fwrite(const void *buffer, size_t size, size_t count, FILE *s) {
    const char *source = (const char *)buffer;
    size_t wanted = size * count, done = 0;
    if (!size || !(s->flags & STREAM_WRITABLE)) return 0;
    if (s->flags & STREAM_TEXT) {
        while (done < wanted && put_byte((unsigned char)source[done], s) != EOF) done++;
    } else {
        stream_prepare_write(s);
        while (done < wanted) {
            size_t piece = wanted - done;
            if (s->index == 0 && piece >= s->size) {
                // A block as large as the buffer goes straight to DOS.
                uint16_t chunk = (uint16_t)(piece > 0xFE00u ? 0xFE00u : piece);
                deliver_pending_break();
                int written = handle_write(s->handle, source + done, chunk);
                if (written > 0) {
                    s->base += written;
                    done += (size_t)written;
                }
                if (written != chunk) {
                    s->flags |= STREAM_ERROR;
                    break;
                }
                continue;
            }
            if (piece > (size_t)(s->size - s->index)) piece = s->size - s->index;
            memcpy(s->buffer + s->index, source + done, piece);
            s->index = (uint16_t)(s->index + piece);
            s->flags |= STREAM_DIRTY;
            done += piece;
            if (s->index == s->size && stream_flush(s) < 0) break;
        }
    }
    stream_end_call(s);
    return done / size;
}

long ftell(FILE *s) { return (long)(s->base + s->index); }

// Positions are unsigned 32-bit, as DOS keeps them: a relative move may
// carry the position past 2 GiB, and only one that would leave the range
// 0 to 4 GiB - 1 fails here. DOS itself may refuse a position (DOSBox puts
// the pointer at the end of the file instead): a move that lands anywhere
// but at its target fails too, with the stream where DOS left it.
int fseek(FILE *s, long offset, int origin) {
    uint32_t target = (uint32_t)offset;
    if (origin == SEEK_CUR) {
        uint32_t here = (uint32_t)(s->base + s->index);
        target = here + (uint32_t)offset;
        if (offset < 0 ? target > here : target < here) return -1;
    } else if (origin == SEEK_SET && offset < 0) {
        return -1;
    }
    s->flags &= (uint8_t)~STREAM_EOF;
    // Within the bytes already read the move costs nothing: the archive
    // search moves back and forth over the same few bytes.
    uint32_t base = (uint32_t)s->base;
    if (origin != SEEK_END && !(s->flags & STREAM_DIRTY) && target >= base && target - base <= s->count) {
        s->index = (uint16_t)(target - base);
        return 0;
    }
    if (stream_settle(s) < 0) return -1;
    deliver_pending_break();
    uint8_t method = (uint8_t)(origin == SEEK_END ? SEEK_END : SEEK_SET);
    uint32_t reached;
    if (handle_seek(s->handle, (int32_t)target, method, &reached) < 0) return -1;
    s->base = (int32_t)reached;
    return method == SEEK_SET && reached != target ? -1 : 0;
}

void rewind(FILE *s) {
    fseek(s, 0, SEEK_SET);
    clearerr(s);
}
