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

#include <string>
#include <vector>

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

static bool all_ascii(const char *text, size_t length) {
    for (size_t i = 0; i < length; i++)
        if ((unsigned char)text[i] >= 0x80) return false;
    return true;
}

bool host_spelling(const char *component, size_t length, char *host, size_t capacity) {
    if (!converting()) {
        if (length >= capacity) return false;
        memcpy(host, component, length);
        host[length] = 0;
        return true;
    }
    // ASCII is the same in every page start_code_page accepts, and a
    // component of ASCII alone holds no character's first byte.
    if (all_ascii(component, length)) {
        if (length >= capacity) return false;
        memcpy(host, component, length);
        host[length] = 0;
        return host_component_is_sound(component, length, host, length);
    }
    // A component that ends inside a character was cut at a '\\' that is
    // the second byte of a two-byte character: it has no spelling of its own.
    size_t taken, written;
    return convert(page.to_host, component, length, host, capacity, true, &taken, &written) && taken == length &&
           host_component_is_sound(component, length, host, written);
}

// ---- Text typed with characters the page lacks.
//
// A typed character that the page has no bytes for, or, in a path the
// module takes apart (the module's own, a target directory), one whose
// bytes there hold an ASCII byte (a two-byte page's second byte '\\' or a
// letter, which the module would read as a separator or put in upper
// case), reaches the module as HOST_MARK followed by its UTF-8 bytes: no byte of an archive's
// name that DOS can hold, so a file spec with it selects nothing, and the
// module's own steps (upper case, separators) pass it by. The texts typed
// so are kept, component by component, as typed and as the module got
// them: such a component stands for a host name of exactly the typed
// bytes, and on the console the character is shown as typed.

static const char HOST_MARK = 0x7F;

struct TypedComponent {
    std::string in_page, typed;
};
static std::vector<TypedComponent> typed_components;

static bool is_path_separator(char c) { return c == '\\' || c == '/'; }

// The bytes of the UTF-8 character that starts with lead; 0 for none.
static size_t utf8_size(unsigned char lead) {
    return lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
}

static bool is_utf8(const char *text, size_t length) {
    char out[4 * 256];
    iconv(page.to_utf32, 0, 0, 0, 0);
    for (char *in_at = const_cast<char *>(text); length > 0;) {
        char *out_at = out;
        size_t out_left = sizeof out;
        if (iconv(page.to_utf32, &in_at, &length, &out_at, &out_left) == (size_t)-1 && errno != E2BIG) return false;
    }
    return true;
}

// Text in UTF-8 as the module gets it: each character in the page where the
// page holds it (apart from ASCII bytes, for a path), else marked. True
// when one was marked. A file spec is matched on the page's bytes, as DOS
// matches it, so there a two-byte character keeps them.
static bool spell_typed(const char *text, size_t length, bool path, std::string &out) {
    bool marked = false;
    for (size_t at = 0; at < length;) {
        size_t size = utf8_size((unsigned char)text[at]);
        if (size == 0) {
            out += text[at++];
            continue;
        }
        char bytes[16];
        size_t written = 0;
        bool held = convert(page.from_host, text + at, size, bytes, sizeof bytes, false, 0, &written) && written > 0;
        for (size_t i = 0; path && held && i < written; i++) held = (unsigned char)bytes[i] >= 0x80;
        if (held) {
            out.append(bytes, written);
        } else {
            out += HOST_MARK;
            out.append(text + at, size);
            marked = true;
        }
        at += size;
    }
    return marked;
}

// Keeps the components of a typed text (behind a drive prefix) that hold a
// marked character, the module's form and the typed one side by side: a
// marked character holds no separator, so both split alike.
static void keep_typed_text(const std::string &typed, const std::string &in_page) {
    size_t typed_at = typed.size() >= 2 && typed[1] == ':' ? 2 : 0, page_at = typed_at;
    while (typed_at <= typed.size() && page_at <= in_page.size()) {
        size_t typed_end = typed_at, page_end = page_at;
        while (typed_end < typed.size() && !is_path_separator(typed[typed_end])) typed_end++;
        while (page_end < in_page.size() && !is_path_separator(in_page[page_end])) page_end++;
        TypedComponent component = {in_page.substr(page_at, page_end - page_at), typed.substr(typed_at, typed_end - typed_at)};
        if (component.in_page.find(HOST_MARK) != std::string::npos) typed_components.push_back(component);
        typed_at = typed_end + 1;
        page_at = page_end + 1;
    }
}

