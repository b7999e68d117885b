// The process environment: getenv and number conversion.
#include <stdlib.h>
#include <string.h>

#include "platform/dos/runtime/internal.h"

// Looks up variables in the DOS environment block and turns text into numbers. getenv walks the
// block's NUL-terminated strings through far_byte until it meets the empty one that ends the list.
// atoi relies on strtol, which takes the sign and leaves the digits to strtoul; overflow is not
// reported.
enum { ENVIRONMENT_VALUE_CAPACITY = 128 };
static char environment_value[ENVIRONMENT_VALUE_CAPACITY];

// The value is copied into one static buffer, as the environment lives in
// another segment; the next call overwrites it.
char *getenv(const char *name) {
    uint16_t segment = environment_segment();
    if (!segment) return 0;
    size_t length = strlen(name);
    uint16_t offset = 0;
    while (far_byte(segment, offset)) {
        bool match = true;
        for (size_t i = 0; i < length && match; i++) match = far_byte(segment, (uint16_t)(offset + i)) == (uint8_t)name[i];
        // Requiring '=' right after the name keeps PATH from matching PATHEXT=.
        if (match && far_byte(segment, (uint16_t)(offset + length)) == '=') {
            offset = (uint16_t)(offset + length + 1);
            int i = 0;
            // A value is cut after 127 characters, which leaves room for the NUL.
            for (char c; i < ENVIRONMENT_VALUE_CAPACITY - 1 && (c = (char)far_byte(segment, (uint16_t)(offset + i))); i++)
                environment_value[i] = c;
            environment_value[i] = 0;
            return environment_value;
        }
        while (far_byte(segment, offset)) offset++;
        offset++;
    }
    return 0;
}

unsigned long strtoul(const char *text, char **end, int base) {
    const char *p = text;
    while (*p == ' ' || *p == '\t') p++;
    // Base 0 simply means decimal, and prefixes are not recognised: "0x1F" gives 0 even in base
    // 16, since x counts as digit 33 and ends the number.
    if (base == 0) base = 10;
    unsigned long value = 0;
    for (;; p++) {
        int digit;
        if (*p >= '0' && *p <= '9')
            digit = *p - '0';
        else if ((*p | 0x20) >= 'a' && (*p | 0x20) <= 'z')
            digit = (*p | 0x20) - 'a' + 10;
        else
            break;
        if (digit >= base) break;
        value = value * (unsigned long)base + (unsigned long)digit;
    }
    if (end) *end = (char *)p;
    return value;
}

long strtol(const char *text, char **end, int base) {
    const char *p = text;
    while (*p == ' ' || *p == '\t') p++;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') p++;
    unsigned long value = strtoul(p, end, base);
    return negative ? -(long)value : (long)value;
}

int atoi(const char *text) { return (int)strtol(text, 0, 10); }
