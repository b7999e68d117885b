// Names typed on the command line or at the console that the DOS code page
// cannot spell (ñ, €, ï in code page 852): an existing file or directory
// of that very spelling is used, nothing new is made under such a name,
// and the name is shown as it was typed. Names the page holds keep the DOS
// behaviour: a new target directory is made in upper case.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include "extract_fixture.h"

namespace {

using namespace extract_test;

const char CREATED[] = "2024-05-06 07:08:10";

// zuv packs the files (name=content each) of a fresh source directory into
// module in dir, with the archive date CREATED; the sources go again.
void pack(const e2e::TempDir &dir, const std::string &module, const std::vector<std::string> &files,
          const std::vector<std::string> &options = {}) {
    e2e::TempDir sources;
    std::vector<std::string> arguments = options;
    arguments.insert(arguments.end(), {"--date", CREATED, dir.file(module)});
    for (const std::string &file : files) {
        std::string name = file.substr(0, file.find('='));
        e2e::write_file(sources.file(name), file.substr(name.size() + 1));
        arguments.push_back(name);
    }
    e2e::RunResult packed = e2e::run_zuv(arguments, sources.path());
    ASSERT_EQ(packed.exit_code, 0) << packed.output << packed.errors;
}

e2e::RunOptions with(const std::string &input, const std::string &code_page = "") {
    e2e::RunOptions options;
    options.input = input;
    if (!code_page.empty()) options.env = {"ZEDEVU_CODEPAGE=" + code_page};
    return options;
}

// What the DOS build prints when it cannot make the target directory
// DIRECTORY for A.TXT: the directory, the file, the skip and the count.
std::string cannot_make(const std::string &directory) {
    return "Nemohu vytvorit adresar " + directory + "\nNemohu otevrit " + directory + "\\A.TXT\nPreskakuji A.TXT\n" +
           files_line(0) + errors_line(1);
}

std::string extracted_into(const std::string &directory) {
    return "Rozbaluji A.TXT        do " + directory + "\\A.TXT, OK   \n" + files_line(1);
}

// A target directory typed with characters the page lacks goes into the
// directory of exactly that spelling, and into no other; where there is
// none it is refused as DOS refuses a directory it cannot make, and nothing
// is made. Spellings the page holds, and new directories below an existing
// one, are made in upper case as before.
TEST(TypedNames, ATargetDirectoryThePageCannotSpellIsFoundByItsOwnBytesAndNeverMade) {
    const std::string prompt = "Kam se maji soubory rozbalit? (ENTER = aktivni adresar): ";
    struct Case {
        std::vector<std::string> arguments;
        std::string input;
        std::vector<std::string> existing;  // directories made first
        std::string printed;                // after the intro
        int exit_code;
        std::string tree;                   // of the directory, the module left out
    } cases[] = {
        {{"-y", "-i", "a\xc3\xb1o/"}, "", {"a\xc3\xb1o"}, extracted_into("A\xc3\xb1O"), 0,
         "a\xc3\xb1o/\na\xc3\xb1o/A.TXT=abc\n"},
        {{"-y", "-i", "a\xc3\xb1o/"}, "", {}, cannot_make("A\xc3\xb1O"), 1, ""},
        // Another case of the same letters is another name.
        {{"-y", "-i", "a\xc3\xb1o/"}, "", {"A\xc3\x91O", "A\xc3\xb1o"}, cannot_make("A\xc3\xb1O"), 1,
         "A\xc3\x91O/\nA\xc3\xb1o/\n"},
        {{"-y", "-i", "a\xc3\xb1o/sub/"}, "", {"a\xc3\xb1o"}, extracted_into("A\xc3\xb1O\\SUB"), 0,
         "a\xc3\xb1o/\na\xc3\xb1o/SUB/\na\xc3\xb1o/SUB/A.TXT=abc\n"},
        {{"-y", "-i", "x\xe2\x82\xac\\"}, "", {"x\xe2\x82\xac"}, extracted_into("X\xe2\x82\xac"), 0,
         "x\xe2\x82\xac/\nx\xe2\x82\xac/A.TXT=abc\n"},
        {{"-y", "-i", "-b"}, "a\xc3\xb1o\n", {"a\xc3\xb1o"}, prompt + extracted_into("A\xc3\xb1O"), 0,
         "a\xc3\xb1o/\na\xc3\xb1o/A.TXT=abc\n"},
        {{"-y", "-i", "-b"}, "  a\xc3\xb1o/ \n", {}, prompt + cannot_make("A\xc3\xb1O"), 1, ""},
        // Asked first, as for any directory that is not there.
        {{"-i", "a\xc3\xb1o/"}, "a\na\n", {},
         "Pokracovat s rozbalovanim? A\xc3\xb1O\\A.TXT, mam vytvorit adresar? " + cannot_make("A\xc3\xb1O"), 1, ""},
        // The page holds these: made in upper case, as DOS makes them.
        {{"-y", "-i", "c\xc3\xadl/"}, "", {}, extracted_into("C\xc3\xadL"), 0, "C\xc3\xadL/\nC\xc3\xadL/A.TXT=abc\n"},
        {{"-y", "-i", "out/"}, "", {}, extracted_into("OUT"), 0, "OUT/\nOUT/A.TXT=abc\n"},
    };
    for (const Case &c : cases) {
        e2e::TempDir dir;
        pack(dir, "SETUP.EXE", {"A.TXT=abc"});
        for (const std::string &existing : c.existing) mkdir(dir.file(existing).c_str(), 0777);
        e2e::RunResult result = e2e::run_zedevu("SETUP.EXE", c.arguments, dir.path(), with(c.input));
        std::string what = c.arguments.back() + " " + c.input;
        EXPECT_EQ(result.output, e2e::intro("SETUP.EXE", CREATED) + c.printed) << what;
        EXPECT_EQ(result.exit_code, c.exit_code) << what;
        std::remove(dir.file("SETUP.EXE").c_str());
        std::string expected = c.tree;
        for (const std::string &existing : c.existing)
            if (expected.find(existing + "/") == std::string::npos) expected = existing + "/\n" + expected;
        EXPECT_EQ(tree(dir.path()), expected) << what;
    }
}

// A module file named with characters the page lacks is read and named
// as it was given, in the banner and the archive line alike, also below a
// directory of such a name. (zuv itself stores no such name: the file is
// renamed once packed.)
TEST(TypedNames, AModuleThePageCannotSpellIsShownAsGiven) {
    const std::string tested = "Kontroluji A.TXT\n" + progress({0, 100, 100}) + "OK   \n" + files_line(1);
    struct Case {
        std::string directory, name;
    } cases[] = {
        {"", "\xc3\xbcn\xc3\xaf\xe2\x82\xac.exe"},                  // ünï€.exe
        {"d\xc3\xadr\xe2\x82\xac", "\xc3\xbcn\xc3\xaf\xe2\x82\xac.exe"},  // dír€/ünï€.exe
        {"", "p\xc5\x99\xc3\xadli\xc5\xa1.exe"},                    // příliš.exe, in the page
    };
    for (const Case &c : cases) {
        e2e::TempDir dir;
        std::string module = c.directory.empty() ? c.name : c.directory + "/" + c.name;
        if (!c.directory.empty()) mkdir(dir.file(c.directory).c_str(), 0777);
        pack(dir, "SETUP.EXE", {"A.TXT=abc"});
        std::rename(dir.file("SETUP.EXE").c_str(), dir.file(module).c_str());
        e2e::RunResult result = e2e::run_zedevu(module, {"-t"}, dir.path());
        EXPECT_EQ(result.output, e2e::opening(c.name, module) + "Archiv vytvoren   : " + CREATED + "\n" + tested)
            << module;
        EXPECT_EQ(result.exit_code, 0) << module;
    }
}

// A file spec with characters the page lacks selects no member: not the
// one whose stored bytes are the spec's UTF-8 read as page bytes (XÔéČ.TXT
// holds the bytes of "X€"). What the page holds selects as before.
TEST(TypedNames, AFileSpecThePageCannotSpellSelectsNothing) {
    struct Case {
        std::string spec;
        int selected;
    } cases[] = {
        {"x\xe2\x82\xac.txt", 0},        // x€.txt
        {"x\xe2\x82\xac*.*", 0},
        {"?\xe2\x82\xac*.*", 0},
        {"x\xc3\x94\xc3\xa9\xc4\x8c.txt", 1},  // xÔéČ.txt: the member's own name
        {"x*.txt", 1},
    };
    for (const Case &c : cases) {
        e2e::TempDir dir;
        pack(dir, "SETUP.EXE", {"X\xc3\x94\xc3\xa9\xc4\x8c.TXT=x", "A.TXT=abc"}, {"--keep-case"});
        e2e::RunResult result = e2e::run_zedevu("SETUP.EXE", {"-t", "-i", c.spec}, dir.path());
        std::string printed = c.selected ? "Kontroluji X\xc3\x94\xc3\xa9\xc4\x8c.TXT\nOK   \n" : "";
        EXPECT_EQ(result.output, e2e::intro("SETUP.EXE", CREATED) + printed + files_line(c.selected)) << c.spec;
        EXPECT_EQ(result.exit_code, 0) << c.spec;
    }
}

// In a page of two-byte characters whose second byte may be '\' or a
// letter (932, which the start-up check takes), a typed character of that
// kind (表 is 0x95 0x5C, ヂ 0x83 0x61) is passed as one the page lacks: no
// '\' of it splits the path and no upper case turns it into another
// character (ア is 0x83 0x41). A stored name that such a '\' splits
// leaves its first part ending inside a character, which no host name
// spells: the member is refused before anything is written. A file spec
// or a password keeps the page's bytes.
TEST(TypedNames, TwoByteCharactersWithABackslashOrALetterAsSecondByteStayWhole) {
    const std::string hyo = "\xe8\xa1\xa8", dji = "\xe3\x83\x82";  // 表, ヂ
    struct Case {
        std::string module, target;
        std::vector<std::string> existing;
        std::string printed;
        int exit_code;
        std::string tree;
    } cases[] = {
        {"SETUP.EXE", "A" + hyo + "/", {}, cannot_make("A" + hyo), 1, ""},
        {"SETUP.EXE", "A" + hyo + "/", {"A" + hyo}, extracted_into("A" + hyo), 0, "A" + hyo + "/\nA" + hyo + "/A.TXT=abc\n"},
        {"SETUP.EXE", dji + "/", {}, cannot_make(dji), 1, ""},
        {hyo + ".exe", "out/", {}, extracted_into("OUT"), 0, "OUT/\nOUT/A.TXT=abc\n"},
    };
    for (const Case &c : cases) {
        e2e::TempDir dir;
        pack(dir, "SETUP.EXE", {"A.TXT=abc"});
        std::rename(dir.file("SETUP.EXE").c_str(), dir.file(c.module).c_str());
        for (const std::string &existing : c.existing) mkdir(dir.file(existing).c_str(), 0777);
        e2e::RunResult result = e2e::run_zedevu(c.module, {"-y", "-i", c.target}, dir.path(), with("", "932"));
        EXPECT_EQ(result.output, e2e::intro(c.module, CREATED) + c.printed) << c.target;
        EXPECT_EQ(result.exit_code, c.exit_code) << c.target;
        std::remove(dir.file(c.module).c_str());
        std::string expected = c.tree;
        if (!c.existing.empty() && c.tree.empty()) expected = c.existing[0] + "/\n";
        EXPECT_EQ(tree(dir.path()), expected) << c.target;
    }
    Sfx sfx;
    sfx.write({text_member("A\x95\\B.TXT", "split"), text_member("C.TXT", "c")});
    e2e::RunResult result = sfx.run({"-x", "-y", "-i"}, with("", "932"));
    EXPECT_EQ(result.output, sfx.intro() + "Nemohu otevrit A" + hyo + "B.TXT\nPreskakuji A" + hyo + "B.TXT\nRozbaluji C.TXT, OK   \n" +
                                 files_line(1) + errors_line(1));
    EXPECT_EQ(result.exit_code, 1);
    std::remove(sfx.file(sfx.module).c_str());
    EXPECT_EQ(tree(sfx.dir.path()), "C.TXT=c\n");
    // A file spec is matched on the page's bytes, as DOS matches it, and a
    // password is those bytes: both keep them.
    Sfx specs;
    zuv::Member garbled = text_member("\x83\x61.TXT", std::string(40, 'd'));
    garbled.password = "\x95\x5c";  // 表
    specs.write({garbled, text_member("C.TXT", "c")});
    result = specs.run({"-t", "-i", "-g" + hyo, dji + ".txt"}, with("", "932"));
    EXPECT_EQ(result.output, specs.intro() + "Kontroluji " + dji + ".TXT\nOK   \n" + files_line(1));
    EXPECT_EQ(result.exit_code, 0);
}

// A password is no name: its bytes are the key, and one with characters
// the page lacks keeps the bytes it was typed in, as an earlier zuv
// garbled with it (zuv now refuses to pack with one), after either switch
// character and behind other switch letters.
TEST(TypedNames, APasswordThePageCannotSpellKeepsItsBytes) {
    const std::string password = "contrase\xc3\xb1" "a";  // contraseña
    for (const std::vector<std::string> &arguments : {std::vector<std::string>{"-t", "-i", "-g" + password},
                                                      {"/t", "/i", "/g" + password},
                                                      {"-t", "-iyg" + password}}) {
        e2e::TempDir dir;
        // Longer than the password, so that every byte of it garbles some.
        zuv::MainHeader main;
        main.date_time = zuv::dos_stamp(2024, 5, 6, 7, 8, 10);  // CREATED
        zuv::Member garbled = text_member("A.TXT", std::string(40, 'x'));
        garbled.password = password;
        e2e::write_file(dir.file("SETUP.EXE"), zuv::make_sfx(zuv::minimal_stub(), zuv::build_archive(main, {garbled})));
        e2e::RunResult result = e2e::run_zedevu("SETUP.EXE", arguments, dir.path());
        EXPECT_EQ(result.output, e2e::intro("SETUP.EXE", CREATED) + "Kontroluji A.TXT\nOK   \n" + files_line(1))
            << arguments.back();
        EXPECT_EQ(result.exit_code, 0) << arguments.back();
    }
}

}  // namespace
