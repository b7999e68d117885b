// The native extractor's Linux habits beside its DOS command line: target
// directories written with '/', plain archives without a stub, --help and
// --version, and names in the DOS code page shown and written as UTF-8.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "extract_fixture.h"
#include "project_version.h"

namespace {

using namespace extract_test;

// Every file below root, as "path=content" lines, sorted.
std::string tree(const std::string &root, const std::string &relative = "") {
    std::string out;
    for (const std::string &name : e2e::list_directory(root + "/" + relative)) {
        std::string path = relative.empty() ? name : relative + "/" + name;
        struct stat info;
        stat((root + "/" + path).c_str(), &info);
        if (S_ISDIR(info.st_mode)) {
            out += path + "/\n" + tree(root, path);
        } else {
            zuv::Bytes data = e2e::read_file(root + "/" + path);
            out += path + "=" + std::string(data.begin(), data.end()) + "\n";
        }
    }
    return out;
}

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
        EXPECT_EQ(result.output, e2e::banner("TEXT.ZUV") + "Zpracovavam archiv: TEXT.ZUV\n\n" + c.message + "\n")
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
    for (const char *word : {"Ano (yes)", "Ne (no)", "Konec (quit)", "Exit status: 0", "ZEDEVU_DRIVE_X", "TZ ", "binfmt", "./--help", "plain archive"})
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
    EXPECT_EQ(result.output, e2e::banner("--help") + "Zpracovavam archiv: ./--help\nArchiv vytvoren   : 2024-05-06 07:08:10\n" +
                                 "Kontroluji A.TXT\n" + progress({0, 100, 100}) + "OK   \n" + files_line(1));
    EXPECT_EQ(result.exit_code, 0);
}

}  // namespace
