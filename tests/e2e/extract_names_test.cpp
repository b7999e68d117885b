// Names that DOS reads in its own way: components of dots alone, '/' as a
// separator, devices and characters DOS refuses, empty names, missing
// directories, and code pages that would turn a name into a way out. Each
// is settled before anything of the member is written, the same way the
// DOS stub settles it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "extract_fixture.h"

namespace {

using namespace extract_test;

const std::string ONE_BLOCK = progress({0, 100, 100}) + "OK   \n";

std::string refused(const std::string &target, const std::string &name) {
    return "Nemohu otevrit " + target + "\nPreskakuji " + name + "\n";
}

// Components of three or more dots are dropped as ".." is, and '/'
// separates as '\' does: nothing lands outside OUT, nothing is made of a
// directory named "...". A name left empty or ending in dots alone
// cannot be opened.
TEST(ExtractNames, ComponentsOfDotsAloneNeverLeadOutOfTheTarget) {
    Sfx sfx;
    sfx.write({text_member("...\\Y0.TXT", "0"), text_member("A\\...\\Y7.TXT", "7"), text_member(".../Y5.TXT", "5"),
               text_member("..../Y6.TXT", "6"), text_member("A/../../Y3.TXT", "3"), text_member("A\\...", "d"),
               text_member("A\\.", "e"), text_member("..", "f")});
    mkdir(sfx.file("OUT").c_str(), 0777);
    e2e::RunResult result = sfx.run({"-x", "-y", "OUT\\"});
    EXPECT_EQ(result.output, sfx.intro() + "Rozbaluji ...\\Y0.TXT   do OUT\\Y0.TXT, " + ONE_BLOCK +
                                 "Rozbaluji A\\...\\Y7.TXT do OUT\\A\\Y7.TXT, " + ONE_BLOCK +
                                 "Rozbaluji .../Y5.TXT   do OUT\\Y5.TXT, " + ONE_BLOCK +
                                 "Rozbaluji ..../Y6.TXT  do OUT\\Y6.TXT, " + ONE_BLOCK +
                                 "Rozbaluji A/../../Y3.TXT do OUT\\A/Y3.TXT, " + ONE_BLOCK +
                                 refused("OUT\\A\\", "A\\...") + refused("OUT\\A\\.", "A\\.") + refused("OUT\\", "..") +
                                 files_line(5) + errors_line(3));
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(e2e::list_directory(sfx.dir.path()), (std::vector<std::string>{"OUT", "SETUP.EXE"}));
    EXPECT_EQ(e2e::list_directory(sfx.file("OUT")), (std::vector<std::string>{"A", "Y0.TXT", "Y5.TXT", "Y6.TXT"}));
    EXPECT_EQ(e2e::list_directory(sfx.file("OUT/A")), (std::vector<std::string>{"Y3.TXT", "Y7.TXT"}));
    EXPECT_EQ(sfx.content("OUT/A/Y7.TXT"), "7");
}

// Without the forward-slash flag a '/' in a stored name still separates,
// as DOS takes it: into an existing directory, and into one made for it.
TEST(ExtractNames, AForwardSlashSeparatesAsOnDos) {
    Sfx sfx;
    sfx.write({text_member("DOC/A.TXT", "a"), text_member("NEW/SUB/B.TXT", "b")});
    mkdir(sfx.file("DOC").c_str(), 0777);
    e2e::RunResult result = sfx.run({"-y"});
    EXPECT_EQ(result.output, sfx.intro() + "Rozbaluji DOC/A.TXT, " + ONE_BLOCK + "Rozbaluji NEW/SUB/B.TXT, " + ONE_BLOCK +
                                 files_line(2));
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(sfx.content("DOC/A.TXT"), "a");
    EXPECT_EQ(sfx.content("NEW/SUB/B.TXT"), "b");
}

// What DOS cannot create is refused with the message of a file that
// cannot be opened, before any question and before anything is written:
// no file of such a name appears, natively either.
TEST(ExtractNames, NamesDosCannotHoldAreRefusedBeforeAnything) {
    zuv::Member past_the_name = text_member("ABC", "p");
    past_the_name.base_name_offset = 10;
    struct Case {
        std::vector<std::string> arguments;
        std::string expected;
    } cases[] = {
        {{"-x", "-y", "OUT\\"},
         refused("OUT\\", "") + refused("OUT\\CON", "CON") + refused("OUT\\NUL", "NUL") +
             refused("OUT\\AUX.TXT", "AUX.TXT") + refused("OUT\\a?b.txt", "a?b.txt") + refused("OUT\\CLOCK$", "CLOCK$") +
             refused("OUT\\NEW\\COM1\\Q.TXT", "NEW\\COM1\\Q.TXT") + refused("OUT\\A B.TXT", "A B.TXT") +
             refused("OUT\\A.B.C", "A.B.C") + refused("OUT\\A*B.TXT", "A*B.TXT") + refused("OUT\\A,B.TXT", "A,B.TXT") +
             "Rozbaluji DOC\\         do OUT\\DOC\\, OK   \n" + refused("OUT\\DOC\\", "DOC\\") +
             "Rozbaluji ABC          do OUT\\ABC, " + ONE_BLOCK + files_line(2) + errors_line(12)},
        {{"-e", "-w", "OUT\\"},
         refused("OUT\\", "") + refused("OUT\\CON", "CON") + refused("OUT\\NUL", "NUL") +
             refused("OUT\\AUX.TXT", "AUX.TXT") + refused("OUT\\a?b.txt", "a?b.txt") + refused("OUT\\CLOCK$", "CLOCK$") +
             "OUT\\Q.TXT    na disku je stejny nebo novejsi. Prepsat? " +
             "Preskakuji NEW\\COM1\\Q.TXT\n" + refused("OUT\\A B.TXT", "A B.TXT") + refused("OUT\\A.B.C", "A.B.C") +
             refused("OUT\\A*B.TXT", "A*B.TXT") + refused("OUT\\A,B.TXT", "A,B.TXT") +
             refused("OUT\\", "DOC\\") + refused("OUT\\", "DOC\\") +
             refused("OUT\\", "ABC") + files_line(0) + errors_line(13)},
    };
    for (const Case &c : cases) {
        Sfx sfx;
        zuv::Member directory = directory_member("DOC\\");
        sfx.write({text_member("", "e"), text_member("CON", "c"), text_member("NUL", "n"), text_member("AUX.TXT", "a"),
                   text_member("a\x01" "b.txt", "x"), text_member("CLOCK$", "k"), text_member("NEW\\COM1\\Q.TXT", "q"),
                   text_member("A B.TXT", "s"), text_member("A.B.C", "d"), text_member("A*B.TXT", "w"),
                   text_member("A,B.TXT", "m"), directory, text_member("DOC\\", "b"), past_the_name});
        mkdir(sfx.file("OUT").c_str(), 0777);
        e2e::write_file(sfx.file("OUT/Q.TXT"), std::string("old"));
        e2e::RunResult result = sfx.run(c.arguments, "n\nn\n");
        EXPECT_EQ(result.output, sfx.intro() + c.expected) << c.arguments[0];
        EXPECT_EQ(result.exit_code, 1);
        std::vector<std::string> left = {"Q.TXT"};
        if (c.arguments[0] == "-x") left = {"ABC", "DOC", "Q.TXT"};
        EXPECT_EQ(e2e::list_directory(sfx.file("OUT")), left) << c.arguments[0];
        EXPECT_EQ(e2e::list_directory(sfx.dir.path()), (std::vector<std::string>{"OUT", "SETUP.EXE"}));
    }
}

// A directory the member needs that was not made (the question answered
// no, or a file in its place) is refused before the temporary.
TEST(ExtractNames, AMissingDirectoryThatWasNotMadeIsRefused) {
    Sfx sfx;
    sfx.write({text_member("NEW\\A.TXT", "a"), text_member("F\\B.TXT", "b")});
    e2e::write_file(sfx.file("F"), std::string("file"));
    e2e::RunResult result = sfx.run({"-x", "-w"}, "n\n");
    EXPECT_EQ(result.output, sfx.intro() + "NEW\\A.TXT, mam vytvorit adresar? " + refused("NEW\\A.TXT", "NEW\\A.TXT") +
                                 "Nemohu vytvorit adresar F\\B.TXT\n" + refused("F\\B.TXT", "F\\B.TXT") + files_line(0) +
                                 errors_line(2));
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(e2e::list_directory(sfx.dir.path()), (std::vector<std::string>{"F", "SETUP.EXE"}));
}

// A code page in which a byte other than '.' or '/' becomes one of them,
// or whose ASCII is not ASCII, would let a stored name, the default-switch
// line's target, the -b answer or a typed target lead out: it is refused
// before anything is read.
TEST(ExtractNames, ACodePageThatTurnsNamesIntoPathsIsRefused) {
    struct Case {
        const char *code_page;
        std::string dots;  // bytes that become ".." in it
        const char *message;
    } cases[] = {
        {"ARMSCII-8", "\xa9\xa9",
         "zedevu: ZEDEVU_CODEPAGE names a code page in which the byte 0xA9 becomes '.': names could lead out of "
         "their directory: 'ARMSCII-8'\n"},
        {"ISIRI-3342", "\xa6\xa6",
         "zedevu: ZEDEVU_CODEPAGE names a code page in which the byte 0x80 becomes NUL: names could lead out of "
         "their directory: 'ISIRI-3342'\n"},
        {"IBM037", "\x4b\x4b",
         "zedevu: ZEDEVU_CODEPAGE names a code page that does not keep ASCII as it is (the byte 0x04): 'IBM037'\n"},
        {"UTF-7", "+AC4ALg-",
         "zedevu: ZEDEVU_CODEPAGE names a code page that does not keep ASCII as it is (the byte 0x01): 'UTF-7'\n"},
    };
    for (const Case &c : cases) {
        struct Way {
            std::vector<std::string> arguments;
            std::string input;
        } ways[] = {{{"-x", "-y", "IN\\"}, ""}, {{}, ""}, {{"-x", "-y", "-b"}, c.dots + "\\\n"}};
        for (const Way &way : ways) {
            Sfx sfx;
            sfx.main.comment = "))-x -y " + c.dots + "\\\n";
            sfx.write({text_member(c.dots + "\\" + c.dots + "\\ESC.TXT", "out")});
            mkdir(sfx.file("IN").c_str(), 0777);
            e2e::RunOptions options;
            options.env = {std::string("ZEDEVU_CODEPAGE=") + c.code_page};
            options.input = way.input;
            e2e::RunResult result = sfx.run(way.arguments, options);
            EXPECT_EQ(result.output, "") << c.code_page;
            EXPECT_EQ(result.errors, c.message) << c.code_page;
            EXPECT_EQ(result.exit_code, 1) << c.code_page;
            EXPECT_EQ(e2e::list_directory(sfx.dir.path()), (std::vector<std::string>{"IN", "SETUP.EXE"})) << c.code_page;
            EXPECT_EQ(e2e::list_directory(sfx.file("IN")), std::vector<std::string>{}) << c.code_page;
        }
    }
}

// The pages that keep names as names stay usable: the Czech default and
// the others a DOS machine would have.
TEST(ExtractNames, CodePagesThatKeepNamesAsNamesAreTaken) {
    for (const char *code_page : {"852", "437", "850", "866", "1251", "UTF-8", "raw"}) {
        Sfx sfx;
        sfx.write({text_member("DOC\\A.TXT", "a")});
        e2e::RunOptions options;
        options.env = {std::string("ZEDEVU_CODEPAGE=") + code_page};
        e2e::RunResult result = sfx.run({"-x", "-y"}, options);
        EXPECT_EQ(result.errors, "") << code_page;
        EXPECT_EQ(result.exit_code, 0) << code_page;
        EXPECT_EQ(sfx.content("DOC/A.TXT"), "a") << code_page;
    }
}

}  // namespace
