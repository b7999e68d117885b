// Writes the page's code page tables: for each DOS code page it offers, the
// text of its 256 bytes as glibc's iconv converts them, the converter the
// native programs use, so that the page shows the names they write. A byte
// iconv cannot take becomes '?', as in the packer's messages. The page
// relies on two things that are checked here for every page: bytes below
// 0x80 are ASCII, and no byte above 0x7F becomes an ASCII character (so no
// code page can make a '/', '.' or '\' that the archive does not have).
//
//   code_pages > tables.json
#include <iconv.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

namespace {

struct OfferedPage {
    const char *name;   // the page's number, as the page offers it
    const char *label;
};

const OfferedPage PAGES[] = {
    {"852", "852: Central European (Czech and Slovak DOS)"},
    {"437", "437: United States (the original IBM PC)"},
    {"850", "850: Western European"},
    {"866", "866: Cyrillic (Russian DOS)"},
    {"737", "737: Greek"},
    {"775", "775: Baltic"},
    {"855", "855: Cyrillic (IBM)"},
    {"857", "857: Turkish"},
    {"860", "860: Portuguese"},
    {"861", "861: Icelandic"},
    {"862", "862: Hebrew"},
    {"863", "863: Canadian French"},
    {"865", "865: Nordic"},
    {"869", "869: Greek (modern)"},
    {"1250", "1250: Central European (Windows)"},
    {"1251", "1251: Cyrillic (Windows)"},
    {"1252", "1252: Western European (Windows)"},
};

// The Unicode character of one byte of the page; '?' where iconv has none.
uint32_t character_of(iconv_t page, uint8_t byte) {
    char in = (char)byte;
    uint8_t out[4];
    char *in_at = &in, *out_at = (char *)out;
    size_t in_left = 1, out_left = sizeof out;
    iconv(page, nullptr, nullptr, nullptr, nullptr);
    if (iconv(page, &in_at, &in_left, &out_at, &out_left) == (size_t)-1 || out_left != 0) return '?';
    return out[0] | out[1] << 8 | out[2] << 16 | (uint32_t)out[3] << 24;
}

// One page's entry; false when the page breaks what the page relies on.
bool print_page(const OfferedPage &offered, bool first) {
    char iconv_name[16];
    snprintf(iconv_name, sizeof iconv_name, "CP%s", offered.name);
    iconv_t page = iconv_open("UTF-32LE", iconv_name);
    if (page == (iconv_t)-1) {
        fprintf(stderr, "code_pages: iconv does not know %s\n", iconv_name);
        return false;
    }
    printf("%s\n  \"%s\": { \"label\": \"%s\", \"chars\": \"", first ? "" : ",", offered.name, offered.label);
    bool sound = true;
    for (unsigned byte = 0; byte < 256; byte++) {
        uint32_t c = character_of(page, (uint8_t)byte);
        bool ascii_byte = byte < 0x80;
        if (ascii_byte ? c != byte : c < 0x80 && c != '?') {
            fprintf(stderr, "code_pages: %s turns byte 0x%02X into U+%04X\n", iconv_name, byte, (unsigned)c);
            sound = false;
        }
        // Every character escaped, so that the table is plain ASCII and
        // nothing in it can end the page's script.
        if (c > 0xFFFF) c = '?';
        printf("\\u%04x", (unsigned)c);
    }
    printf("\" }");
    iconv_close(page);
    return sound;
}

}  // namespace

int main() {
    bool sound = true;
    printf("{");
    for (size_t i = 0; i < sizeof PAGES / sizeof PAGES[0]; i++) sound = print_page(PAGES[i], i == 0) && sound;
    printf("\n}\n");
    return sound ? 0 : 1;
}
