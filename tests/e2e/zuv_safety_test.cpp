// The packer's safety: an input that changes while it is packed, a FIFO or
// link swapped in for one, terminating signals, and an OUTPUT that is a
// FIFO, a device, a socket or standard output.
//
// Runs that must be caught half way print a line per member (--verbose)
// into a pipe that holds one page: once the test has read the first bytes,
// zuv waits on that pipe a few hundred members in, with its temporary
// open, until the test reads on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#include <utime.h>

#include <string>
#include <thread>
#include <vector>

#include "harness.h"

namespace {

const int SMALL_FILES = 800;
const size_t LAST_SIZE = 100000;

std::string small_name(int i) {
    char name[16];
    snprintf(name, sizeof name, "IN/F%03d.TXT", i);
    return name;
}

// IN holds many small files and, last in name order, a larger one.
void write_inputs(const e2e::TempDir &dir) {
    ASSERT_EQ(mkdir(dir.file("IN").c_str(), 0755), 0);
    for (int i = 0; i < SMALL_FILES; i++) e2e::write_file(dir.file(small_name(i)), "file " + std::to_string(i) + "\n");
    e2e::write_file(dir.file("IN/LAST.DAT"), std::string(LAST_SIZE, 'x'));
}

e2e::RunOptions caught_half_way(std::function<void()> action, int signal_number = 0) {
    e2e::RunOptions options;
    options.small_output_pipe = true;
    options.interrupt_after_bytes = 1;
    options.after_bytes = std::move(action);
    options.interrupt_signal = signal_number;
    return options;
}

// What is in the directory besides the inputs.
std::vector<std::string> left_beside(const e2e::TempDir &dir) {
    std::vector<std::string> names;
    for (const std::string &name : e2e::list_directory(dir.path()))
        if (name != "IN") names.push_back(name);
    return names;
}

void set_mtime(const std::string &path, time_t when) {
    struct utimbuf times {when, when};
    ASSERT_EQ(utime(path.c_str(), &times), 0) << path;
}

// A file that shrinks, grows or is rewritten between the walk and its
// reading is packed as read, with a warning naming it and status 1; the
// archive is written and sound. A FIFO or a link put in its place is
// refused without waiting on it, and nothing is left behind.
TEST(ZuvSafety, AnInputThatChangesIsNoticed) {
    const std::string last = "IN/LAST.DAT";
    const std::string changed = "zuv: warning: " + last + " changed as it was read; its member holds what was read\n";
    const std::string refused = "zuv: " + last + " is no longer a regular file\n";
    struct Case {
        const char *label;
        std::function<void(const e2e::TempDir &)> change;
        std::string errors;
        int exit_code;
        zuv::Bytes packed;  // the member's content; empty: no OUTPUT
    };
    const Case cases[] = {
        {"unchanged", [](const e2e::TempDir &) {}, "", 0, zuv::Bytes(LAST_SIZE, 'x')},
        {"shrunk", [&](const e2e::TempDir &d) { ASSERT_EQ(truncate(d.file(last).c_str(), 1000), 0); }, changed, 1,
         zuv::Bytes(1000, 'x')},
        {"grown",
         [&](const e2e::TempDir &d) { e2e::write_file(d.file(last), std::string(LAST_SIZE + 5, 'x')); }, changed, 1,
         zuv::Bytes(LAST_SIZE + 5, 'x')},
        {"rewritten with a new stamp",
         [&](const e2e::TempDir &d) {
             e2e::write_file(d.file(last), std::string(LAST_SIZE, 'y'));
             set_mtime(d.file(last), 1000000000);
         },
         changed, 1, zuv::Bytes(LAST_SIZE, 'y')},
        {"a FIFO",
         [&](const e2e::TempDir &d) {
             ASSERT_EQ(unlink(d.file(last).c_str()), 0);
             ASSERT_EQ(mkfifo(d.file(last).c_str(), 0644), 0);
         },
         refused, 1, {}},
        {"a link",
         [&](const e2e::TempDir &d) {
             ASSERT_EQ(unlink(d.file(last).c_str()), 0);
             ASSERT_EQ(symlink("F000.TXT", d.file(last).c_str()), 0);
         },
         refused, 1, {}},
    };
    for (const Case &c : cases) {
        e2e::TempDir dir;
        write_inputs(dir);
        set_mtime(dir.file(last), 900000000);
        e2e::RunResult result = e2e::run_zuv({"--verbose", "--jobs", "1", "OUT.EXE", "IN"}, dir.path(),
                                             caught_half_way([&] { c.change(dir); }));
        EXPECT_EQ(result.errors, c.errors) << c.label;
        EXPECT_EQ(result.exit_code, c.exit_code) << c.label;
        if (c.packed.empty()) {
            EXPECT_EQ(left_beside(dir), std::vector<std::string>{}) << c.label;
            continue;
        }
        EXPECT_EQ(left_beside(dir), std::vector<std::string>{"OUT.EXE"}) << c.label;
        EXPECT_NE(result.output.find("IN\\LAST.DAT: " + std::to_string(c.packed.size()) + " -> "), std::string::npos)
            << c.label;
        ASSERT_EQ(mkdir(dir.file("x").c_str(), 0755), 0);
        e2e::RunResult extracted = e2e::run_zedevu("../OUT.EXE", {"-y", "-i"}, dir.file("x"));
        EXPECT_EQ(extracted.exit_code, 0) << c.label << extracted.output;
        EXPECT_EQ(e2e::read_file(dir.file("x/IN/LAST.DAT")), c.packed) << c.label;
    }
}

// A terminating signal removes the temporary; OUTPUT stays as it was and
// zuv ends by the signal itself.
TEST(ZuvSafety, ASignalRemovesTheTemporary) {
    struct rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);  // SIGQUIT would leave a core file
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        e2e::TempDir dir;
        write_inputs(dir);
        e2e::write_file(dir.file("OUT.EXE"), std::string("old"));
        bool temporary_seen = false;
        e2e::RunResult result =
            e2e::run_zuv({"--verbose", "--jobs", "4", "OUT.EXE", "IN"}, dir.path(), caught_half_way([&] {
                             temporary_seen = left_beside(dir).size() == 2;
                         }, signal_number));
        EXPECT_TRUE(temporary_seen) << signal_number;
        EXPECT_EQ(result.signal, signal_number);
        EXPECT_EQ(result.errors, "") << signal_number;
        EXPECT_EQ(left_beside(dir), std::vector<std::string>{"OUT.EXE"}) << signal_number;
        EXPECT_EQ(e2e::read_file(dir.file("OUT.EXE")), e2e::bytes_of("old")) << signal_number;
    }
}

