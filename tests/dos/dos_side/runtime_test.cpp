// RTTEST.EXE: exercises the DOS runtime under DOSBox and prints what it
// sees; runtime_test.cpp on the host compares the text.
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Covers widths, left alignment, zero fill and long values. The smallest int is written as
// -2147483647 - 1 because 2147483648 does not fit an int, and 4000000000 lies above the int range,
// so a signed conversion would print it as negative.
static void check_formats(void) {
    char text[80];
    printf("[%5d][%-5d][%05d][%d][%u]\n", 42, 42, -42, -2147483647 - 1, 4000000000u);
    printf("[%ld][%lX][%08lX][%x][%c][%3c][%%]\n", -7L, 0xBEEFL, 0x12ABL, 255, 'z', 'q');
    printf("[%s][%8s][%-8s][%02u:%02u]\n", "abc", "abc", "abc", 7u, 5u);
    int count = sprintf(text, "%04u-%02u-%02u", 2024u, 5u, 17u);
    printf("sprintf %d [%s]\n", count, text);
}

static void check_streams(void) {
    FILE *text = fopen("T.TXT", "w");
    fputs("a\nb\n", text);
    fclose(text);
    // Reopened in binary mode so that the bytes show as they lie on disk, without any line end
    // translation on reading.
    FILE *binary = fopen("T.TXT", "rb");
    char bytes[16];
    size_t got = fread(bytes, 1, sizeof bytes, binary);
    printf("text file %u bytes:", (unsigned)got);
    for (size_t i = 0; i < got; i++) printf(" %02X", (unsigned char)bytes[i]);
    printf("\n");
    fclose(binary);

    FILE *update = fopen("U.BIN", "wb");
    static char big[700];
    for (int i = 0; i < 700; i++) big[i] = (char)i;
    fwrite(big, 1, 700, update);
    fclose(update);
    update = fopen("U.BIN", "r+b");
    static char buffer[8192];
    setvbuf(update, buffer, _IOFBF, sizeof buffer);
    // The byte at 600 is 600 - 512 = 88. Reading it leaves the position at 601, the seek by -2
    // gives 599, and the X put there moves it to 600, which ftell must report although the byte
    // may still be in the buffer. C also requires a seek between a read and a write on an update
    // stream.
    fseek(update, 600, SEEK_SET);
    int at600 = getc(update);
    fseek(update, -2, SEEK_CUR);
    putc('X', update);
    long after_put = ftell(update);
    fseek(update, 0, SEEK_END);
    long end = ftell(update);
    rewind(update);
    int first = getc(update);
    fseek(update, 599, SEEK_SET);
    int changed = getc(update);
    int past = (fseek(update, 0, SEEK_END), getc(update));
    // Taken before clearerr, so that the line printed shows the end-of-file flag both set and
    // cleared.
    int was_eof = feof(update);
    clearerr(update);
    printf("r+b: %d %ld %ld %d %c %d %d %d\n", at600, after_put, end, first, changed, past, was_eof, feof(update));
    fclose(update);
    printf("missing: %d\n", fopen("NOSUCH.BIN", "rb") == 0);
}

static void check_heap(void) {
    char *a = (char *)malloc(100), *b = (char *)malloc(200);
    free(a);
    char *c = (char *)malloc(50);
    printf("heap reuse %d, distinct %d\n", c == a, b != a);
    free(b);
    free(c);
    // 300 bytes fit at the place of a only if the freed blocks of a and b have been merged into
    // one.
    char *d = (char *)malloc(300);
    printf("heap joined %d, huge %d\n", d == a, malloc(60000) == 0);
    free(d);
}

// memcpy at each remainder of four and odd places, its bytes and the guard
// bytes around them, and memmove forward over its own source, which goes
// through memcpy.
static void check_copies(void) {
    static uint8_t source[1100], dest[1100];
    static const uint16_t lengths[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1000};
    unsigned wrong = 0, tried = 0;
    for (uint16_t length : lengths) {
        for (unsigned at = 0; at < 4; at++, tried++) {
            // Refilled every round, since the memmove below shifts the pattern within source.
            for (unsigned i = 0; i < sizeof source; i++) source[i] = (uint8_t)(i * 13 + 5), dest[i] = 0xEE;
            // As at goes from 0 to 3, the target offset rises from 1 to 4 while the source offset
            // falls from 3 to 0, so the two are aligned differently.
            memcpy(dest + at + 1, source + 3 - at, length);
            bool good = dest[at] == 0xEE && dest[at + 1 + length] == 0xEE;
            for (unsigned i = 0; i < length; i++) good = good && dest[at + 1 + i] == source[3 - at + i];
            memmove(source + 4 - at, source + 4, length);  // at 0, onto itself
            for (unsigned i = 0; i < length; i++) good = good && source[4 - at + i] == (uint8_t)((4 + i) * 13 + 5);
            wrong += !good;
        }
    }
    printf("copies wrong %u of %u\n", wrong, tried);
}

static void check_null_device(void) {
    fflush(stdout);
    freopen("NUL", "w", stdout);
    printf("this goes nowhere\n");
    // From here on standard output is the console, so what main prints later no longer reaches a
    // file given by redirection.
    freopen("CON", "w", stdout);
}

static int interrupts;
static void on_interrupt(int) { interrupts++; }

// Exit handlers run in reverse order of registration, so this one, registered last, prints first,
// right behind "end".
static void at_exit_second(void) { printf("atexit second\n"); }
static void at_exit_first(void) { printf("atexit first\n"); }

int main(int argc, char **argv) {
    printf("argc %d:", argc);
    for (int i = 1; i < argc; i++) printf(" <%s>", argv[i]);
    printf("\nargv0 %s\n", argv[0]);
    const char *value = getenv("RTVALUE");
    printf("env %s\n", value ? value : "(none)");
    check_formats();
    check_streams();
    check_heap();
    check_copies();
    signal(SIGINT, on_interrupt);
    asm volatile("int $0x23");  // what DOS does on Ctrl-Break
    printf("break recorded, not yet delivered: %d\n", interrupts);
    // Needs the T.TXT that check_streams left behind.
    fclose(fopen("T.TXT", "rb"));  // a library call delivers it
    printf("break delivered: %d\n", interrupts);
    char line[40];
    int n = 0;
    for (int c; (c = getc(stdin)) != EOF && c != '\n';) line[n++] = (char)c;
    line[n] = 0;
    printf("stdin [%s]\n", line);
    if (argc > 1 && strcmp(argv[1], "null") == 0) check_null_device();
    atexit(at_exit_first);
    atexit(at_exit_second);
    printf("end");
    return 7;
}
