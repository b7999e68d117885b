// The native extractor's Linux habits beside its DOS command line: target
// directories written with '/', plain archives without a stub, --help and
// --version, and names in the DOS code page shown and written as UTF-8.
#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/stat.h>

#include <cstdio>

#include "extract_fixture.h"
#include "project_version.h"

namespace {

using namespace extract_test;

// An argument ending in '/' is a target directory exactly as one ending
// in '\': the same output and the same files, whether the directory is
// there (in another case) or still to be made, and as the answer to -b.
TEST(NativeHabits, ATargetDirectoryMayEndInASlash) {
    struct Case {
        std::vector<std::string> dos, linux_style;
        const char *existing;  // a directory made before the run, or null
        const char *input;
    } cases[] = {
        {{"-x", "-y", "out\\"}, {"-x", "-y", "out/"}, nullptr, ""},
        {{"-x", "-y", "out\\"}, {"-x", "-y", "out/"}, "out", ""},
        {{"-e", "-y", "a\\b\\"}, {"-e", "-y", "a/b/"}, "A", ""},
        {{"-x", "-w", "-m", "out\\"}, {"-x", "-w", "-m", "out/"}, nullptr, ""},
        {{"-x", "-y", "-b"}, {"-x", "-y", "-b"}, nullptr, "deep\\er\\\n"},
    };
    const char *linux_inputs[] = {"", "", "", "", "deep/er/\n"};
    int index = 0;
    for (const Case &c : cases) {
        std::string runs[2], trees[2];
        int codes[2];
        for (int linux_spelling = 0; linux_spelling < 2; linux_spelling++) {
            Sfx sfx;
            sfx.write({text_member("A.TXT", "abc"), text_member("SUB\\B.TXT", "bcd")});
            if (c.existing) mkdir(sfx.file(c.existing).c_str(), 0777);
            e2e::RunResult result = sfx.run(linux_spelling ? c.linux_style : c.dos,
                                            linux_spelling ? linux_inputs[index] : c.input);
            runs[linux_spelling] = result.output;
            codes[linux_spelling] = result.exit_code;
            trees[linux_spelling] = tree(sfx.dir.path());
        }
        EXPECT_EQ(runs[1], runs[0]) << index;
        EXPECT_EQ(codes[1], 0) << index << runs[1];
        EXPECT_EQ(trees[1], trees[0]) << index;
        EXPECT_NE(trees[1].find("B.TXT=bcd"), std::string::npos) << index << trees[1];
        index++;
    }
}

// Natively a '/' in a file spec is read as '\', as it is in a target
// directory: each spec selects with '/' exactly what it selects with '\',
// in a listing, a test and an extraction alike.
TEST(NativeHabits, ASlashInAFileSpecIsABackslash) {
    struct Case {
        std::vector<std::string> dos, linux_style;
        int selected;
    } cases[] = {
        {{"-l", "cz\\*.txt"}, {"-l", "cz/*.txt"}, 2},
        {{"-t", "CZ\\A.TXT", "EN\\*.*"}, {"-t", "CZ/A.TXT", "EN/*.*"}, 2},
        {{"-x", "-y", "out\\", "cz\\sub\\*.*"}, {"-x", "-y", "out/", "cz/sub/*.*"}, 1},
        {{"-l", "-p", "cz\\*.*"}, {"-l", "-p", "cz/*.*"}, 2},
    };
    for (const Case &c : cases) {
        std::string runs[2], trees[2];
        for (int linux_spelling = 0; linux_spelling < 2; linux_spelling++) {
            Sfx sfx;
            sfx.write({text_member("CZ\\A.TXT", "a"), text_member("CZ\\B.TXT", "b"), text_member("CZ\\SUB\\C.TXT", "c"),
                       text_member("EN\\A.TXT", "e"), text_member("A.TXT", "top")});
            e2e::RunResult result = sfx.run(linux_spelling ? c.linux_style : c.dos);
            runs[linux_spelling] = result.output;
            trees[linux_spelling] = tree(sfx.dir.path());
            EXPECT_EQ(result.exit_code, 0) << c.linux_style.back() << result.output;
        }
        EXPECT_EQ(runs[1], runs[0]) << c.linux_style.back();
        EXPECT_EQ(trees[1], trees[0]) << c.linux_style.back();
        std::string count = c.dos[0] == "-l" ? " files " : " soubor(u)\n";
        char selected[32];
        snprintf(selected, sizeof selected, "%5d", c.selected);
        EXPECT_NE(runs[1].find(selected + count), std::string::npos) << c.linux_style.back() << runs[1];
    }
}

// A plain archive, as zuv --archive-only writes it, lists, tests and
// extracts exactly as the self-extracting file of the same members.
TEST(NativeHabits, APlainArchiveReadsLikeASelfExtractingFile) {
    e2e::TempDir sources;
    e2e::write_file(sources.file("A.TXT"), std::string("alpha\n"));
    mkdir(sources.file("DOC").c_str(), 0777);
    e2e::write_file(sources.file("DOC/B.BIN"), sample_data(70000));
    e2e::TempDir made[2];  // the self-extracting file, the plain archive
    for (int plain = 0; plain < 2; plain++) {
        std::vector<std::string> arguments = {"--date", "2024-05-06 07:08:10", made[plain].file("SETUP.EXE"), "A.TXT",
                                              "DOC"};
        if (plain) arguments.insert(arguments.begin(), "--archive-only");
        e2e::RunResult packed = e2e::run_zuv(arguments, sources.path());
        ASSERT_EQ(packed.exit_code, 0) << packed.output << packed.errors;
    }
    ASSERT_NE(e2e::read_file(made[1].file("SETUP.EXE"))[0], 'M');
    for (std::vector<std::string> arguments : {std::vector<std::string>{"-l"}, {"-v"}, {"-t"}, {"-x", "-y", "out/"}}) {
        e2e::RunResult results[2];
        for (int plain = 0; plain < 2; plain++) results[plain] = e2e::run_zedevu("SETUP.EXE", arguments, made[plain].path());
        EXPECT_EQ(results[1].output, results[0].output) << arguments[0];
        EXPECT_EQ(results[1].exit_code, 0) << arguments[0] << results[1].output;
    }
    EXPECT_EQ(tree(made[1].path(), "OUT"), tree(made[0].path(), "OUT"));
    EXPECT_TRUE(e2e::read_file(made[1].file("OUT/DOC/B.BIN")) == sample_data(70000));
}

// A file that is neither a DOS program nor an archive is still refused:
// damaged when the search passes its limit, unreadable when it ends first.
TEST(NativeHabits, AFileWithoutAnArchiveIsStillRefused) {
    const char *const READ_ERROR = "Nedokazu precist data z archivu!  Neni archiv poskozen?";
    struct Case {
        std::string content;
        const char *message;
    } cases[] = {
        {std::string(31000, 'x'), "Hlavicka archivovaneho souboru je poskozena"},
        {"plain text, no archive\n", READ_ERROR},
        {"", READ_ERROR},
        {"M", READ_ERROR},
    };
    for (const Case &c : cases) {
        e2e::TempDir dir;
        e2e::write_file(dir.file("TEXT.ZUV"), c.content);
        e2e::RunResult result = e2e::run_zedevu("TEXT.ZUV", {"-l"}, dir.path());
        EXPECT_EQ(result.output, e2e::opening("TEXT.ZUV") + "\n" + c.message + "\n")
            << c.content.size();
        EXPECT_EQ(result.exit_code, 1);
    }
}

// A first argument --help prints the English usage text and --version the
// project's version, on standard output with status 0, whatever follows;
// the module never runs.
TEST(NativeHabits, HelpAndVersionComeInTheLinuxWay) {
    e2e::TempDir dir;
    e2e::RunResult version = e2e::run(ZEDEVU_BINARY, {"--version"}, dir.path());
    EXPECT_EQ(version.output, std::string("zedevu (ZEDEVU) ") + ZEDEVU_VERSION + "\n");
    EXPECT_EQ(version.errors, "");
    EXPECT_EQ(version.exit_code, 0);
    e2e::RunResult help = e2e::run(ZEDEVU_BINARY, {"--help", "-x", "-y"}, dir.path());
    EXPECT_EQ(help.errors, "");
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.output.rfind("usage: zedevu MODULE [ARGUMENT...]\n", 0), 0u) << help.output;
    // Every command and switch letter of the DOS command line has its line.
    for (const char *letter : {"e", "l", "t", "v", "x", "a", "b", "c", "d", "f", "g", "i", "k", "m", "n", "o", "p", "s",
                               "u", "w", "y", "z", "*", "?"})
        EXPECT_NE(help.output.find(std::string("\n  ") + letter + "  "), std::string::npos) << letter;
    for (const char *word : {"Ano (yes)", "Ne (no)", "Konec (quit)", "Exit status: 0", "ZEDEVU_DRIVE_X",
                             "ZEDEVU_CODEPAGE", "TZ ", "binfmt", "./--help", "plain archive"})
        EXPECT_NE(help.output.find(word), std::string::npos) << word;
    size_t line_start = 0;
    for (size_t end; (end = help.output.find('\n', line_start)) != std::string::npos; line_start = end + 1)
        EXPECT_LE(end - line_start, 79u) << help.output.substr(line_start, end - line_start);
    EXPECT_EQ(e2e::list_directory(dir.path()), std::vector<std::string>{});
}

