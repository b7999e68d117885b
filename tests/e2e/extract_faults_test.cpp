// Faults while extracting: CRC mismatches, a full disk, Ctrl-Break in the
// middle of a member, and member data cut short.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "extract_fixture.h"

namespace {

using namespace extract_test;

const std::string ONE_BLOCK = progress({0, 100, 100});

// A CRC mismatch is counted, the file stays, the message leaves the line
// open, and the run ends with the error count and exit code 1.
TEST(ExtractFaults, ACrcMismatchIsCountedAndTheFileKept) {
    Sfx sfx;
    zuv::Member bad = text_member("A.TXT", "abc");
    bad.file_crc = 0x12345678;
    sfx.write({bad, text_member("B.TXT", "b")});
    e2e::RunResult result = sfx.run({"-y"});
    EXPECT_EQ(result.output, sfx.intro() + "Rozbaluji A.TXT, " + ONE_BLOCK + "Chyba v kontrolnim souctu (CRC)!\n" +
                                 "Rozbaluji B.TXT, " + ONE_BLOCK + "OK   \n" + files_line(2) + errors_line(1));
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(sfx.content("A.TXT"), "abc");
    EXPECT_EQ(mtime_of(sfx.file("A.TXT")), stamp_seconds(MEMBER_STAMP));
}

// A write that fails (a file size limit of 32768 bytes, with SIGXFSZ
// ignored so that the write itself fails) ends the run with the disk
// message and leaves no part of the member behind; the members before it
// stay. Stored and compressed members alike.
TEST(ExtractFaults, AFailedWriteLeavesNoPartialFile) {
    for (uint8_t method : {0, 1}) {
        Sfx sfx;
        sfx.write({text_member("A.TXT", "a"), member("BIG.BIN", sample_data(300000), method)});
        e2e::RunResult result =
            e2e::run("/bin/sh", {"-c", "trap '' XFSZ; exec prlimit --fsize=32768 \"$@\"", "sh", ZEDEVU_BINARY, "SETUP.EXE", "-y"},
                     sfx.dir.path());
        // The first window (26624 bytes) fits under the limit, the second does not.
        // Stored blocks report progress after their write, windows before it.
        std::string big = method == 0 ? progress({0, 8}) : progress({0, 8, 17});
        EXPECT_EQ(result.output, sfx.intro() + "Rozbaluji A.TXT, " + ONE_BLOCK + "OK   \n" + "Rozbaluji BIG.BIN, " + big +
                                     "\nNedokazu zapsat data do souboru!  Neni jiz zaplnen disk?\n")
            << (int)method;
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_EQ(e2e::list_directory(sfx.dir.path()), (std::vector<std::string>{"A.TXT", "SETUP.EXE"}));
    }
}

// The display program used here as a clock: at the notice after the first
// block of BIG.BIN it records the size of the half-written file, prints a
// mark and waits; the harness sends SIGINT when it sees the mark. The
// member is written to an unnamed file until it is complete: the size is
// read through the extractor's descriptor of it.
const char BREAK_SCRIPT[] =
    "#!/bin/sh\n"
    "if [ \"$2\" = BIG.BIN ] && [ \"$4\" = 26624 ]; then\n"
    "  for f in /proc/$PPID/fd/*; do\n"
    "    case \"$(readlink $f)\" in *'(deleted)') stat -L -c %s $f > SIZE.LOG;; esac\n"
    "  done\n"
    "  echo MARK\n"
    "  sleep 3\n"
    "fi\n";

// Ctrl-Break while a member is being written: BREAK!, exit code 1, and
// the half-written file is deleted; finished members stay.
TEST(ExtractFaults, ABreakDuringAMemberLeavesNoPartialFile) {
    Sfx sfx;
    sfx.write({text_member("A.TXT", "a"), member("BIG.BIN", sample_data(100000))});
    e2e::write_file(sfx.file("ZUV$DISP.EXE"), BREAK_SCRIPT);
    chmod(sfx.file("ZUV$DISP.EXE").c_str(), 0755);
    std::string before = sfx.intro() + "Rozbaluji A.TXT, OK   \nRozbaluji BIG.BIN, MARK\n";
    e2e::RunOptions options;
    options.interrupt_after_bytes = (int)before.size();
    e2e::RunResult result = sfx.run({"-y", "-d"}, options);
    EXPECT_EQ(result.output, before + "\nBREAK!\n");
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_GT(std::stoi(sfx.content("SIZE.LOG")), 0);  // there was a partial file
    EXPECT_EQ(e2e::list_directory(sfx.dir.path()), (std::vector<std::string>{"A.TXT", "SETUP.EXE", "SIZE.LOG", "ZUV$DISP.EXE"}));
}

// Member data cut short by the end of the file: the stored copy stops with
// the read message after the whole blocks; the partial file goes.
TEST(ExtractFaults, TruncatedStoredDataEndsTheRunWithoutAPartialFile) {
    Sfx sfx;
    sfx.write({member("BIG.BIN", sample_data(60000))});
    Bytes file = e2e::read_file(sfx.file("SETUP.EXE"));
    file.resize(file.size() - 30000);
    e2e::write_file(sfx.file("SETUP.EXE"), file);
    e2e::RunResult result = sfx.run({"-y"});
    EXPECT_EQ(result.output, sfx.intro() + "Rozbaluji BIG.BIN, " + progress({0, 44}) +
                                 "\nNedokazu precist data z archivu!  Neni archiv poskozen?\n");
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(e2e::list_directory(sfx.dir.path()), std::vector<std::string>{"SETUP.EXE"});
}

// Compressed data cut short ends the run with the same read message as
// soon as the missing bytes are needed; again no partial file.
TEST(ExtractFaults, TruncatedCompressedDataEndsTheRunWithoutAPartialFile) {
    Sfx sfx;
    sfx.write({member("BIG.BIN", sample_data(200000), 1)});
    Bytes file = e2e::read_file(sfx.file("SETUP.EXE"));
    file.resize(file.size() / 2);
    e2e::write_file(sfx.file("SETUP.EXE"), file);
    e2e::RunResult result = sfx.run({"-y"});
    // How far decoding gets depends on the compressor's output: a few
    // windows, each shown as its percentage, and then the message.
    std::string start = sfx.intro() + "Rozbaluji BIG.BIN, " + progress({0, 13, 26});
    std::string end = "\nNedokazu precist data z archivu!  Neni archiv poskozen?\n";
    ASSERT_GE(result.output.size(), start.size() + end.size()) << result.output;
    EXPECT_EQ(result.output.substr(0, start.size()), start);
    EXPECT_EQ(result.output.substr(result.output.size() - end.size()), end);
    EXPECT_LT(result.output.size(), start.size() + 4 * 10 + end.size()) << "at most four more windows";
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(e2e::list_directory(sfx.dir.path()), std::vector<std::string>{"SETUP.EXE"});
}

}  // namespace
