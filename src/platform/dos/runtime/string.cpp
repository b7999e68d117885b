// String and memory functions. The compiler calls memcpy, memmove, memset
// and memcmp on its own, so they stay even when no source names them.
#include <stdint.h>
#include <string.h>

// Keeps a function in the object file even if nothing in the source refers to it.
#define RUNTIME_KEEP __attribute__((used))

// Four bytes a move, then the last one to three: a string instruction
// costs the same for a word as for a byte. Forward, so that memmove may use
// it for a destination below its source.
RUNTIME_KEEP void *memcpy(void *dest, const void *source, size_t count) {
    void *d = dest;
    size_t words = count >> 2;
    asm volatile("rep movsl\n\tmovl %3, %%ecx\n\trep movsb"
                 : "+D"(d), "+S"(source), "+c"(words) : "r"(count & 3) : "memory");
    return dest;
}

// Copies backward only when dest lies inside the source range. With dest = source + 1 and count 3,
// a forward copy would overwrite the second byte before reading it.
RUNTIME_KEEP void *memmove(void *dest, const void *source, size_t count) {
    if ((uintptr_t)dest <= (uintptr_t)source || (uintptr_t)dest >= (uintptr_t)source + count)
        return memcpy(dest, source, count);
    char *d = (char *)dest + count - 1;
    const char *s = (const char *)source + count - 1;
    // cld must follow, since memcpy and memset rely on the flag being clear.
    asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(count) : : "memory");
    return dest;
}

// Only the low byte of value is stored: 0x1FF fills with 0xFF.
RUNTIME_KEEP void *memset(void *dest, int value, size_t count) {
    void *d = dest;
    asm volatile("rep stosb" : "+D"(d), "+c"(count) : "a"(value) : "memory");
    return dest;
}

// Bytes compare as unsigned, so 0x80 ranks above 0x7F.
RUNTIME_KEEP int memcmp(const void *left, const void *right, size_t count) {
    const unsigned char *a = (const unsigned char *)left, *b = (const unsigned char *)right;
    for (size_t i = 0; i < count; i++)
        if (a[i] != b[i]) return a[i] - b[i];
    return 0;
}

void *memchr(const void *text, int c, size_t count) {
    const unsigned char *p = (const unsigned char *)text;
    for (size_t i = 0; i < count; i++)
        if (p[i] == (unsigned char)c) return (void *)(p + i);
    return 0;
}

RUNTIME_KEEP size_t strlen(const char *text) {
    size_t n = 0;
    while (text[n]) n++;
    return n;
}

char *strcpy(char *dest, const char *source) { return (char *)memcpy(dest, source, strlen(source) + 1); }

// Pads with NULs up to count, but a source of count or more characters leaves dest without a
// terminator: "abc" with count 3 stores no NUL.
char *strncpy(char *dest, const char *source, size_t count) {
    size_t i = 0;
    for (; i < count && source[i]; i++) dest[i] = source[i];
    for (; i < count; i++) dest[i] = 0;
    return dest;
}

char *strcat(char *dest, const char *source) {
    strcpy(dest + strlen(dest), source);
    return dest;
}

int strcmp(const char *left, const char *right) {
    const unsigned char *a = (const unsigned char *)left, *b = (const unsigned char *)right;
    while (*a && *a == *b) a++, b++;
    return *a - *b;
}

// A count of 0 compares equal, and a common NUL ends the comparison early.
int strncmp(const char *left, const char *right, size_t count) {
    const unsigned char *a = (const unsigned char *)left, *b = (const unsigned char *)right;
    for (; count; count--, a++, b++)
        if (*a != *b || !*a) return *a - *b;
    return 0;
}

char *strchr(const char *text, int c) {
    for (;; text++) {
        // Tested before the end check, so searching for 0 finds the terminator.
        if (*text == (char)c) return (char *)text;
        if (!*text) return 0;
    }
}

char *strrchr(const char *text, int c) {
    const char *found = 0;
    for (;; text++) {
        if (*text == (char)c) found = text;
        if (!*text) return (char *)found;
    }
}

// strncmp stops at the text's NUL, so a part longer than the remaining text is not read past it.
char *strstr(const char *text, const char *part) {
    size_t length = strlen(part);
    for (; *text; text++)
        if (strncmp(text, part, length) == 0) return (char *)text;
    // Reached at the end of text, where only an empty part still matches.
    return length ? 0 : (char *)text;
}
