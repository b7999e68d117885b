// The DOS code page of the native build: iconv between the page and UTF-8
// for arguments, host names and the console, and case-blind comparison of
// host names through Unicode's case mapping.
#include "platform/posix/code_page.h"

#include <errno.h>
#include <iconv.h>
#include <locale.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wctype.h>

static const iconv_t NO_CONVERSION = (iconv_t)-1;

// All state of the page, opened once at start-up and kept to the exit.
static struct {
    iconv_t to_host = NO_CONVERSION;   // the page to UTF-8: names and the console
    iconv_t from_host = NO_CONVERSION; // UTF-8 to the page: the arguments
    iconv_t to_utf32 = NO_CONVERSION;  // UTF-8 to UTF-32, for comparing names
    locale_t unicode_case = (locale_t)0;
    // Bytes of a character that a console write ended inside (a page of
    // more than one byte per character); they go out with the next write.
    char pending[8];
    size_t pending_length = 0;
} page;

static bool converting(void) { return page.to_host != NO_CONVERSION; }

// Converts length bytes of text with cd into out (capacity bytes, NUL
// behind). A byte that cannot be converted becomes '?' when replace is
// set and fails the conversion otherwise; so does a result that does not
// fit. Where taken is given, a character cut off at the end is left
// unconverted and taken says how much was used; where written is given, it
// says how many bytes the result has (a NUL among them included).
static bool convert(iconv_t cd, const char *text, size_t length, char *out, size_t capacity, bool replace,
                    size_t *taken = 0, size_t *written = 0) {
    if (capacity == 0) return false;
    iconv(cd, 0, 0, 0, 0);
    char *in_at = const_cast<char *>(text), *out_at = out;
    size_t in_left = length, out_left = capacity - 1;
    while (in_left > 0) {
        if (iconv(cd, &in_at, &in_left, &out_at, &out_left) != (size_t)-1) break;
        if (errno == EINVAL && taken) break;
        if (errno == E2BIG || !replace || out_left == 0) return false;
        *out_at++ = '?';
        out_left--;
        in_at++;
        in_left--;
        iconv(cd, 0, 0, 0, 0);
    }
    if (iconv(cd, 0, 0, &out_at, &out_left) == (size_t)-1) return false;  // a stateful page's closing shift
    *out_at = 0;
    if (taken) *taken = length - in_left;
    if (written) *written = (size_t)(out_at - out);
    return true;
}

bool host_component_is_sound(const char *dos, size_t dos_length, const char *host, size_t host_length) {
    if (memchr(host, '/', host_length) || memchr(host, 0, host_length)) return false;
    bool dots = (host_length == 1 || host_length == 2) && strspn(host, ".") == host_length;
    return !dots || (dos_length == host_length && memcmp(dos, host, host_length) == 0);
}

bool host_spelling(const char *component, size_t length, char *host, size_t capacity) {
    if (!converting()) {
        if (length >= capacity) return false;
        memcpy(host, component, length);
        host[length] = 0;
        return true;
    }
    size_t written;
    return convert(page.to_host, component, length, host, capacity, true, 0, &written) &&
           host_component_is_sound(component, length, host, written);
}

// A name's characters in UTF-32, upper case; 0 when it is no UTF-8 or
// longer than the room.
static size_t upper_characters(const char *name, uint32_t *out, size_t capacity) {
    char *in_at = const_cast<char *>(name), *out_at = (char *)out;
    size_t in_left = strlen(name), out_left = capacity * sizeof *out;
    iconv(page.to_utf32, 0, 0, 0, 0);
    if (iconv(page.to_utf32, &in_at, &in_left, &out_at, &out_left) == (size_t)-1) return 0;
    size_t count = (size_t)(out_at - (char *)out) / sizeof *out;
    for (size_t i = 0; i < count; i++) out[i] = (uint32_t)towupper_l((wint_t)out[i], page.unicode_case);
    return count;
}

static bool unicode_case(void) { return page.to_utf32 != NO_CONVERSION && page.unicode_case; }

