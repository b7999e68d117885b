// Progress output: the percentage field byte for byte, -i, and the notices
// of the display program with -d.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "extract_fixture.h"

namespace {

using namespace extract_test;

// Stored blocks report after each block, windows before they go out, and
// every member ends with its full size; each event prints the field and
// five backspaces.
TEST(ProgressField, EveryEventPrintsTheFieldAndFiveBackspaces) {
    struct Case {
        size_t size;
        uint8_t method;
        std::string field;
    } cases[] = {
        {0, 0, progress({0, 0})},
        {0, 1, progress({0, 0})},
        {26624, 0, progress({0, 100, 100})},
        {26624, 1, progress({0, 100, 100})},
        {26625, 1, progress({0, 100, 100})},
        {60000, 0, progress({0, 44, 88, 100, 100})},
        {60000, 1, progress({0, 44, 88, 100})},
    };
    for (const Case &c : cases) {
        Sfx sfx;
        sfx.write({member("F.BIN", sample_data(c.size), c.method)});
        e2e::RunResult result = sfx.run({"-y"});
        EXPECT_EQ(result.output, sfx.intro() + "Rozbaluji F.BIN, " + c.field + "OK   \n" + files_line(1))
            << c.size << " method " << (int)c.method;
        EXPECT_TRUE(e2e::read_file(sfx.file("F.BIN")) == sample_data(c.size));
    }
}

// -i shows no progress, in extraction and in testing.
TEST(ProgressField, SwitchIShowsNothing) {
    Sfx sfx;
    sfx.write({member("F.BIN", sample_data(60000), 1)});
    EXPECT_EQ(sfx.run({"-y", "-i"}).output, sfx.intro() + "Rozbaluji F.BIN, OK   \n" + files_line(1));
    EXPECT_EQ(sfx.run({"-t", "-i"}).output, sfx.intro() + "Kontroluji F.BIN\nOK   \n" + files_line(1));
}

// A display program that logs its arguments and one variable of the
// environment it was given.
const char LOG_SCRIPT[] = "#!/bin/sh\necho \"$DISPLAY_CHECK:$*\" >> NOTICES.LOG\n";

struct DisplaySfx : Sfx {
    DisplaySfx() {}
    void install_display_program() {
        e2e::write_file(file("ZUV$DISP.EXE"), LOG_SCRIPT);
        chmod(file("ZUV$DISP.EXE").c_str(), 0755);
    }
    e2e::RunResult run_with(const std::vector<std::string> &arguments) const {
        e2e::RunOptions options;
        options.env = {"DISPLAY_CHECK=env"};
        return run(arguments, options);
    }
    std::string notices() const { return e2e::file_exists(file("NOTICES.LOG")) ? content("NOTICES.LOG") : ""; }
};

// With -d: the start notice, notices for every event of each member (with
// total, done and compressed bytes left), the end notice, no percentage;
// nothing while the member ZUV$DISP.EXE is written, and natively nothing
// after it (the end notice included); a name with a path is no match.
TEST(DisplayProgram, NoticesForEveryEventExceptTheProgramsOwnFile) {
    DisplaySfx sfx;
    Bytes big = sample_data(30000);
    zuv::Member self = text_member("ZUV$DISP.EXE", LOG_SCRIPT);
    self.access_mode = 0x20;
    sfx.write({text_member("A.TXT", "abc"), member("B.BIN", big, 1), text_member("SUB\\ZUV$DISP.EXE", "x"), self});
    sfx.install_display_program();
    e2e::RunResult result = sfx.run_with({"-x", "-y", "-d"});
    EXPECT_EQ(result.output, sfx.intro() + "Rozbaluji A.TXT, OK   \nRozbaluji B.BIN, OK   \n" +
                                 "Rozbaluji SUB\\ZUV$DISP.EXE, OK   \nRozbaluji ZUV$DISP.EXE, OK   \n" + files_line(4));
    EXPECT_EQ(result.exit_code, 0);
    // B.BIN's compressed size less the two bytes of lookahead.
    zuv::Member b = member("B.BIN", big, 1);
    std::string left_at_start = std::to_string(zuv::pack_member_data(b).size() - 2);
    std::string notices = sfx.notices();
    std::string expected = "env:SETUP.EXE + 0 0 0 +\n"
                           "env:SETUP.EXE A.TXT 3 0 3 E\n"
                           "env:SETUP.EXE A.TXT 3 3 0 E\n"
                           "env:SETUP.EXE A.TXT 3 3 0 E\n"
                           "env:SETUP.EXE B.BIN 30000 0 " + left_at_start + " E\n";
    ASSERT_GE(notices.size(), expected.size());
    EXPECT_EQ(notices.substr(0, expected.size()), expected);
    // The window notice counts a match that runs across the window's end
    // whole, so it may be a little above 26624.
    std::string rest = notices.substr(expected.size());
    ASSERT_EQ(rest.substr(0, 26), "env:SETUP.EXE B.BIN 30000 ");
    int done = std::stoi(rest.substr(26));
    EXPECT_GE(done, 26624);
    EXPECT_LE(done, 26624 + 255);
    std::string tail = "env:SETUP.EXE B.BIN 30000 30000 0 E\n"
                       "env:SETUP.EXE SUB\\ZUV$DISP.EXE 1 0 1 E\n"
                       "env:SETUP.EXE SUB\\ZUV$DISP.EXE 1 1 0 E\n"
                       "env:SETUP.EXE SUB\\ZUV$DISP.EXE 1 1 0 E\n";
    ASSERT_GE(rest.size(), tail.size());
    EXPECT_EQ(rest.substr(rest.size() - tail.size()), tail);
    EXPECT_EQ(std::count(rest.begin(), rest.end(), '\n'), 5);
}

// -d with -i: the notices go out and nothing is printed; testing sends 'T'.
TEST(DisplayProgram, WithIAndInTestingTheNoticesStillGoOut) {
    DisplaySfx sfx;
    sfx.write({text_member("A.TXT", "abc")});
    sfx.install_display_program();
    e2e::RunResult result = sfx.run_with({"-t", "-d", "-i"});
    EXPECT_EQ(result.output, sfx.intro() + "Kontroluji A.TXT\nOK   \n" + files_line(1));
    EXPECT_EQ(sfx.notices(), "env:SETUP.EXE + 0 0 0 +\nenv:SETUP.EXE A.TXT 3 0 3 T\nenv:SETUP.EXE A.TXT 3 3 0 T\n"
                             "env:SETUP.EXE A.TXT 3 3 0 T\nenv:SETUP.EXE A.TXT 3 0 0 -\n");
}

// Natively the archive's default-switch line cannot switch -d on: the
// other switches of the line still work.
TEST(DisplayProgram, TheDefaultSwitchLineCannotStartIt) {
    DisplaySfx sfx;
    sfx.main.comment = "))-d -y\n";
    sfx.write({text_member("A.TXT", "abc")});
    sfx.install_display_program();
    e2e::RunResult result = sfx.run_with({});
    sfx.main.comment = "";
    EXPECT_EQ(result.output, sfx.intro() + "Rozbaluji A.TXT, " + progress({0, 100, 100}) + "OK   \n" + files_line(1));
    EXPECT_EQ(sfx.notices(), "");
}

// A notice longer than a DOS command tail (126 characters) is not sent;
// the extraction goes on as usual.
TEST(DisplayProgram, NoticesTooLongForACommandTailAreNotSent) {
    DisplaySfx sfx;
    std::string deep(110, 'D');
    mkdir(sfx.file(deep).c_str(), 0777);
    sfx.module = deep + "/SETUP.EXE";
    sfx.write({text_member("A.TXT", "abc")});
    sfx.install_display_program();
    e2e::RunResult result = sfx.run_with({"-y", "-d"});
    EXPECT_EQ(result.output, e2e::opening("SETUP.EXE", sfx.module) +
                                 "Archiv vytvoren   : 2024-05-06 07:08:10\nRozbaluji A.TXT, OK   \n" + files_line(1));
    EXPECT_EQ(sfx.notices(), "");
}

}  // namespace
