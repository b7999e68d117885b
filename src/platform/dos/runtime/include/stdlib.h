// The DOS runtime's heap, process exit and number conversion.
#ifndef ZEDEVU_DOS_STDLIB_H
#define ZEDEVU_DOS_STDLIB_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define EXIT_SUCCESS 0
#define EXIT_FAILURE 1

void *malloc(size_t size);
void free(void *block);

[[noreturn]] void exit(int code);
[[noreturn]] void _Exit(int code);
[[noreturn]] void abort(void);
// Takes up to eight handlers; after that it returns -1 and registers nothing.
int atexit(void (*handler)(void));

long strtol(const char *text, char **end, int base);
unsigned long strtoul(const char *text, char **end, int base);
int atoi(const char *text);
char *getenv(const char *name);

#ifdef __cplusplus
}
#endif

#endif
