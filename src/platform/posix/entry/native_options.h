// The native program's own options, asked for Linux-style in front of the
// module: --help and --version.
#ifndef ZEDEVU_NATIVE_OPTIONS_H
#define ZEDEVU_NATIVE_OPTIONS_H

// When argument is --help or --version, prints the English usage text or
// the version and answers the exit code (0); otherwise -1 and the argument
// is the module file.
int answer_native_option(const char *argument);

#endif
