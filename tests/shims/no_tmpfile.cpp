// Preloaded into the extractor by tests: a file system without unnamed
// files, whose opens with O_TMPFILE fail as such a file system's do.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>

namespace {

using OpenAt = int (*)(int, const char *, int, ...);

int refuse_or_open(int directory, const char *path, int flags, mode_t mode) {
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    static OpenAt next_openat = (OpenAt)dlsym(RTLD_NEXT, "openat");
    return next_openat(directory, path, flags, mode);
}

mode_t mode_argument(int flags, va_list arguments) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(arguments, int) : 0;
}

}  // namespace

extern "C" int openat(int directory, const char *path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    return refuse_or_open(directory, path, flags, mode);
}

// The same call under its large-file name.
extern "C" int openat64(int directory, const char *path, int flags, ...) __attribute__((alias("openat")));