enum { NAME_CHARACTERS = 256 };  // a host name is at most 255 bytes

bool same_name_ignoring_case(const char *a, const char *b) {
    if (strcasecmp(a, b) == 0) return true;
    if (!unicode_case()) return false;
    uint32_t upper_a[NAME_CHARACTERS], upper_b[NAME_CHARACTERS];
    size_t count = upper_characters(a, upper_a, NAME_CHARACTERS);
    return count > 0 && upper_characters(b, upper_b, NAME_CHARACTERS) == count &&
           memcmp(upper_a, upper_b, count * sizeof *upper_a) == 0;
}

// FNV-1a over the upper-case characters of a name that is UTF-8, else over
// its bytes with the ASCII letters in upper case. Names strcasecmp finds
// equal differ in ASCII letters only, which leaves them both UTF-8 or both
// not, so every pair the comparison above matches hashes alike.
uint64_t name_case_hash(const char *name) {
    const uint64_t OFFSET = 14695981039346656037ull, PRIME = 1099511628211ull;
    uint64_t hash = OFFSET;
    uint32_t upper[NAME_CHARACTERS];
    size_t count = unicode_case() ? upper_characters(name, upper, NAME_CHARACTERS) : 0;
    if (count > 0) {
        for (size_t i = 0; i < count; i++) hash = (hash ^ upper[i]) * PRIME;
        return hash;
    }
    for (const char *p = name; *p; p++) {
        unsigned char c = (unsigned char)*p;
        hash = (hash ^ (c >= 'a' && c <= 'z' ? c - 32u : c)) * PRIME;
    }
    return hash;
}

static bool write_all(const char *bytes, size_t length) {
    while (length > 0) {
        ssize_t put = write(1, bytes, length);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes += put;
        length -= (size_t)put;
    }
    return true;
}

// Standard output in the page, written to descriptor 1 in UTF-8. A byte
// the page does not define is shown as '?'.
static ssize_t write_console(void *, const char *bytes, size_t size) {
    const size_t PIECE = 256;  // page bytes converted at a time: at most 4 UTF-8 bytes each
    char text[PIECE + sizeof page.pending];
    char converted[PIECE * 4 + sizeof page.pending * 4 + 16];
    for (size_t done = 0; done < size;) {
        size_t held = page.pending_length;
        size_t piece = size - done < PIECE ? size - done : PIECE;
        memcpy(text, page.pending, held);
        memcpy(text + held, bytes + done, piece);
        size_t taken;
        if (!convert(page.to_host, text, held + piece, converted, sizeof converted, true, &taken)) return -1;
        page.pending_length = held + piece - taken;
        memcpy(page.pending, text + taken, page.pending_length);
        if (!write_all(converted, strlen(converted))) return -1;  // the stream's error: the run fails on it
        done += piece;
    }
    return (ssize_t)size;
}

static void put_console_behind_conversion(void) {
    cookie_io_functions_t functions = {0, write_console, 0, 0};
    FILE *console = fopencookie(0, "w", functions);
    if (!console) return;
    // Buffered as standard output itself would be: by lines on a terminal,
    // else in blocks of the descriptor's own size.
    struct stat info;
    // glibc takes the size only with a buffer given.
    size_t size = fstat(1, &info) == 0 && info.st_blksize > 0 ? (size_t)info.st_blksize : BUFSIZ;
    setvbuf(console, (char *)malloc(size), isatty(1) ? _IOLBF : _IOFBF, size);
    stdout = console;
}

// The argument in the page, in memory of its own that lives to the exit;
// the argument itself where the page cannot spell it.
static char *in_page(char *argument) {
    size_t length = strlen(argument);
    size_t capacity = length * 4 + 16;
    char *converted = (char *)malloc(capacity);
    if (!converted) return argument;
    if (!convert(page.from_host, argument, length, converted, capacity, false)) {
        free(converted);
        return argument;
    }
    return converted;
}

