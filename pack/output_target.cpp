// The packer's outputs: temporaries, their rename or stream into place, and
// their removal on a terminating signal.
#include "output_target.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>

namespace zuv {
namespace {

const int TERMINATING_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE};

// The temporary a signal removes. The handler may run on any thread at any
// time, so it reads one pointer, set once the name is complete.
std::atomic<const char *> registered_temporary{nullptr};
std::atomic<void (*)()> registered_cleanup{nullptr};

void remove_temporary_and_end(int signal_number) {
    const char *name = registered_temporary.load();
    if (name) unlink(name);
    void (*cleanup)() = registered_cleanup.load();
    if (cleanup) cleanup();
    // The handler was reset to the default action on entry: once this
    // returns, the signal ends the process as it would have.
    raise(signal_number);
}

// The terminating signals held back, so that a temporary never exists
// without being registered.
struct SignalsHeld {
    sigset_t before;
    SignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (int sig : TERMINATING_SIGNALS) sigaddset(&held, sig);
        pthread_sigmask(SIG_BLOCK, &held, &before);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &before, nullptr); }
};

[[noreturn]] void fail(const std::string &what, const std::string &path, int error) {
    throw std::runtime_error("cannot " + what + " " + path + ": " + strerror(error ? error : EIO));
}

bool write_all(int fd, const uint8_t *data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        data += n;
        size -= (size_t)n;
    }
    return true;
}

// What path is, where it exists and cannot simply be replaced; throws where
// no archive can go into it.
bool is_stream(const std::string &path) {
    if (path == "-") return true;
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return false;
    if (S_ISDIR(info.st_mode)) throw std::runtime_error(path + " is a directory; an archive cannot be written into it");
    if (S_ISSOCK(info.st_mode)) throw std::runtime_error(path + " is a socket; an archive cannot be written into it");
    return true;
}

std::string temporary_pattern(const OutputTarget &target) {
    if (!target.stream) return target.path + ".zuv-XXXXXX";
    const char *directory = getenv("TMPDIR");
    return std::string(directory && directory[0] ? directory : "/tmp") + "/zuv-XXXXXX";
}

// Outputs are put in place or discarded once the packing threads are gone,
// so no handler is left that could be reading the name being freed.
void unregister(OutputTarget &target) {
    free(const_cast<char *>(registered_temporary.exchange(nullptr)));
    target.temporary.clear();
}

// The finished temporary's bytes, from its start, into the stream.
void stream_into(OutputTarget &target) {
    int out = 1;
    if (target.path != "-") {
        out = open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (out < 0) fail("write", target.path, errno);
        struct stat info;
        // Swapped for a regular file meanwhile: writing into it would
        // leave the old bytes behind the archive's.
        if (fstat(out, &info) != 0 || S_ISREG(info.st_mode)) {
            close(out);
            throw std::runtime_error(target.path + " became a regular file while zuv ran; not written");
        }
    }
    std::vector<uint8_t> piece(1u << 20);
    bool ok = lseek(target.fd, 0, SEEK_SET) == 0;
    for (ssize_t n; ok && (n = read(target.fd, piece.data(), piece.size())) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0 && write_all(out, piece.data(), (size_t)n);
    }
    int error = errno;
    if (out != 1 && close(out) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) fail("write", target.path, error);
}

}  // namespace

void remove_temporary_on_signals() {
    for (int sig : TERMINATING_SIGNALS) {
        struct sigaction action, before;
        if (sigaction(sig, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
        memset(&action, 0, sizeof action);
        action.sa_handler = remove_temporary_and_end;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        sigaction(sig, &action, nullptr);
    }
}

void also_on_terminating_signals(void (*cleanup)()) { registered_cleanup.store(cleanup); }

OutputTarget open_output(const std::string &path) {
    OutputTarget target;
    target.path = path;
    target.stream = is_stream(path);
    std::string pattern = temporary_pattern(target);
    char *name = strdup(pattern.c_str());
    if (!name) fail("create", path, ENOMEM);
    SignalsHeld held;
    target.fd = mkostemp(name, O_CLOEXEC);
    if (target.fd < 0) {
        int error = errno;
        free(name);
        fail("create", target.stream ? pattern : path, error);
    }
    target.temporary = name;
    registered_temporary.store(name);
    if (!target.stream) {
        // A new file gets the permissions the umask leaves, as any other.
        mode_t mask = umask(0);
        umask(mask);
        fchmod(target.fd, 0666 & ~mask);
    }
    return target;
}

void commit_output(OutputTarget &target) {
    try {
        if (target.stream) stream_into(target);
        int closed = close(target.fd);
        target.fd = -1;
        if (closed != 0 && !target.stream) fail("write", target.path, errno);
        if (target.stream) unlink(target.temporary.c_str());
        else if (rename(target.temporary.c_str(), target.path.c_str()) != 0) fail("write", target.path, errno);
        unregister(target);
    } catch (...) {
        discard_output(target);
        throw;
    }
}

void discard_output(OutputTarget &target) {
    if (target.fd >= 0) close(target.fd);
    target.fd = -1;
    if (!target.temporary.empty()) unlink(target.temporary.c_str());
    unregister(target);
}

void write_whole_file(const std::string &path, const std::vector<uint8_t> &bytes) {
    OutputTarget target = open_output(path);
    if (!write_all(target.fd, bytes.data(), bytes.size())) {
        int error = errno;
        discard_output(target);
        fail("write", path, error);
    }
    commit_output(target);
}

}  // namespace zuv
