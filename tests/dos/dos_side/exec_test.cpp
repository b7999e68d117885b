// EXECTEST.EXE: runs LOGDISP.EXE twice through dos_run_program with a
// command tail built the way the display notices are, then shows that the
// caller's state survived the child.
#include <stdio.h>
#include <stdlib.h>

#include "platform/platform.h"

static const char PROGRAM[] = "LOGDISP.EXE";

static void run_with_tail(const char *words) {
    char tail[130];
    int length = sprintf(tail, "  %s\r", words);
    tail[0] = (char)(length - 2);
    dos_run_program(PROGRAM, tail);
}

int main(int, char **) {
    static char kept[] = "still here";
    printf("before\n");
    run_with_tail("A.EXE X.TXT 100 50 20 E");
    printf("between: %s\n", kept);
    run_with_tail("C:\\DIR\\SETUP.EXE + 0 0 0 +");
    char *probe = (char *)malloc(64);
    printf("after: %s, heap %d\n", kept, probe != 0);
    return 2;
}