// The temporary of a stream lives in TMPDIR: a signal removes it as well,
// here while zuv waits for a reader of the FIFO it is to write into.
TEST(ZuvSafety, ASignalRemovesTheTemporaryOfAStream) {
    e2e::TempDir dir;
    write_inputs(dir);
    ASSERT_EQ(mkdir(dir.file("tmp").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(dir.file("PIPE").c_str(), 0644), 0);
    bool temporary_seen = false;
    e2e::RunOptions options = caught_half_way([&] { temporary_seen = e2e::list_directory(dir.file("tmp")).size() == 1; },
                                              SIGTERM);
    options.env = {"TMPDIR=" + dir.file("tmp")};
    e2e::RunResult result = e2e::run_zuv({"--verbose", "PIPE", "IN"}, dir.path(), options);
    EXPECT_TRUE(temporary_seen);
    EXPECT_EQ(result.signal, SIGTERM);
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(e2e::list_directory(dir.file("tmp")), std::vector<std::string>{});
    struct stat info;
    ASSERT_EQ(lstat(dir.file("PIPE").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// The archive zuv writes into a plain file, for the same inputs.
zuv::Bytes reference_archive(const e2e::TempDir &dir) {
    e2e::RunOptions options;
    options.env = {"SOURCE_DATE_EPOCH=900000000"};
    e2e::RunResult result = e2e::run_zuv({"--archive-name", "A.EXE", "REF.EXE", "IN/F000.TXT"}, dir.path(), options);
    EXPECT_EQ(result.exit_code, 0) << result.errors;
    zuv::Bytes bytes = e2e::read_file(dir.file("REF.EXE"));
    unlink(dir.file("REF.EXE").c_str());
    return bytes;
}

e2e::RunResult pack_into(const e2e::TempDir &dir, const std::string &output, const std::vector<std::string> &more = {},
                         bool end_options = true) {
    std::vector<std::string> arguments = more;
    for (const char *argument : {"--archive-name", "A.EXE"}) arguments.push_back(argument);
    if (end_options) arguments.push_back("--");
    arguments.push_back(output);
    arguments.push_back("IN/F000.TXT");
    e2e::RunOptions options;
    options.env = {"SOURCE_DATE_EPOCH=900000000", "TMPDIR=" + dir.file("tmp")};
    return e2e::run_zuv(arguments, dir.path(), options);
}

void write_one_input(const e2e::TempDir &dir) {
    ASSERT_EQ(mkdir(dir.file("IN").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("tmp").c_str(), 0755), 0);
    e2e::write_file(dir.file("IN/F000.TXT"), std::string("file 0\n"));
}

// "-" writes the archive to standard output, the very bytes a file would
// get, with the member lines on standard error; the temporary is gone.
// "-" is standard output alone and after "--" alike.
TEST(ZuvSafety, StandardOutputGetsTheArchive) {
    e2e::TempDir dir;
    write_one_input(dir);
    zuv::Bytes reference = reference_archive(dir);
    e2e::RunResult plain = pack_into(dir, "-", {"--verbose"}, false);
    EXPECT_EQ(plain.exit_code, 0) << plain.errors;
    EXPECT_EQ(e2e::bytes_of(plain.output), reference);
    e2e::RunResult result = pack_into(dir, "-", {"--verbose"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(e2e::bytes_of(result.output), reference);
    EXPECT_EQ(result.errors.substr(0, 30), "IN\\F000.TXT: 7 -> 7 bytes (100");
    EXPECT_EQ(e2e::list_directory(dir.file("tmp")), std::vector<std::string>{});
    // What came through the pipe extracts to the file packed.
    e2e::write_file(dir.file("PIPED.EXE"), e2e::bytes_of(result.output));
    ASSERT_EQ(mkdir(dir.file("x").c_str(), 0755), 0);
    e2e::RunResult extracted = e2e::run_zedevu("../PIPED.EXE", {"-y", "-i"}, dir.file("x"));
    EXPECT_EQ(extracted.output, e2e::opening("PIPED.EXE", "../PIPED.EXE") +
                                    "Archiv vytvoren   : 1998-07-09 16:00:00\n"
                                    "Rozbaluji IN\\F000.TXT, OK   \n"
                                    "    1 soubor(u)\n");
    EXPECT_EQ(extracted.exit_code, 0);
    EXPECT_EQ(e2e::read_file(dir.file("x/IN/F000.TXT")), e2e::bytes_of("file 0\n"));
}

// A FIFO given as OUTPUT gets the archive as a stream and stays a FIFO.
TEST(ZuvSafety, AFifoOutputIsWrittenIntoNotReplaced) {
    e2e::TempDir dir;
    write_one_input(dir);
    zuv::Bytes reference = reference_archive(dir);
    ASSERT_EQ(mkfifo(dir.file("PIPE").c_str(), 0644), 0);
    zuv::Bytes received;
    std::thread reader([&] {
        int fd = open(dir.file("PIPE").c_str(), O_RDONLY);
        char buffer[4096];
        for (ssize_t n; fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0;) received.insert(received.end(), buffer, buffer + n);
        close(fd);
    });
    e2e::RunResult result = pack_into(dir, "PIPE");
    reader.join();
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(received, reference);
    struct stat info;
    ASSERT_EQ(lstat(dir.file("PIPE").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(e2e::list_directory(dir.path()), (std::vector<std::string>{"IN", "PIPE", "tmp"}));
    EXPECT_EQ(e2e::list_directory(dir.file("tmp")), std::vector<std::string>{});
}

// A device node given as OUTPUT is written into and stays a device.
TEST(ZuvSafety, ADeviceOutputIsWrittenIntoNotReplaced) {
    if (geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
    e2e::TempDir dir;
    write_one_input(dir);
    ASSERT_EQ(mknod(dir.file("NULL").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);  // as /dev/null
    e2e::RunResult result = pack_into(dir, "NULL");
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.exit_code, 0);
    struct stat info;
    ASSERT_EQ(lstat(dir.file("NULL").c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    EXPECT_EQ(info.st_rdev, makedev(1, 3));
    EXPECT_EQ(e2e::list_directory(dir.path()), (std::vector<std::string>{"IN", "NULL", "tmp"}));
    EXPECT_EQ(e2e::list_directory(dir.file("tmp")), std::vector<std::string>{});
}

// Where a stream cannot go, zuv says so before it packs anything: a
// socket or a directory.
TEST(ZuvSafety, OutputsThatCannotTakeAnArchiveAreRefused) {
    e2e::TempDir dir;
    write_one_input(dir);
    int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string socket_path = dir.file("SOCK");
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    strcpy(address.sun_path, socket_path.c_str());
    ASSERT_EQ(bind(listener, (sockaddr *)&address, sizeof address), 0);
    ASSERT_EQ(mkdir(dir.file("DIR").c_str(), 0755), 0);
    struct Case {
        std::string output;
        std::string errors;
    };
    const Case cases[] = {
        {"SOCK", "zuv: SOCK is a socket; an archive cannot be written into it\n"},
        {"DIR", "zuv: DIR is a directory; an archive cannot be written into it\n"},
    };
    for (const Case &c : cases) {
        e2e::RunResult result = pack_into(dir, c.output);
        EXPECT_EQ(result.errors, c.errors);
        EXPECT_EQ(result.exit_code, 1) << c.output;
    }
    close(listener);
    EXPECT_EQ(e2e::list_directory(dir.path()), (std::vector<std::string>{"DIR", "IN", "SOCK", "tmp"}));
    EXPECT_EQ(e2e::list_directory(dir.file("DIR")), std::vector<std::string>{});
    EXPECT_EQ(e2e::list_directory(dir.file("tmp")), std::vector<std::string>{});
}

}  // namespace