size_t typed_spellings(const char *component, size_t length, const char **spellings, size_t capacity) {
    if (!memchr(component, HOST_MARK, length)) return 0;
    size_t count = 0;
    for (const TypedComponent &typed : typed_components) {
        // The module puts ASCII letters in upper case, and only those: in
        // the C locale strncasecmp compares the same way.
        if (typed.in_page.size() != length || strncasecmp(typed.in_page.data(), component, length) != 0) continue;
        bool again = false;
        for (size_t i = 0; i < count; i++) again = again || typed.typed == spellings[i];
        if (!again && count < capacity) spellings[count++] = typed.typed.c_str();
    }
    return count;
}

// The length of the marked character at text when a typed text holds it
// (HOST_MARK and its UTF-8 bytes), 0 for anything else, and CUT_OFF when
// text ends inside one.
static const size_t CUT_OFF = (size_t)-1;
static size_t typed_character_at(const char *text, size_t length) {
    if (typed_components.empty() || text[0] != HOST_MARK) return 0;
    if (length < 2) return CUT_OFF;
    size_t size = utf8_size((unsigned char)text[1]);
    if (size == 0) return 0;
    if (length < 1 + size) return CUT_OFF;
    std::string character(text, 1 + size);
    for (const TypedComponent &typed : typed_components)
        if (typed.in_page.find(character) != std::string::npos) return 1 + size;
    return 0;
}

