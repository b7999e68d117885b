// End-to-end harness: process runs with captured output, temporary
// directories and small file helpers.
#include "harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

// Runs a program as a child process, collects what it prints and how it ends, and supplies the
// scratch directories, file helpers and expected texts that tests compare with. The two
// program-specific runners only put together an argument list and hand it to run, which does the
// spawning, feeding, reading and waiting in one call. Setup failures are thrown as runtime_error,
// while a timeout is reported inside the result.
extern char **environ;

namespace e2e {

// mkdtemp replaces the X's in place, so it needs a writable buffer with its own terminating zero.
// An unset or empty TMPDIR falls back to /tmp.
TempDir::TempDir() {
    const char *base = getenv("TMPDIR");
    std::string pattern = std::string(base && base[0] ? base : "/tmp") + "/zedevu-test-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    if (!mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buffer.data();
}

// Uses the error_code overloads throughout, because a destructor must not throw. Each directory
// gets its owner permissions before the increment descends into it, so one without read permission
// can still be walked.
TempDir::~TempDir() {
    std::error_code ignored;
    // Read-only files and directories left by a test must go as well.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

static void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Returns once both output streams reach end of file and the child is reaped, or after the timeout
// kills it. A descendant that keeps an inherited output open therefore delays the return even when
// the child itself has exited.
RunResult run(const std::string &program, const std::vector<std::string> &arguments, const std::string &cwd,
              const RunOptions &options) {
    int in_pipe[2], out_pipe[2], err_pipe[2];
    // Close-on-exec: a child started by another thread at the same time must
    // not inherit these ends, or this run's output would stay open until
    // that child ends too.
    if (pipe2(in_pipe, O_CLOEXEC) || pipe2(out_pipe, O_CLOEXEC) || pipe2(err_pipe, O_CLOEXEC))
        throw std::runtime_error("pipe failed");
    // With so little room, a child that prints more than the pipe holds blocks until the loop
    // below reads, which keeps it from running far ahead.
    if (options.small_output_pipe) fcntl(out_pipe[1], F_SETPIPE_SZ, 4096);
    if (options.raw_terminal_input) {
        // A pseudo-terminal in raw mode takes the place of the input pipe.
        close(in_pipe[0]);
        close(in_pipe[1]);
        in_pipe[1] = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (in_pipe[1] < 0 || grantpt(in_pipe[1]) || unlockpt(in_pipe[1])) throw std::runtime_error("no pty");
        // The child gets the slave side and the parent keeps the master in in_pipe[1], so the
        // later code treats both kinds of input alike. Raw mode is set before the spawn, so input
        // is neither echoed nor held back until a line ends.
        in_pipe[0] = open(ptsname(in_pipe[1]), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios raw;
        tcgetattr(in_pipe[0], &raw);
        cfmakeraw(&raw);
        tcsetattr(in_pipe[0], TCSANOW, &raw);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates on 0, 1 and 2 do not carry close-on-exec, so they survive into the program.
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
        posix_spawn_file_actions_addclose(&actions, fd);
    // Changes the directory in the child only. It takes effect before the exec, so a relative
    // program path is looked up from cwd.
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

    std::vector<std::string> argument_texts{program};
    argument_texts.insert(argument_texts.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    // Pointers are taken only after the vector is complete, since growing it could move the
    // strings they point into. The same holds for the environment below.
    for (std::string &text : argument_texts) argv.push_back(text.data());
    argv.push_back(nullptr);

    std::vector<std::string> environment_texts;
    // Drops inherited time zone, locale and ZEDEVU_ settings so results don't depend on the
    // caller's environment. With only_given_env nothing is inherited, but TZ and LC_ALL are still
    // set.
    for (char **entry = environ; *entry && !options.only_given_env; entry++) {
        std::string text = *entry;
        if (text.rfind("TZ=", 0) == 0 || text.rfind("LC_", 0) == 0 || text.rfind("LANG=", 0) == 0 ||
            text.rfind("ZEDEVU_", 0) == 0)
            continue;
        environment_texts.push_back(text);
    }
    environment_texts.push_back("TZ=UTC");
    environment_texts.push_back("LC_ALL=C");
    environment_texts.insert(environment_texts.end(), options.env.begin(), options.env.end());
    std::vector<char *> envp;
    for (std::string &text : environment_texts) envp.push_back(text.data());
    envp.push_back(nullptr);

    // The terminating signals start at their default action, whatever the
    // test runner ignores.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t child;
    int spawn_error = posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its copies of the child's ends, or the outputs would never report
    // end of file.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (spawn_error) throw std::runtime_error("cannot start " + program + ": " + strerror(spawn_error));

    // A child may exit without reading its input; the write must then fail with an error instead
    // of killing the test process.
    signal(SIGPIPE, SIG_IGN);
    set_nonblocking(in_pipe[1]);
    size_t input_written = 0;
    // With no input to send, the child sees end of file at once. hold_input_open leaves it waiting
    // on a read instead.
    if (options.input.empty() && !options.hold_input_open) {
        close(in_pipe[1]);
        in_pipe[1] = -1;
    }
    RunResult result;
    bool interrupted = false;
    time_t deadline = time(nullptr) + options.timeout_seconds;
    int open_outputs = 2;
    while (open_outputs > 0) {
        pollfd fds[3] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}, {in_pipe[1], POLLOUT, 0}};
        // Once all input is written, the descriptor is left out of the poll: an idle writable pipe
        // would make every poll return immediately.
        bool input_pending = in_pipe[1] >= 0 && input_written < options.input.size();
        int count = input_pending ? 3 : 2;
        // The 200 ms limit lets the deadline be checked even while the child is silent.
        if (poll(fds, (nfds_t)count, 200) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; i++) {
            // A hangup may arrive without POLLIN, and only a read returning 0 closes the stream.
            // Closed streams are -1, which poll ignores.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[65536];
            ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                (i == 0 ? result.output : result.errors).append(buffer, (size_t)got);
            } else if (got == 0) {
                close(fds[i].fd);
                (i == 0 ? out_pipe[0] : err_pipe[0]) = -1;
                open_outputs--;
            }
        }
        if (count == 3 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t put = write(in_pipe[1], options.input.data() + input_written, options.input.size() - input_written);
            if (put > 0) input_written += (size_t)put;
            if (put < 0 || (input_written == options.input.size() && !options.hold_input_open)) {
                close(in_pipe[1]);
                in_pipe[1] = -1;
            }
        }
        // Happens at most once; a threshold of 0 fires on the first pass, before any output is
        // required. The callback finishes before the signal is sent, and signal 0 means callback
        // only.
        if (!interrupted && options.interrupt_after_bytes >= 0 &&
            result.output.size() >= (size_t)options.interrupt_after_bytes) {
            if (options.after_bytes) options.after_bytes();
            if (options.interrupt_signal) kill(child, options.interrupt_signal);
            interrupted = true;
        }
        if (time(nullptr) > deadline) {
            kill(child, SIGKILL);
            result.errors += "[harness: timed out]";
            break;
        }
    }
    for (int fd : {in_pipe[1], out_pipe[0], err_pipe[0]})
        if (fd >= 0) close(fd);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Only one of the two fields is set, so the other keeps its initial value.
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

RunResult run_zedevu(const std::string &module, const std::vector<std::string> &arguments, const std::string &cwd,
                     const RunOptions &options) {
    std::vector<std::string> all{module};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return run(ZEDEVU_BINARY, all, cwd, options);
}

RunResult run_zuv(const std::vector<std::string> &arguments, const std::string &cwd, const RunOptions &options) {
    return run(ZUV_BINARY, arguments, cwd, options);
}

void write_file(const std::string &path, const zuv::Bytes &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write((const char *)bytes.data(), (std::streamsize)bytes.size());
    if (!out) throw std::runtime_error("cannot write " + path);
}

void write_file(const std::string &path, const std::string &text) { write_file(path, bytes_of(text)); }

zuv::Bytes read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream content;
    // Inserting an empty file sets content's fail state, but the string stays empty, so the result
    // is simply no bytes.
    content << in.rdbuf();
    return bytes_of(content.str());
}

bool file_exists(const std::string &path) {
    struct stat info;
    // lstat does not follow links, so a dangling symlink counts as existing.
    return lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> list_directory(const std::string &path) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(path)) names.push_back(entry.path().filename());
    // Directory iteration has no defined order; sorting lets tests compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

zuv::Bytes bytes_of(const std::string &text) { return zuv::Bytes(text.begin(), text.end()); }

zuv::Member member_of(const std::string &name, const zuv::Bytes &data, uint32_t stamp) {
    zuv::Member m;
    m.name = name;
    m.data = data;
    m.date_time = stamp;
    return m;
}

zuv::Member member_of(const std::string &name, const std::string &text, uint32_t stamp) {
    return member_of(name, bytes_of(text), stamp);
}

std::string banner(const std::string &program_name) {
    return "ZEDEVU 2.50a.cz - samorozbalovaci ZUV archiv. Napoveda: \"" + program_name +
           " -?\".\n(c) autori projektu ZEDEVU, volne k pouziti i sireni.\n\n";
}

std::string opening(const std::string &program_name, const std::string &archive_path) {
    return banner(program_name) + "Zpracovavam archiv: " + archive_path + "\n";
}

std::string opening(const std::string &module) { return opening(module, module); }

// The comment is appended as given, so it must bring its own line end; an empty one leaves the
// text ending after the creation date line.
std::string intro(const std::string &module, const std::string &created, const std::string &comment) {
    return opening(module) + "Archiv vytvoren   : " + created + "\n" + comment;
}

}  // namespace e2e
