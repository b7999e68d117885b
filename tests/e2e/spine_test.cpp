// The run's spine: banner, intro lines, comments and default switches, the
// continue question, the switch-character rules, fatal messages, -* and
// Ctrl-Break, whole outputs compared.
#include <gtest/gtest.h>

#include "harness.h"

namespace {

using zuv::Bytes;

const uint32_t CREATED = zuv::dos_stamp(1996, 7, 5, 17, 22, 24);
const std::string INTRO_DATE = "Archiv vytvoren   : 1996-07-05 17:22:24\n";

struct Fixture {
    e2e::TempDir dir;
    std::string module = "SETUP.EXE";

    std::string intro() const { return e2e::opening(module) + INTRO_DATE; }

    void write(const std::string &comment, std::vector<zuv::Member> members = {}) {
        zuv::MainHeader main;
        main.comment = comment;
        main.date_time = CREATED;
        write_bytes(zuv::make_sfx(zuv::minimal_stub(), zuv::build_archive(main, members)));
    }
    void write_bytes(const Bytes &bytes) { e2e::write_file(dir.file(module), bytes); }
    e2e::RunResult run(const std::vector<std::string> &arguments, const std::string &input = "") {
        e2e::RunOptions options;
        options.input = input;
        return e2e::run_zedevu(module, arguments, dir.path(), options);
    }
};

zuv::Member stored(const std::string &name, const std::string &content) {
    return e2e::member_of(name, content, zuv::dos_stamp(2001, 2, 3, 4, 5, 6));
}

// An archive with no members prints the intro and the count of 0, and no
// listing header in list mode.
TEST(Spine, AnEmptyArchivePrintsTheIntroAndACountOfZero) {
    Fixture f;
    f.write("Komentar archivu\n");
    for (const char *command : {"-l", "-v", "-t"}) {
        e2e::RunResult result = f.run({command});
        EXPECT_EQ(result.output, f.intro() + "Komentar archivu\n    0 soubor(u)\n") << command;
        EXPECT_EQ(result.exit_code, 0) << command;
    }
}

// The continue question: Ano goes on, Ne and Konec end with 1 and nothing more.
TEST(Spine, TheContinueQuestionIsAnsweredFromStandardInput) {
    Fixture f;
    f.write("");
    const std::string question = "Pokracovat s rozbalovanim? ";
    struct Case {
        const char *input;
        std::string output_after_question;
        int exit_code;
    } cases[] = {
        {"a\n", "    0 soubor(u)\n", 0},
        {"  ano\n", "    0 soubor(u)\n", 0},
        {"An\n", "    0 soubor(u)\n", 0},
        {"n\n", "", 1},
        {"NE\n", "", 1},
        {"k\n", "", 1},
        {"kon\n", "", 1},
        {"KONEC\n", "", 1},
        {"\nx\nano \nnein\nanoo\n\ta\nano\n",
         "Ano, Ne, nebo Konec? Ano, Ne, nebo Konec? Ano, Ne, nebo Konec? Ano, Ne, nebo Konec? "
         "Ano, Ne, nebo Konec? Ano, Ne, nebo Konec? "
         "    0 soubor(u)\n",
         0},
        {"ano\r\n", "    0 soubor(u)\n", 0},
        {"ano", "    0 soubor(u)\n", 0},
        // End of input while the question waits counts as Konec.
        {"", "", 1},
        {"xyz\n", "Ano, Ne, nebo Konec? ", 1},
    };
    for (const Case &c : cases) {
        e2e::RunResult result = f.run({}, c.input);
        EXPECT_EQ(result.output, f.intro() + question + c.output_after_question) << c.input;
        EXPECT_EQ(result.exit_code, c.exit_code) << c.input;
    }
    for (const char *skip : {"-y", "-w", "-l", "-t"}) {
        e2e::RunResult result = f.run({skip});
        EXPECT_EQ(result.output, f.intro() + "    0 soubor(u)\n") << skip;
    }
}

// Only the first line's first 80 characters are switches; the rest is shown.
TEST(Spine, TheDefaultSwitchLineActsOnlyWithoutArguments) {
    Fixture f;
    f.write("))-l\nDruhy radek\n");
    e2e::RunResult result = f.run({});
    EXPECT_EQ(result.output, f.intro() + "Druhy radek\n    0 soubor(u)\n");
    EXPECT_EQ(result.exit_code, 0);

    result = f.run({"-t"});
    EXPECT_EQ(result.output, f.intro() + "))-l\nDruhy radek\n    0 soubor(u)\n");

    std::string line(80, ' ');
    line.replace(0, 2, "-t");
    f.write("))" + line + "REST OF THE LINE\nnext\n");
    result = f.run({});
    EXPECT_EQ(result.output, f.intro() + "REST OF THE LINE\nnext\n    0 soubor(u)\n");

    f.write("))-l");
    result = f.run({});
    EXPECT_EQ(result.output, f.intro() + "    0 soubor(u)\n");
}

// A bad letter in the default-switch line ends the run like one on the
// command line, and help letters there have no effect.
TEST(Spine, DefaultSwitchesAreCheckedAndIgnoreTheHelp) {
    Fixture f;
    f.write("))-lq\n");
    e2e::RunResult result = f.run({});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.output.rfind(e2e::banner(f.module) + "Chybny prepinac nebo prikaz: Q\n\nSpousteni:", 0), 0u);