// A module file really named --help runs when given with its directory.
TEST(NativeHabits, AModuleNamedHelpIsGivenWithItsDirectory) {
    Sfx sfx;
    sfx.module = "--help";
    sfx.write({text_member("A.TXT", "abc")});
    sfx.module = "./--help";
    e2e::RunResult result = sfx.run({"-t"});
    EXPECT_EQ(result.output, e2e::opening("--help", "./--help") + "Archiv vytvoren   : 2024-05-06 07:08:10\n" +
                                 "Kontroluji A.TXT\n" + progress({0, 100, 100}) + "OK   \n" + files_line(1));
    EXPECT_EQ(result.exit_code, 0);
}

// Names in code page 852 and their UTF-8 forms.
const char PRILIS_852[] = "P\xfc\xd6LI\xe6.TXT";          // PŘÍLIŠ.TXT
const char PRILIS_UTF8[] = "P\xc5\x98\xc3\x8dLI\xc5\xa0.TXT";
const char ZLUTOUCKY_852[] = "\xa6lu\x9cou\x9fk\xec k\x85\xe5\n";  // Žluťoučký kůň
const char ZLUTOUCKY_UTF8[] = "\xc5\xbdlu\xc5\xa5ou\xc4\x8dk\xc3\xbd k\xc5\xaf\xc5\x88\n";

