// ZUV$DISP.EXE, the sample display program: draws each notice of the
// extractor as a one-line progress bar (member name, percent done).
//
// The extractor starts it once per progress event with the notice's words
// as its arguments:
//   ARCHIVE MEMBER TOTAL DONE LEFT MODE
// MODE is '+' before the archive is opened, 'E' or 'T' while a member is
// decoded, '-' after the last member. The same source builds the DOS
// program and its native counterpart for zedevu.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { BAR_WIDTH = 30, NAME_WIDTH = 24 };

// done / total in percent without overflowing 32 bits.
static int percent_of(long done, long total) {
    if (total <= 0 || done <= 0) return total <= 0 && done > 0 ? 100 : 0;
    if (done > total) done = total;
    while (total > 20000000L) {
        total /= 2;
        done /= 2;
    }
    return (int)(done * 100 / (total ? total : 1));
}

static void draw_bar(const char *name, int percent) {
    char bar[BAR_WIDTH + 1];
    int filled = percent * BAR_WIDTH / 100;
    for (int i = 0; i < BAR_WIDTH; i++) bar[i] = i < filled ? '#' : '.';
    bar[BAR_WIDTH] = 0;
    const char *shown = name;
    size_t length = strlen(name);
    if (length > NAME_WIDTH) shown = name + length - NAME_WIDTH;
    printf("\r%-24s [%s] %3d%%", shown, bar, percent);
}

int main(int argc, char **argv) {
    if (argc < 7) {
        printf("ZUV$DISP: ARCHIVE MEMBER TOTAL DONE LEFT MODE\n");
        return 1;
    }
    char mode = argv[6][0];
    if (mode == '+') {
        printf("%s\n", argv[1]);
    } else if (mode == '-') {
        printf("\r%-24s %32s\n", "", "");
    } else {
        draw_bar(argv[2], percent_of(strtol(argv[4], 0, 10), strtol(argv[3], 0, 10)));
    }
    fflush(stdout);
    return 0;
}