// iconv's name of a page given as a number ("852" is "CP852"); any other
// name goes to iconv as it is.
static void iconv_name(const char *name, char *out, size_t capacity) {
    bool number = name[0] && strspn(name, "0123456789") == strlen(name);
    snprintf(out, capacity, "%s%s", number ? "CP" : "", name);
}

// The page keeps every name a name, checked byte by byte: ASCII stays
// ASCII, and no other byte becomes '.', '/' or NUL, which the checks made
// on a name's DOS bytes would not see. False, after a line on standard
// error, for a page that does not.
static bool page_keeps_names(const char *name) {
    for (unsigned byte = 1; byte <= 0xFF; byte++) {
        char in = (char)byte, out[32];
        size_t written = 0;
        bool converted = convert(page.to_host, &in, 1, out, sizeof out, false, 0, &written);
        if (byte < 0x80 && !(converted && written == 1 && out[0] == in)) {
            fprintf(stderr, "zedevu: ZEDEVU_CODEPAGE names a code page that does not keep ASCII as it is (the byte 0x%02X): '%s'\n",
                    byte, name);
            return false;
        }
        if (byte < 0x80 || !converted) continue;
        const char *shown = memchr(out, 0, written) ? "NUL" : memchr(out, '/', written) ? "'/'" : memchr(out, '.', written) ? "'.'" : 0;
        if (shown) {
            fprintf(stderr,
                    "zedevu: ZEDEVU_CODEPAGE names a code page in which the byte 0x%02X becomes %s: names could lead out of "
                    "their directory: '%s'\n",
                    byte, shown, name);
            return false;
        }
    }
    return true;
}

bool start_code_page(int count, char **arguments) {
    const char *name = getenv("ZEDEVU_CODEPAGE");
    if (!name || !name[0]) name = "852";
    page.to_utf32 = iconv_open("UTF-32LE", "UTF-8");
    page.unicode_case = newlocale(LC_CTYPE_MASK, "C.UTF-8", (locale_t)0);
    if (strcmp(name, "raw") == 0) return true;
    char iconv_page[64];
    iconv_name(name, iconv_page, sizeof iconv_page);
    page.to_host = iconv_open("UTF-8", iconv_page);
    page.from_host = iconv_open(iconv_page, "UTF-8");
    if (page.to_host == NO_CONVERSION || page.from_host == NO_CONVERSION) {
        fprintf(stderr, "zedevu: ZEDEVU_CODEPAGE names a code page iconv does not know: '%s'\n", name);
        return false;
    }
    if (!page_keeps_names(name)) return false;
    for (int i = 0; i < count; i++) arguments[i] = in_page(arguments[i]);
    put_console_behind_conversion();
    return true;
}

// Converted console input waiting to be read, and the byte read behind it.
static struct {
    char converted[1024 * 2 + 16];  // a piece in the page: room for two bytes a character and more
    size_t at, length;
    bool held;
    int held_char;
} console_input;

int console_char_in_page(int (*read_host_char)(void)) {
    if (console_input.at < console_input.length) return (unsigned char)console_input.converted[console_input.at++];
    int c = console_input.held ? console_input.held_char : read_host_char();
    console_input.held = false;
    if (!converting() || c == EOF || c < 0x80) return c;
    // The ASCII in front is the same in the page, so converting from here
    // to the line's end is converting the line. A longer line goes in
    // pieces, each ended in front of a character's first byte.
    const size_t PIECE = 1024;
    char typed[PIECE + 8];
    size_t length = 0;
    for (;;) {
        typed[length++] = (char)c;
        c = read_host_char();
        bool full = length >= PIECE && ((c & 0xC0) != 0x80 || length == sizeof typed);
        if (c == EOF || (c >= 0 && c < 0x20) || full) break;
    }
    console_input.held = true;
    console_input.held_char = c;
    console_input.at = 0;
    if (convert(page.from_host, typed, length, console_input.converted, sizeof console_input.converted, false)) {
        console_input.length = strlen(console_input.converted);
    } else {
        memcpy(console_input.converted, typed, length);
        console_input.length = length;
    }
    return (unsigned char)console_input.converted[console_input.at++];
}
