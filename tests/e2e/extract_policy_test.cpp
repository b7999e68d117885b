// The overwrite policy (-n -f -u -c -o -y and "Prepsat? "), the directory
// question, and targets that cannot be written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "extract_fixture.h"

namespace {

using namespace extract_test;

const std::string ONE_BLOCK = progress({0, 100, 100}) + "OK   \n";
const std::string EXTRACTED = "Rozbaluji A.TXT, " + ONE_BLOCK;
const std::string SKIPPED = "Preskakuji A.TXT\n";
const std::string EXISTS = "A.TXT        jiz na disku existuje. ";
const std::string NOT_NEWER = "A.TXT        na disku je stejny nebo novejsi. ";
const std::string MISSING = "A.TXT        neexistuje, ";

enum Disk { NONE, OLDER, SAME, NEWER };

// Every switch against a missing target and one that is older than, as old
// as, or newer than the member (by one stamp step of two seconds), with the
// question answered from standard input where it comes.
TEST(OverwritePolicy, SwitchesAndDatesDecideInTheirOrder) {
    struct Case {
        std::vector<std::string> switches;
        Disk disk;
        const char *answer;
        std::string printed;
        bool written;
    } cases[] = {
        {{}, NONE, "", EXTRACTED, true},
        {{}, OLDER, "a\n", EXISTS + "Prepsat? " + EXTRACTED, true},
        {{}, OLDER, "n\n", EXISTS + "Prepsat? " + SKIPPED, false},
        {{}, NEWER, "ano\n", NOT_NEWER + "Prepsat? " + EXTRACTED, true},
        {{}, SAME, "x\nne\n", NOT_NEWER + "Prepsat? Ano, Ne, nebo Konec? " + SKIPPED, false},
        {{"-n"}, OLDER, "", EXISTS + SKIPPED, false},
        {{"-n", "-y"}, OLDER, "", EXISTS + SKIPPED, false},
        {{"-n"}, NONE, "", EXTRACTED, true},
        {{"-f"}, NONE, "", MISSING + SKIPPED, false},
        {{"-f"}, SAME, "", NOT_NEWER + SKIPPED, false},
        {{"-f"}, OLDER, "a\n", EXISTS + "Prepsat? " + EXTRACTED, true},
        {{"-f", "-o"}, OLDER, "", EXTRACTED, true},
        {{"-u"}, NONE, "", EXTRACTED, true},
        {{"-u"}, SAME, "", NOT_NEWER + SKIPPED, false},
        {{"-u", "-y"}, NEWER, "", NOT_NEWER + SKIPPED, false},
        {{"-u"}, OLDER, "a\n", EXISTS + "Prepsat? " + EXTRACTED, true},
        {{"-u", "-y"}, OLDER, "", EXTRACTED, true},
        {{"-u", "-c"}, NEWER, "a\n", NOT_NEWER + "Prepsat? " + EXTRACTED, true},
        {{"-f", "-c", "-o"}, NEWER, "", EXTRACTED, true},
        {{"-o"}, NEWER, "", EXTRACTED, true},
        {{"-y"}, SAME, "", EXTRACTED, true},
    };
    for (const Case &c : cases) {
        std::string label;
        for (const std::string &s : c.switches) label += s + " ";
        label += "disk " + std::to_string(c.disk);
        Sfx sfx;
        sfx.write({text_member("A.TXT", "new")});
        if (c.disk != NONE) {
            e2e::write_file(sfx.file("A.TXT"), "old");
            uint32_t step = c.disk == OLDER ? MEMBER_STAMP - 1 : c.disk == SAME ? MEMBER_STAMP : MEMBER_STAMP + 1;
            set_mtime(sfx.file("A.TXT"), step);
        }
        std::vector<std::string> arguments = c.switches;
        arguments.push_back("-w");
        e2e::RunResult result = sfx.run(arguments, c.answer);
        EXPECT_EQ(result.output, sfx.intro() + c.printed + files_line(c.written ? 1 : 0)) << label;
        EXPECT_EQ(result.exit_code, 0) << label;
        if (c.written || c.disk != NONE) {
            EXPECT_EQ(sfx.content("A.TXT"), c.written ? "new" : "old") << label;
        } else {
            EXPECT_FALSE(e2e::file_exists(sfx.file("A.TXT"))) << label;
        }
    }
}

// Konec at "Prepsat? " ends the run at once, with exit code 1.
TEST(OverwritePolicy, KonecEndsTheRun) {
    Sfx sfx;
    sfx.write({text_member("A.TXT", "new"), text_member("B.TXT", "b")});
    e2e::write_file(sfx.file("A.TXT"), "old");
    e2e::RunResult result = sfx.run({"-w"}, "k\n");
    EXPECT_EQ(result.output, sfx.intro() + NOT_NEWER + "Prepsat? ");
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(sfx.content("A.TXT"), "old");
    EXPECT_FALSE(e2e::file_exists(sfx.file("B.TXT")));
}

// Missing directories: one question per member; Ano creates every missing
// level, Ne creates nothing and the open fails, Konec ends the run; -m and
// -y create without asking.
TEST(DirectoryQuestion, AskedOncePerMemberAndAnsweredEachWay) {
    const std::string question = "OUT\\SUB\\A.TXT, mam vytvorit adresar? ";
    const std::string extracted = "Rozbaluji A.TXT        do OUT\\SUB\\A.TXT, " + ONE_BLOCK;
    struct Case {
        std::vector<std::string> arguments;
        const char *answer;
        std::string printed;
        int exit_code;
        bool written;
    } cases[] = {
        {{"-w"}, "a\n", question + extracted + files_line(1), 0, true},
        {{"-w"}, "n\n", question + "Nemohu otevrit OUT\\SUB\\A.TXT\n" + SKIPPED + files_line(0) + errors_line(1), 1, false},
        {{"-w"}, "konec\n", question, 1, false},
        {{"-w", "-m"}, "", extracted + files_line(1), 0, true},
        {{"-y"}, "", extracted + files_line(1), 0, true},
    };
    for (const Case &c : cases) {
        Sfx sfx;
        sfx.write({text_member("A.TXT", "a")});
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back("OUT\\SUB\\");
        e2e::RunResult result = sfx.run(arguments, c.answer);
        EXPECT_EQ(result.output, sfx.intro() + c.printed) << c.answer;
        EXPECT_EQ(result.exit_code, c.exit_code) << c.answer;
        EXPECT_EQ(e2e::file_exists(sfx.file("OUT/SUB/A.TXT")), c.written) << c.answer;
        EXPECT_EQ(e2e::file_exists(sfx.file("OUT")), c.written) << c.answer;
    }
}

// After Ano the next member asks again for its own missing directory.
TEST(DirectoryQuestion, TheNextMemberAsksAgain) {
    Sfx sfx;
    sfx.write({text_member("X\\A.TXT", "a"), text_member("Y\\B.TXT", "b")});
    e2e::RunResult result = sfx.run({"-x", "-w"}, "a\na\n");
    EXPECT_EQ(result.output, sfx.intro() + "X\\A.TXT, mam vytvorit adresar? Rozbaluji X\\A.TXT, " + ONE_BLOCK +
                                 "Y\\B.TXT, mam vytvorit adresar? Rozbaluji Y\\B.TXT, " + ONE_BLOCK + files_line(2));
}

// A file where a directory of the path should be: the walk stops with the
// whole path, and the open fails.
TEST(UnwritableTargets, AFileWhereADirectoryShouldBe) {
    Sfx sfx;
    sfx.write({text_member("SUB\\A.TXT", "a")});
    e2e::write_file(sfx.file("SUB"), "in the way");
    e2e::RunResult result = sfx.run({"-x", "-y"});
    EXPECT_EQ(result.output, sfx.intro() + "Nemohu vytvorit adresar SUB\\A.TXT\nNemohu otevrit SUB\\A.TXT\n" +
                                 "Preskakuji SUB\\A.TXT\n" + files_line(0) + errors_line(1));
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(sfx.content("SUB"), "in the way");
}

// A read-only target cannot be opened even after Yes: one error, the file
// stays as it was, and the run goes on with the next member.
TEST(UnwritableTargets, AReadOnlyTargetIsCountedAndKept) {
    Sfx sfx;
    sfx.write({text_member("A.TXT", "new"), text_member("B.TXT", "b")});
    e2e::write_file(sfx.file("A.TXT"), "old");
    chmod(sfx.file("A.TXT").c_str(), 0444);
    e2e::RunResult result = sfx.run({"-w"}, "a\n");
    EXPECT_EQ(result.output, sfx.intro() + NOT_NEWER + "Prepsat? Nemohu otevrit A.TXT\n" + SKIPPED + "Rozbaluji B.TXT, " +
                                 ONE_BLOCK + files_line(1) + errors_line(1));
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(sfx.content("A.TXT"), "old");
    EXPECT_EQ(sfx.content("B.TXT"), "b");
}

}  // namespace