    f.write("))-?l\n");
    result = f.run({});
    EXPECT_EQ(result.output, f.intro() + "    0 soubor(u)\n");
    EXPECT_EQ(result.exit_code, 0);
}

// A bad letter is quoted with a control character as '?', also behind -a
// (the letter is the message's, no text anyone asked to see raw): from the
// default-switch line of an archive the packer wrote it could otherwise
// clear the screen or move the cursor. A line feed ends that line, so it
// never reaches the message.
TEST(Spine, ABadSwitchLetterIsQuotedWithoutItsControlCharacter) {
    e2e::TempDir dir;
    e2e::write_file(dir.file("A.TXT"), std::string("abc\n"));
    const std::string quoted = e2e::banner("SETUP.EXE") + "Chybny prepinac nebo prikaz: ";
    const struct {
        std::string comment;
        std::vector<std::string> arguments;
    } cases[] = {
        {"))-\x1b[2J\nVitejte\n", {}}, {"))-y\x07\n", {}}, {"))-\r\n", {}}, {"))-\t\n", {}},
        {"))-a\x1b[31m\n", {}},        {"", {"-l\x1b[2J"}},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(e2e::run_zuv({"--comment", c.comment, "SETUP.EXE", "A.TXT"}, dir.path()).exit_code, 0);
        e2e::RunResult usage = e2e::run_zedevu("SETUP.EXE", {"-q"}, dir.path());
        ASSERT_EQ(usage.output.rfind(quoted + "Q\n\n", 0), 0u);
        e2e::RunResult result = e2e::run_zedevu("SETUP.EXE", c.arguments, dir.path());
        EXPECT_EQ(result.output, quoted + "?" + usage.output.substr(quoted.size() + 1)) << c.comment;
        EXPECT_EQ(result.exit_code, 1) << c.comment;
    }
}

// The first switch argument fixes the switch character; a doubled one ends
// switch parsing.
TEST(Spine, TheSwitchCharacterRules) {
    Fixture f;
    f.write("");
    struct Case {
        std::vector<std::string> arguments;
        std::string output;
        int exit_code;
    } cases[] = {
        // '/y' after '-' is a file spec, so the question is asked.
        {{"-e", "/y"}, "Pokracovat s rozbalovanim? ", 1},
        // '--' ends the switches: '-l' is then a file spec.
        {{"--", "-l"}, "Pokracovat s rozbalovanim? ", 1},
        {{"/l", "--"}, "    0 soubor(u)\n", 0},
        {{"//", "/l"}, "Pokracovat s rozbalovanim? ", 1},
        {{"-", "-l"}, "    0 soubor(u)\n", 0},
        {{"-gy"}, "Pokracovat s rozbalovanim? ", 1},
        {{"-yg"}, "\nPostradam heslo\n", 1},
        {{"-t", "-g"}, "\nPostradam heslo\n", 1},
        {{"-tgSECRET"}, "    0 soubor(u)\n", 0},
        {{"-zl"}, "    0 soubor(u)\n", 0},
        {{"-*"}, "Pokracovat s rozbalovanim? ", 1},
    };
    for (const Case &c : cases) {
        e2e::RunResult result = f.run(c.arguments);
        std::string label = c.arguments[0] + " " + (c.arguments.size() > 1 ? c.arguments[1] : "");
        EXPECT_EQ(result.output, f.intro() + c.output) << label;
        EXPECT_EQ(result.exit_code, c.exit_code) << label;
    }
}

// With -y, -* silences everything from the banner on, fatal messages too.
TEST(Spine, StarWithYesSilencesTheRun) {
    Fixture f;
    f.write("komentar\n");
    e2e::RunResult result = f.run({"-*y", "-g"});
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.exit_code, 1);
    result = f.run({"-*yl"});
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.exit_code, 0);
    // A message raised before the redirection is still printed.
    result = e2e::run_zedevu("MISSING.EXE", {"-*y"}, f.dir.path());
    EXPECT_EQ(result.output, e2e::opening("MISSING.EXE") + "\nNemohu otevrit MISSING.EXE\n");
}

