// The native entry: zedevu MODULE [ARGUMENT...], MODULE playing the part of
// the program's own file (the calling convention of binfmt_misc).
#include <stdio.h>

#include "control/control.h"

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: zedevu MODULE [ARGUMENT...]\n");
        return 1;
    }
    return zedevu_main(argc - 1, argv + 1);
}
