// The DOS runtime's string and memory functions.
#ifndef ZEDEVU_DOS_STRING_H
#define ZEDEVU_DOS_STRING_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Declares memory and string functions with their standard C signatures and C linkage, so both C
// and C++ code can call them.
void *memcpy(void *dest, const void *source, size_t count);
// Unlike memcpy, this one allows source and dest to overlap.
void *memmove(void *dest, const void *source, size_t count);
void *memset(void *dest, int value, size_t count);
int memcmp(const void *left, const void *right, size_t count);
void *memchr(const void *text, int c, size_t count);
size_t strlen(const char *text);
char *strcpy(char *dest, const char *source);
// By the C standard, dest gets no NUL when source has count or more characters.
char *strncpy(char *dest, const char *source, size_t count);
char *strcat(char *dest, const char *source);
int strcmp(const char *left, const char *right);
int strncmp(const char *left, const char *right, size_t count);
char *strchr(const char *text, int c);
char *strrchr(const char *text, int c);
char *strstr(const char *text, const char *part);

#ifdef __cplusplus
}
#endif

#endif