// Comments are shown with control characters as '?', unless -a is given;
// a letter of the code page is a letter (0xE9 is '\u00da' in 852).
TEST(Spine, CommentsHideControlCharactersUnlessAsked) {
    Fixture f;
    f.write("\x1b[31mred\x01\t\r\n\xe9x\n");
    e2e::RunResult result = f.run({"-l"});
    EXPECT_EQ(result.output, f.intro() + "?[31mred?\t\r\n\xc3\x9ax\n    0 soubor(u)\n");
    result = f.run({"-la"});
    EXPECT_EQ(result.output, f.intro() + "\x1b[31mred\x01\t\r\n\xc3\x9ax\n    0 soubor(u)\n");
}

// The -b dialogue: the target given is offered first; blanks mean the current
// directory; a drive letter gets its backslash.
TEST(Spine, TheTargetDirectoryDialogue) {
    Fixture f;
    f.write("");
    const std::string ask = "Kam se maji soubory rozbalit? (ENTER = aktivni adresar): ";
    e2e::RunResult result = f.run({"-bl"}, "  \t \n");
    EXPECT_EQ(result.output, f.intro() + ask + "    0 soubor(u)\n");
    EXPECT_EQ(result.exit_code, 0);

    result = f.run({"-bl", "OUT\\"}, "n\n a: \n");
    EXPECT_EQ(result.output, f.intro() + "\nRozbalit soubory do adresare OUT\\ ? " + ask + "    0 soubor(u)\n");

    result = f.run({"-bly", "out\\"}, "k\n");
    EXPECT_EQ(result.output, f.intro() + "\nRozbalit soubory do adresare OUT\\ ? ");
    EXPECT_EQ(result.exit_code, 1);

    // No input at all is an empty line: the current directory.
    result = f.run({"-bl"}, "");
    EXPECT_EQ(result.output, f.intro() + ask + "    0 soubor(u)\n");
    EXPECT_EQ(result.exit_code, 0);

    // The end of input at the question before it is Konec.
    result = f.run({"-bl", "OUT\\"}, "");
    EXPECT_EQ(result.output, f.intro() + "\nRozbalit soubory do adresare OUT\\ ? ");
    EXPECT_EQ(result.exit_code, 1);
}

// Members are walked by seeking over their data, extended headers included.
TEST(Spine, MembersAndExtendedHeadersArePassedOver) {
    Fixture f;
    zuv::Member a = stored("A.TXT", "hello");
    a.extended_headers = {Bytes(10, 0x55), Bytes(3, 0xAA)};
    f.write("", {a, stored("B.TXT", std::string(40000, 'b'))});
    e2e::RunResult result = f.run({"-t"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_NE(result.output.find("soubor(u)\n"), std::string::npos);
}

// The program name is the module's name after its directory.
TEST(Spine, TheBannerNamesTheModuleFileAndTheIntroItsPath) {
    Fixture f;
    f.write("");
    e2e::RunResult result = e2e::run_zedevu("./" + f.module, {"-l"}, f.dir.path());
    EXPECT_EQ(result.output,
              e2e::opening(f.module, "./" + f.module) + INTRO_DATE + "    0 soubor(u)\n");
}

// More than 64 file specs are fatal; 64 are accepted.
TEST(Spine, SixtyFourFileSpecsAreTheLimit) {
    Fixture f;
    f.write("");
    std::vector<std::string> arguments{"-l"};
    for (int i = 0; i < 64; i++) arguments.push_back("F" + std::to_string(i));
    e2e::RunResult result = f.run(arguments);
    EXPECT_EQ(result.exit_code, 0);
    arguments.push_back("ONE.MORE");
    result = f.run(arguments);
    EXPECT_EQ(result.output, e2e::opening(f.module) + "\nPrilis mnoho parametru\n");
    EXPECT_EQ(result.exit_code, 1);
}

}  // namespace

namespace {

// A question read from a console in raw mode is refused with a fatal message.
TEST(Spine, RawConsoleInputIsRefused) {
    Fixture f;
    f.write("");
    e2e::RunOptions options;
    options.raw_terminal_input = true;
    options.hold_input_open = true;
    options.timeout_seconds = 10;
    e2e::RunResult result = e2e::run_zedevu(f.module, {}, f.dir.path(), options);
    EXPECT_EQ(result.output, f.intro() + "Pokracovat s rozbalovanim? \nNemohu akceptovat vstup dat v rezimu RAW.  Zkuste prepinac /y.\n");
    EXPECT_EQ(result.exit_code, 1);
}

}  // namespace
