// The display program at the edges: the 126-character command tail, the
// environment block below 8 KiB, and a run that ends early.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "extract_fixture.h"

namespace {

using namespace extract_test;

// Logs every notice it is given, one line each.
const char LOG_SCRIPT[] = "#!/bin/sh\necho \"$*\" >> NOTICES.LOG\n";

struct DisplaySfx : Sfx {
    void install_display_program() {
        e2e::write_file(file("ZUV$DISP.EXE"), LOG_SCRIPT);
        chmod(file("ZUV$DISP.EXE").c_str(), 0755);
    }
    std::string notices() const { return e2e::file_exists(file("NOTICES.LOG")) ? content("NOTICES.LOG") : ""; }
};

// A notice of exactly 126 characters still goes out; one of 127 does not,
// and the run goes on. The start notice is four characters shorter than a
// member's, so one module path shows both sides.
TEST(DisplayEdges, ACommandTailOfOneHundredTwentySixCharactersIsTheLongestSent) {
    const struct {
        size_t path_length;  // the module path as given, which the notice carries
        std::string notices;
    } cases[] = {
        // " PATH A.TXT 3 0 3 E": the path and 15 characters.
        {111, "+ 0 0 0 +\nA.TXT 3 0 3 E\nA.TXT 3 3 0 E\nA.TXT 3 3 0 E\nA.TXT 3 0 0 -\n"},
        {112, "+ 0 0 0 +\n"},
    };
    for (const auto &c : cases) {
        DisplaySfx sfx;
        std::string directory(c.path_length - 10, 'D');  // and "/SETUP.EXE"
        mkdir(sfx.file(directory).c_str(), 0777);
        sfx.module = directory + "/SETUP.EXE";
        ASSERT_EQ(sfx.module.size(), c.path_length);
        sfx.write({text_member("A.TXT", "abc")});
        sfx.install_display_program();
        e2e::RunResult result = sfx.run({"-y", "-d"});
        EXPECT_EQ(result.output, e2e::opening("SETUP.EXE", sfx.module) +
                                     "Archiv vytvoren   : 2024-05-06 07:08:10\nRozbaluji A.TXT, OK   \n" +
                                     files_line(1))
            << c.path_length;
        EXPECT_EQ(result.exit_code, 0);
        std::string expected;
        for (size_t start = 0; start < c.notices.size();) {
            size_t end = c.notices.find('\n', start) + 1;
            expected += sfx.module + " " + c.notices.substr(start, end - start);
            start = end;
        }
        EXPECT_EQ(sfx.notices(), expected) << c.path_length;
    }
}

// The child's environment block is the strings with their NULs, one more
// NUL, the word 1 and "ZUV$DISP.EXE" with its NUL: 16 bytes beyond the
// strings. A block of 8191 bytes is passed on; at 8192 the notice is
// skipped without a word, and the run goes on.
TEST(DisplayEdges, AnEnvironmentBlockOfEightKilobytesIsNotPassedOn) {
    // TZ=UTC and LC_ALL=C with their NULs are 16 bytes; PAD= and its NUL 5.
    const size_t fixed = 16 + 5 + 16;
    const struct {
        size_t block_size;
        std::string notices;
    } cases[] = {
        {8191, "SETUP.EXE + 0 0 0 +\nSETUP.EXE A.TXT 3 0 3 T\nSETUP.EXE A.TXT 3 3 0 T\n"
               "SETUP.EXE A.TXT 3 3 0 T\nSETUP.EXE A.TXT 3 0 0 -\n"},
        {8192, ""},
    };
    for (const auto &c : cases) {
        DisplaySfx sfx;
        sfx.write({text_member("A.TXT", "abc")});
        sfx.install_display_program();
        e2e::RunOptions options;
        options.only_given_env = true;
        options.env = {"PAD=" + std::string(c.block_size - fixed, 'x')};
        e2e::RunResult result = sfx.run({"-t", "-d"}, options);
        EXPECT_EQ(result.output, sfx.intro() + "Kontroluji A.TXT\nOK   \n" + files_line(1)) << c.block_size;
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(sfx.notices(), c.notices) << c.block_size;
    }
}

// A run that ends through a fatal error sends no end notice: here a member
// header whose CRC no longer matches, behind one member tested in full.
TEST(DisplayEdges, AFatalErrorSendsNoEndNotice) {
    DisplaySfx sfx;
    zuv::Layout layout;
    zuv::Bytes archive =
        zuv::build_archive(sfx.main, {text_member("A.TXT", "abc"), text_member("B.TXT", "b")}, &layout);
    archive[layout.member_headers[1] + 8] ^= 0x01;
    e2e::write_file(sfx.file("SETUP.EXE"), zuv::make_sfx(zuv::minimal_stub(), archive));
    sfx.install_display_program();
    e2e::RunResult result = sfx.run({"-t", "-d"});
    EXPECT_EQ(result.output,
              sfx.intro() + "Kontroluji A.TXT\nOK   \n\nChyba CRC v hlavicce archivovaneho souboru\n");
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(sfx.notices(), "SETUP.EXE + 0 0 0 +\nSETUP.EXE A.TXT 3 0 3 T\nSETUP.EXE A.TXT 3 3 0 T\n"
                             "SETUP.EXE A.TXT 3 3 0 T\n");
}

}  // namespace
