// The one printf core, for streams and strings alike: %s %c %d %u %x %X,
// the size letter l, a width, '0' padding, '-' left alignment and %%.
// int and long are both 32 bits here, so l only has to be accepted.
#include <stdint.h>
#include <string.h>

#include "platform/dos/runtime/internal.h"

// Formats text one character at a time into a stream or a caller's string. The public functions
// end up in format_core, which copies plain characters and, at each %, has parse_field read the
// layout, fetches the argument and passes it to put_field. All output goes through sink_put, whose
// count is both the return value and the write position in a string. The string must have room for
// the whole result and the NUL that vsprintf adds.
struct FormatSink {
    DosStream *stream;  // 0: the text goes to text
    char *text;
    int count;
};

static void sink_put(FormatSink *sink, char c) {
    if (sink->stream)
        putc((unsigned char)c, sink->stream);
    else
        sink->text[sink->count] = c;
    sink->count++;
}

// Writes nothing when times is zero or negative, so put_field can pass a pad that came out below
// zero.
static void sink_repeat(FormatSink *sink, char c, int times) {
    for (; times > 0; times--) sink_put(sink, c);
}

// Digits of value in the base, last digit first; returns how many.
static int digits_of(uint32_t value, unsigned base, bool upper, char *digits) {
    const char *alphabet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    int n = 0;
    // The test comes last so that a value of 0 still yields one digit.
    do {
        digits[n++] = alphabet[value % base];
        value /= base;
    } while (value);
    return n;
}

struct FieldSpec {
    bool left;
    bool zero;
    int width;
};

// Width 6 with sign "-" and body 42 gives a pad of 3: blanks before the sign by default, zeros
// between sign and digits (-00042) with zero, blanks at the end with left, which wins over zero. A
// body wider than the field is written whole. Numbers pass reversed because digits_of stores the
// last digit first.
static void put_field(FormatSink *sink, const FieldSpec *field, const char *sign, const char *body, int length,
                      bool reversed) {
    int sign_length = (int)strlen(sign);
    int pad = field->width - length - sign_length;
    if (!field->left && !field->zero) sink_repeat(sink, ' ', pad);
    for (const char *p = sign; *p; p++) sink_put(sink, *p);
    if (!field->left && field->zero) sink_repeat(sink, '0', pad);
    for (int i = 0; i < length; i++) sink_put(sink, reversed ? body[length - 1 - i] : body[i]);
    if (field->left) sink_repeat(sink, ' ', pad);
}

// Starts behind the % and returns the position of the conversion letter. For %08lx the 0 is taken
// as a flag, 8 as the width, l is skipped and the result points at x.
static const char *parse_field(const char *p, FieldSpec *field) {
    field->left = field->zero = false;
    field->width = 0;
    for (;; p++) {
        if (*p == '-')
            field->left = true;
        else if (*p == '0')
            field->zero = true;
        else
            break;
    }
    while (*p >= '0' && *p <= '9') field->width = field->width * 10 + (*p++ - '0');
    while (*p == 'l') p++;
    return p;
}

int format_core(FormatSink *sink, const char *format, va_list arguments) {
    for (const char *p = format; *p; p++) {
        if (*p != '%') {
            sink_put(sink, *p);
            continue;
        }
        FieldSpec field;
        p = parse_field(p + 1, &field);
        // The longest number, 4294967295, needs ten digits; the sign is passed separately.
        char digits[12];
        char c = *p;
        switch (c) {
        case 's': {
            const char *text = va_arg(arguments, const char *);
            if (!text) text = "(null)";
            field.zero = false;
            put_field(sink, &field, "", text, (int)strlen(text), false);
            break;
        }
        case 'c':
            digits[0] = (char)va_arg(arguments, int);
            field.zero = false;
            put_field(sink, &field, "", digits, 1, false);
            break;
        case 'd': {
            int32_t value = va_arg(arguments, int32_t);
            // Subtracting as unsigned also works for -2147483648, whose magnitude 2147483648 does
            // not fit an int32_t.
            uint32_t magnitude = value < 0 ? 0u - (uint32_t)value : (uint32_t)value;
            put_field(sink, &field, value < 0 ? "-" : "", digits, digits_of(magnitude, 10, false, digits), true);
            break;
        }
        case 'u':
        case 'x':
        case 'X': {
            uint32_t value = va_arg(arguments, uint32_t);
            int n = digits_of(value, c == 'u' ? 10 : 16, c == 'X', digits);
            put_field(sink, &field, "", digits, n, true);
            break;
        }
        // The format ended inside a conversion, as in "50%". Returning here keeps the loop's p++
        // from stepping past the NUL.
        case 0:
            return sink->count;
        default:  // %% and anything unknown: the character itself
            sink_put(sink, c);
            break;
        }
    }
    return sink->count;
}

int vfprintf(FILE *stream, const char *format, va_list arguments) {
    FormatSink sink = {stream, 0, 0};
    int count = format_core(&sink, format, arguments);
    stream_end_call(stream);
    return count;
}

int vprintf(const char *format, va_list arguments) { return vfprintf(stdout, format, arguments); }

int vsprintf(char *text, const char *format, va_list arguments) {
    FormatSink sink = {0, text, 0};
    int count = format_core(&sink, format, arguments);
    text[count] = 0;
    return count;
}

int printf(const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int count = vfprintf(stdout, format, arguments);
    va_end(arguments);
    return count;
}

int fprintf(FILE *stream, const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int count = vfprintf(stream, format, arguments);
    va_end(arguments);
    return count;
}

int sprintf(char *text, const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int count = vsprintf(text, format, arguments);
    va_end(arguments);
    return count;
}
