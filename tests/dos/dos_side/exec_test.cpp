// EXECTEST.EXE: runs LOGDISP.EXE twice through dos_run_program with an
// environment block and a command tail built the way the display notices
// are, then shows that the caller's state survived the child.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/platform.h"

static const char PROGRAM[] = "LOGDISP.EXE";

// The environment strings, an empty one, the word 1 and the program name,
// on a paragraph boundary.
static char *environment_block(char **allocation) {
    unsigned strings = dos_environment_size();
    unsigned size = strings + 1 + 2 + sizeof PROGRAM;
    *allocation = (char *)malloc(size + 15);
    char *block = (char *)(((unsigned long)*allocation + 15) & ~15ul);
    dos_environment_copy(block);
    block[strings] = 0;
    block[strings + 1] = 1;
    block[strings + 2] = 0;
    memcpy(block + strings + 3, PROGRAM, sizeof PROGRAM);
    return block;
}

static void run_with_tail(const char *words) {
    char tail[130];
    int length = sprintf(tail, "  %s\r", words);
    tail[0] = (char)(length - 2);
    char *allocation;
    char *block = environment_block(&allocation);
    dos_run_program(PROGRAM, block, tail);
    free(allocation);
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
