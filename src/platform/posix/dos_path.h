// The DOS personality of the POSIX platform: DOS paths mapped onto a Linux
// file system.
#ifndef ZEDEVU_DOS_PATH_H
#define ZEDEVU_DOS_PATH_H

#include <stddef.h>

// Maps a DOS path to a host path: a drive prefix "X:" stands for the host
// directory named by the environment variable ZEDEVU_DRIVE_X, or for the
// host root "/" without it (so C:\TMP\ is /tmp/); '\' becomes '/'; each
// component of the path that exists is found without regard to case, and
// the rest keeps the spelling given. False when the result does not fit.
bool map_dos_path(const char *dos_path, char *host_path, size_t capacity);

#endif