// A name's characters in UTF-32, upper case; 0 when it is no UTF-8 or
// longer than the room.
static size_t upper_characters(const char *name, uint32_t *out, size_t capacity) {
    size_t length = strlen(name);
    if (all_ascii(name, length)) {  // its characters are its bytes, and their upper case ASCII's
        if (length > capacity) return 0;
        for (size_t i = 0; i < length; i++) {
            unsigned char c = (unsigned char)name[i];
            out[i] = c >= 'a' && c <= 'z' ? c - 32u : c;
        }
        return length;
    }
    char *in_at = const_cast<char *>(name), *out_at = (char *)out;
    size_t in_left = length, out_left = capacity * sizeof *out;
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

// Console text in the page written in UTF-8, a marked character as it was
// typed; taken says how much was used: a character cut off at the end
// waits for the next write.
static bool write_converted(const char *text, size_t length, size_t *taken) {
    char converted[4 * (256 + sizeof page.pending) + 16];
    size_t at = 0;
    while (at < length) {
        size_t typed = typed_character_at(text + at, length - at);
        if (typed == CUT_OFF) break;
        if (typed > 0) {
            if (!write_all(text + at + 1, typed - 1)) return false;
            at += typed;
            continue;
        }
        const char *mark = (const char *)memchr(text + at + 1, HOST_MARK, length - at - 1);
        size_t run = mark ? (size_t)(mark - (text + at)) : length - at, used = run;
        // Only where the text ends may a character wait for its next bytes.
        if (!convert(page.to_host, text + at, run, converted, sizeof converted, true, mark ? 0 : &used)) return false;
        if (!write_all(converted, strlen(converted))) return false;
        at += used;
        if (used < run) break;
    }
    *taken = at;
    return true;
}

// Standard output in the page, written to descriptor 1 in UTF-8. A byte
// the page does not define is shown as '?'.
static ssize_t write_console(void *, const char *bytes, size_t size) {
    const size_t PIECE = 256;  // page bytes converted at a time: at most 4 UTF-8 bytes each
    char text[PIECE + sizeof page.pending];
    for (size_t done = 0; done < size;) {
        size_t held = page.pending_length;
        size_t piece = size - done < PIECE ? size - done : PIECE;
        memcpy(text, page.pending, held);
        memcpy(text + held, bytes + done, piece);
        size_t taken;
        if (!write_converted(text, held + piece, &taken)) return -1;  // the stream's error: the run fails on it
        page.pending_length = held + piece - taken;
        memcpy(page.pending, text + taken, page.pending_length);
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

// A switch argument with the password (-g behind switch letters alone):
// its bytes are the key, so it keeps the conversion it always had, whole
// or not at all.
static bool holds_password(const char *argument) {
    if (argument[0] != '-' && argument[0] != '/') return false;
    for (const char *p = argument + 1; ((*p | 0x20) >= 'a' && (*p | 0x20) <= 'z') || *p == '*' || *p == '?'; p++)
        if (*p == 'g' || *p == 'G') return true;
    return false;
}

// The argument in the page, in memory of its own that lives to the exit.
// One that is no UTF-8, or a password the page cannot spell, stays as
// given. The module's path is a path, and so is an argument that ends in a
// separator or a drive's colon, as a target directory does.
static char *in_page(char *argument, bool module) {
    size_t length = strlen(argument);
    if (!is_utf8(argument, length)) return argument;
    bool path = module || (length > 0 && strchr("\\/:", argument[length - 1]));
    std::string spelled;
    if (spell_typed(argument, length, path, spelled)) {
        if (!module && holds_password(argument)) return argument;
        keep_typed_text(argument, spelled);
    }
    char *converted = strdup(spelled.c_str());
    return converted ? converted : argument;
}

bool iconv_name(const char *name, char *out, size_t capacity) {
    bool number = name[0] && strspn(name, "0123456789") == strlen(name);
    int length = snprintf(out, capacity, "%s%s", number ? "CP" : "", name);
    return length >= 0 && (size_t)length < capacity;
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
    if (iconv_name(name, iconv_page, sizeof iconv_page)) {
        page.to_host = iconv_open("UTF-8", iconv_page);
        page.from_host = iconv_open(iconv_page, "UTF-8");
    }
    if (page.to_host == NO_CONVERSION || page.from_host == NO_CONVERSION) {
        fprintf(stderr, "zedevu: ZEDEVU_CODEPAGE names a code page iconv does not know: '%s'\n", name);
        return false;
    }
    if (!page_keeps_names(name)) return false;
    for (int i = 0; i < count; i++) arguments[i] = in_page(arguments[i], i == 0);
    put_console_behind_conversion();
    return true;
}

// Converted console input waiting to be read, and the byte read behind it;
// the line so far as typed and as the module gets it.
static struct {
    char converted[1024 * 2 + 16];  // a piece in the page: room for two bytes a character and more
    size_t at, length;
    bool held;
    int held_char;
    std::string line_typed, line_in_page;
    bool line_marked;
} console_input;

// The module takes a line without the blanks around it.
static std::string without_blanks(const std::string &text) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") + 1 - first);
}

// A byte of console input as it passes unchanged: a line that ends (at a
// control character or the end) with a marked character is kept.
static int passed_unchanged(int c) {
    if (c != EOF && c >= 0x20) {
        console_input.line_typed += (char)c;
        console_input.line_in_page += (char)c;
        return c;
    }
    if (console_input.line_marked)
        keep_typed_text(without_blanks(console_input.line_typed), without_blanks(console_input.line_in_page));
    console_input.line_typed.clear();
    console_input.line_in_page.clear();
    console_input.line_marked = false;
    return c;
}

int console_char_in_page(int (*read_host_char)(void)) {
    if (console_input.at < console_input.length) return (unsigned char)console_input.converted[console_input.at++];
    int c = console_input.held ? console_input.held_char : read_host_char();
    console_input.held = false;
    if (!converting()) return c;
    if (c == EOF || c < 0x80) return passed_unchanged(c);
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
    std::string spelled;
    // A line typed at the console is the target directory, or an answer.
    bool marked = is_utf8(typed, length) && spell_typed(typed, length, true, spelled);
    if (!is_utf8(typed, length) || spelled.size() > sizeof console_input.converted) spelled.assign(typed, length);
    memcpy(console_input.converted, spelled.data(), spelled.size());
    console_input.length = spelled.size();
    console_input.line_typed.append(typed, length);
    console_input.line_in_page += spelled;
    console_input.line_marked = console_input.line_marked || marked;
    return (unsigned char)console_input.converted[console_input.at++];
}