// bytes of a DOS code page in UTF-8, converted by iconv.
std::string utf8_of(const std::string &bytes, const char *code_page) {
    iconv_t cd = iconv_open("UTF-8", code_page);
    std::string out(bytes.size() * 4, '\0');
    char *in_at = const_cast<char *>(bytes.data()), *out_at = &out[0];
    size_t in_left = bytes.size(), out_left = out.size();
    iconv(cd, &in_at, &in_left, &out_at, &out_left);
    iconv_close(cd);
    out.resize(out.size() - out_left);
    return out;
}

e2e::RunOptions with_code_page(const std::string &code_page) {
    e2e::RunOptions options;
    if (!code_page.empty()) options.env = {"ZEDEVU_CODEPAGE=" + code_page};
    return options;
}

// A member with a CP852 name and comment is written and shown in UTF-8,
// in 852 by default: the console output is the raw output converted, and
// the file has its UTF-8 name; with raw both are the bytes as stored.
TEST(NativeHabits, NamesAndCommentsInTheCodePageBecomeUtf8) {
    zuv::Member member = text_member(std::string("DOC\\") + PRILIS_852, "obsah");
    member.comment = ZLUTOUCKY_852;
    for (std::vector<std::string> arguments : {std::vector<std::string>{"-v"}, {"-x", "-y", "out/"}}) {
        std::string raw_output, converted_output;
        for (const char *code_page : {"raw", "", "852"}) {
            Sfx sfx;
            sfx.main.comment = ZLUTOUCKY_852;
            sfx.write({member});
            e2e::RunResult result = sfx.run(arguments, with_code_page(code_page));
            EXPECT_EQ(result.exit_code, 0) << code_page << result.output;
            if (arguments[0] == "-x") {
                EXPECT_EQ(e2e::list_directory(sfx.file("OUT/DOC")),
                          std::vector<std::string>{*code_page == 'r' ? PRILIS_852 : PRILIS_UTF8}) << code_page;
            }
            if (*code_page == 'r')
                raw_output = result.output;
            else
                EXPECT_EQ(result.output, utf8_of(raw_output, "CP852")) << code_page;
            converted_output = result.output;
        }
        EXPECT_NE(raw_output.find(PRILIS_852), std::string::npos) << raw_output;
        EXPECT_NE(converted_output.find(PRILIS_UTF8), std::string::npos) << converted_output;
        EXPECT_NE(converted_output.find(ZLUTOUCKY_UTF8), std::string::npos) << converted_output;
    }
}

// ZEDEVU_CODEPAGE chooses any page iconv knows, by number or name; one it
// does not know ends the run before anything happens.
TEST(NativeHabits, TheCodePageIsChosenByItsNumberOrName) {
    struct Case {
        const char *code_page;
        const char *file_name;
    } cases[] = {
        {"437", "\xc3\xbc.TXT"},    // 0x81 is ü
        {"850", "\xc3\xbc.TXT"},
        {"IBM852", "\xc3\xbc.TXT"},
        {"866", "\xd0\x91.TXT"},    // 0x81 is Б
    };
    for (const Case &c : cases) {
        Sfx sfx;
        sfx.write({text_member("\x81.TXT", "x")});
        e2e::RunResult result = sfx.run({"-y"}, with_code_page(c.code_page));
        EXPECT_EQ(result.exit_code, 0) << c.code_page << result.output;
        EXPECT_EQ(sfx.content(c.file_name), "x") << c.code_page;
    }
    Sfx sfx;
    sfx.write({text_member("A.TXT", "x")});
    e2e::RunResult result = sfx.run({"-y"}, with_code_page("CP-NONE"));
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors, "zedevu: ZEDEVU_CODEPAGE names a code page iconv does not know: 'CP-NONE'\n");
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_FALSE(e2e::file_exists(sfx.file("A.TXT")));
}

