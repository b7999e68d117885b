// The DOS entry: the start-up code has made argv[0] the program's own path
// (DOS 3 and later) and the rest the words of the command tail.
#include "control/control.h"

int main(int argc, char **argv) { return zedevu_main(argc, argv); }
