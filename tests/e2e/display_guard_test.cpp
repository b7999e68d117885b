// The display program's guard: whatever path a member takes to the file
// that -d starts, no notice goes out while that file is written, and
// natively none after it either.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "extract_fixture.h"

namespace {

using namespace extract_test;

const char LOG_SCRIPT[] = "#!/bin/sh\necho \"$*\" >> NOTICES.LOG\n";

struct GuardCase {
    const char *what;
    const char *member_name;  // as stored
    const char *shown;        // the extractor's lines for the two members
    const char *run_in;       // the current directory, below the test's own
    const char *target;       // the target directory argument, "" for none
    const char *program_link; // where ZUV$DISP.EXE leads, "" for a file of its own
    const char *written;      // the file the member lands in, from the test's directory
};

// Each case writes the display program of the current directory through
// another spelling. The old program stays in place until the member is
// complete, so a notice sent while it is written would reach the log.
TEST(DisplayGuard, NoSpellingOfTheProgramsPathLetsANoticeOut) {
    const GuardCase cases[] = {
        {"a leading ./", "./ZUV$DISP.EXE", "Rozbaluji A.TXT, OK   \nRozbaluji ./ZUV$DISP.EXE, OK   \n", ".", "", "",
         "ZUV$DISP.EXE"},
        {"a leading .\\", ".\\ZUV$DISP.EXE", "Rozbaluji A.TXT, OK   \nRozbaluji .\\ZUV$DISP.EXE, OK   \n", ".", "", "",
         "ZUV$DISP.EXE"},
        {"the current directory through its parent", "ZUV$DISP.EXE",
         "Rozbaluji A.TXT        do ..\\RUN\\A.TXT, OK   \nRozbaluji ZUV$DISP.EXE do ..\\RUN\\ZUV$DISP.EXE, OK   \n", "run",
         "../run/", "", "run/ZUV$DISP.EXE"},
        {"lower case", "zuv$disp.exe", "Rozbaluji A.TXT, OK   \nRozbaluji zuv$disp.exe, OK   \n", ".", "", "",
         "ZUV$DISP.EXE"},
        {"a symlinked directory", "ZUV$DISP.EXE",
         "Rozbaluji A.TXT        do LINK\\A.TXT, OK   \nRozbaluji ZUV$DISP.EXE do LINK\\ZUV$DISP.EXE, OK   \n", ".", "LINK/",
         "", "ZUV$DISP.EXE"},
        {"the program a symlink", "BIN\\LOG.SH", "Rozbaluji A.TXT, OK   \nRozbaluji BIN\\LOG.SH, OK   \n", ".", "", "BIN/LOG.SH",
         "BIN/LOG.SH"},
    };
    for (const GuardCase &c : cases) {
        Sfx sfx;
        sfx.write({text_member("A.TXT", "abc"), text_member(c.member_name, "new")});
        std::string run_in = sfx.file(c.run_in);
        mkdir(run_in.c_str(), 0777);
        ASSERT_EQ(symlink(".", sfx.file("LINK").c_str()), 0);
        mkdir(sfx.file("BIN").c_str(), 0777);
        std::string program = run_in + "/ZUV$DISP.EXE";
        std::string script = c.program_link[0] ? sfx.file(c.program_link) : program;
        e2e::write_file(script, LOG_SCRIPT);
        chmod(script.c_str(), 0755);
        if (c.program_link[0]) {
            ASSERT_EQ(symlink(c.program_link, program.c_str()), 0);
        }
        std::string module = std::string(c.run_in) == "." ? "SETUP.EXE" : "../SETUP.EXE";
        std::vector<std::string> arguments = {"-x", "-y", "-d"};
        if (c.target[0]) arguments.push_back(c.target);
        e2e::RunResult result = e2e::run_zedevu(module, arguments, run_in);
        EXPECT_EQ(result.output, e2e::opening("SETUP.EXE", module) + "Archiv vytvoren   : 2024-05-06 07:08:10\n" +
                                     c.shown + files_line(2))
            << c.what;
        EXPECT_EQ(result.exit_code, 0) << c.what;
        std::string log = e2e::file_exists(run_in + "/NOTICES.LOG") ? sfx.content(std::string(c.run_in) + "/NOTICES.LOG") : "";
        EXPECT_EQ(log, module + " + 0 0 0 +\n" + module + " A.TXT 3 0 3 E\n" + module + " A.TXT 3 3 0 E\n" + module +
                           " A.TXT 3 3 0 E\n")
            << c.what;
        EXPECT_EQ(sfx.content(c.written), "new") << c.what;
    }
}

}  // namespace