// The command line is read in the page: a file spec typed in
// UTF-8 selects the member by its DOS bytes, and a target directory typed
// in UTF-8 is made under that name; an existing directory in another case
// of the page's letters is found, and an existing file so too.
TEST(NativeHabits, TheCommandLineAndExistingNamesMeetTheCodePage) {
    Sfx sfx;
    sfx.write({text_member(std::string("P\xfc\xd6LI\xe6\\") + PRILIS_852, "new"), text_member("OTHER.TXT", "o")});
    mkdir(sfx.file("v\xc3\xbdstup").c_str(), 0777);                        // výstup
    mkdir(sfx.file("v\xc3\xbdstup/p\xc5\x99\xc3\xadli\xc5\xa1").c_str(), 0777);  // příliš
    e2e::write_file(sfx.file("v\xc3\xbdstup/p\xc5\x99\xc3\xadli\xc5\xa1/p\xc5\x99\xc3\xadli\xc5\xa1.txt"),
                    std::string("old"));
    e2e::RunResult result = sfx.run({"-x", "-w", "v\xc3\xbdstup/", PRILIS_UTF8}, "ano\n");
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_NE(result.output.find(std::string("V\xc3\xbdSTUP\\P\xc5\x98\xc3\x8dLI\xc5\xa0\\") + PRILIS_UTF8 +
                                 " na disku je stejny nebo novejsi. Prepsat? "),
              std::string::npos)
        << result.output;
    EXPECT_EQ(tree(sfx.dir.path(), "v\xc3\xbdstup"),
              "v\xc3\xbdstup/p\xc5\x99\xc3\xadli\xc5\xa1/\nv\xc3\xbdstup/p\xc5\x99\xc3\xadli\xc5\xa1/p\xc5\x99\xc3\xadli\xc5"
              "\xa1.txt=new\n");
    EXPECT_EQ(result.output.find("OTHER.TXT"), std::string::npos) << result.output;
}

// The answer to -b is read in the page as the command line is: a target
// directory typed there in UTF-8 is the directory the same text makes as
// an argument, with ASCII in front of it, under raw, and where the page
// lacks a character (no directory is then made under that name, for the
// argument as for the answer: the run ends with one error).
TEST(NativeHabits, TheTargetDirectoryTypedAtThePromptMeetsTheCodePage) {
    const std::string prompt = "Kam se maji soubory rozbalit? (ENTER = aktivni adresar): ";
    const std::string prilis = "P\xc5\x98\xc3\x8dLI\xc5\xa0";  // PŘÍLIŠ
    const struct {
        std::string typed;
        const char *code_page;
        std::string extracted;  // the file on disk, where it is fixed
        int exit_code;
    } cases[] = {
        {prilis, "", prilis + "/A.TXT", 0},
        {"OUT/" + prilis + " \xc5\xbd", "852", "OUT/" + prilis + " \xc5\xbd/A.TXT", 0},  // Ž
        {prilis, "raw", prilis + "/A.TXT", 0},
        {prilis + " \xe6\xbc\xa2", "", "", 1},  // 漢
        {"OUT", "", "OUT/A.TXT", 0},
    };
    for (const auto &c : cases) {
        std::string trees[2];
        e2e::RunResult runs[2];
        bool extracted = false;
        for (int at_prompt = 0; at_prompt < 2; at_prompt++) {
            Sfx sfx;
            sfx.write({text_member("A.TXT", "abc")});
            e2e::RunOptions options = with_code_page(c.code_page);
            if (at_prompt) options.input = c.typed + "\n";
            runs[at_prompt] = sfx.run(at_prompt ? std::vector<std::string>{"-e", "-y", "-i", "-b"}
                                                : std::vector<std::string>{"-e", "-y", "-i", c.typed + "/"},
                                      options);
            std::remove(sfx.file(sfx.module).c_str());
            trees[at_prompt] = tree(sfx.dir.path());
            if (at_prompt && !c.extracted.empty())
                extracted = e2e::file_exists(sfx.file(c.extracted)) && sfx.content(c.extracted) == "abc";
        }
        const std::string intro = runs[0].output.substr(0, runs[0].output.find('\n', runs[0].output.find("Archiv vytvoren")) + 1);
        EXPECT_EQ(runs[1].output, intro + prompt + runs[0].output.substr(intro.size())) << c.typed;
        EXPECT_EQ(runs[1].exit_code, c.exit_code) << c.typed;
        EXPECT_EQ(trees[1], trees[0]) << c.typed;
        EXPECT_TRUE(c.extracted.empty() || extracted) << c.typed << "\n" << trees[1];
    }
}

}  // namespace
