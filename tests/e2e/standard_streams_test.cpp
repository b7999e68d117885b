// The native extractor's process edges: signals that end a run like
// Ctrl-Break, standard output that cannot be written, and standard
// descriptors that are closed at the start.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include "extract_fixture.h"

namespace {

using namespace extract_test;

// The display program as a clock: after the first block of BIG.BIN it prints
// a mark and waits for the harness to send the signal.
const char CLOCK_SCRIPT[] =
    "#!/bin/sh\n"
    "if [ \"$2\" = BIG.BIN ] && [ \"$4\" = 26624 ]; then echo MARK; sleep 3; fi\n";

// A hang-up, a request to terminate and the quit key end a run as Ctrl-Break
// does: BREAK!, exit code 1, and the member being written is gone.
TEST(StandardStreams, TerminatingSignalsEndTheRunLikeABreak) {
    for (int signal_number : {SIGTERM, SIGHUP, SIGQUIT}) {
        Sfx sfx;
        sfx.write({text_member("A.TXT", "a"), member("BIG.BIN", sample_data(100000))});
        e2e::write_file(sfx.file("ZUV$DISP.EXE"), CLOCK_SCRIPT);
        chmod(sfx.file("ZUV$DISP.EXE").c_str(), 0755);
        std::string before = sfx.intro() + "Rozbaluji A.TXT, OK   \nRozbaluji BIG.BIN, MARK\n";
        e2e::RunOptions options;
        options.interrupt_after_bytes = (int)before.size();
        options.interrupt_signal = signal_number;
        e2e::RunResult result = sfx.run({"-y", "-d"}, options);
        EXPECT_EQ(result.output, before + "\nBREAK!\n") << signal_number;
        EXPECT_EQ(result.exit_code, 1) << signal_number;
        EXPECT_EQ(e2e::list_directory(sfx.dir.path()), (std::vector<std::string>{"A.TXT", "SETUP.EXE", "ZUV$DISP.EXE"}))
            << signal_number;
    }
}

// Output into a pipe that closes early, or onto a full disk, is a failed
// run: exit code 1 through the same clean-up, so a member being written
// when the pipe closed is not left behind, and a listing or the help lost
// on a full disk is no success.
TEST(StandardStreams, OutputThatCannotBeWrittenFailsTheRun) {
    // 32 MiB print a progress field for each of 1260 blocks, three times a
    // pipe's share of the output buffer: the output is written while BIG.BIN is.
    struct Case {
        const char *what, *command;
        std::vector<std::string> arguments;
        size_t size;
    } cases[] = {
        {"closed pipe", "{ \"$0\" \"$@\"; echo $? > RC; } | head -c 10 > /dev/null", {"-y"}, 32u << 20},
        {"full disk", "\"$0\" \"$@\" > /dev/full; echo $? > RC", {"-l"}, 10},
        {"full disk, help", "\"$0\" \"$@\" > /dev/full; echo $? > RC", {"-?"}, 10},
    };
    for (const Case &c : cases) {
        Sfx sfx;
        sfx.write({member("BIG.BIN", Bytes(c.size, 'b'))});
        std::vector<std::string> arguments = {"-c", c.command, ZEDEVU_BINARY, sfx.module};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        e2e::RunResult shell = e2e::run("/bin/sh", arguments, sfx.dir.path());
        EXPECT_EQ(shell.exit_code, 0) << c.what;
        EXPECT_EQ(sfx.content("RC"), "1\n") << c.what;
        EXPECT_EQ(e2e::list_directory(sfx.dir.path()), (std::vector<std::string>{"RC", "SETUP.EXE"})) << c.what;
    }
}

// Closed standard descriptors are opened on /dev/null first: the questions
// then find the end of input, as from an empty file, and are never answered
// from the bytes of the module that would have become descriptor 0.
TEST(StandardStreams, ClosedStandardInputReadsAsEmpty) {
    Sfx sfx;
    // Answers of Yes all through the member, past the archive stream's first
    // buffer: what a descriptor 0 shared with the module file would read.
    std::string answers;
    for (int i = 0; i < 10000; i++) answers += "a\n";
    sfx.write({text_member("A.TXT", answers)});
    Bytes module = e2e::read_file(sfx.file(sfx.module));
    e2e::RunResult from_empty = sfx.run({});
    e2e::RunResult closed =
        e2e::run("/bin/sh", {"-c", "exec \"$0\" \"$@\" <&- 2>&-", ZEDEVU_BINARY, sfx.module}, sfx.dir.path());
    EXPECT_EQ(closed.output, from_empty.output);
    EXPECT_EQ(closed.exit_code, from_empty.exit_code);
    EXPECT_EQ(e2e::read_file(sfx.file(sfx.module)), module);
    EXPECT_EQ(e2e::list_directory(sfx.dir.path()), std::vector<std::string>{"SETUP.EXE"});
}

}  // namespace
