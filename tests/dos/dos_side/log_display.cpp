// LOGDISP.EXE: a display program that reports what it was given: its
// command tail byte for byte, the two FCB names DOS parsed from it, the
// path behind its environment, whether the environment has PATH and the
// size of its strings.
#include <stdio.h>
#include <stdlib.h>

#include "platform/dos/runtime/internal.h"

static void print_fcb_name(uint16_t offset) {
    printf(" [");
    for (uint16_t i = 1; i <= 11; i++) printf("%c", far_byte(dos_psp_segment, (uint16_t)(offset + i)));
    printf("]");
}

int main(int argc, char **argv) {
    unsigned count = far_byte(dos_psp_segment, 0x80);
    printf("tail %u [", count);
    for (unsigned i = 0; i <= count; i++) {
        unsigned char c = far_byte(dos_psp_segment, (uint16_t)(0x81 + i));
        if (c < 0x20)
            printf("<%02X>", c);
        else
            printf("%c", c);
    }
    printf("]\nfcbs");
    print_fcb_name(0x5C);
    print_fcb_name(0x6C);
    printf("\nargv0 %s, %d words, PATH %s, environment %u\n", argv[0], argc - 1, getenv("PATH") ? "kept" : "lost",
           (unsigned)environment_end());
    return 0;
}
