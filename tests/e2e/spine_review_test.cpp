// The run's spine where the native build must behave as the DOS stub does:
// console input read as a DOS text stream, and a module path that names a
// directory. Whole outputs and exit codes compared.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "harness.h"

namespace {

const std::string MODULE = "SETUP.EXE";
const uint32_t CREATED = zuv::dos_stamp(1996, 7, 5, 17, 22, 24);

std::string intro(const std::string &comment) {
    return e2e::intro(MODULE, "1996-07-05 17:22:24", comment);
}

void write_module(const e2e::TempDir &dir, const std::string &comment) {
    zuv::MainHeader main;
    main.comment = comment;
    main.date_time = CREATED;
    e2e::write_file(dir.file(MODULE), zuv::make_sfx(zuv::minimal_stub(), zuv::build_archive(main, {})));
}

// The DOS text stream drops every carriage return before the program sees
// it, so input that holds only carriage returns up to its end is no line at
// all: a question ends the run as at the end of input, with no re-prompt,
// and the target directory is the current one.
// A carriage return inside a line vanishes as well.
TEST(SpineReview, CarriageReturnsAloneBeforeTheEndOfInputAreNoAnswer) {
    e2e::TempDir dir;
    write_module(dir, "");
    const std::string question = "Pokracovat s rozbalovanim? ";
    const std::string ask = "Kam se maji soubory rozbalit? (ENTER = aktivni adresar): ";
    struct Case {
        std::vector<std::string> arguments;
        std::string input;
        std::string after_intro;
        int exit_code;
    } cases[] = {
        {{}, "\r", question, 1},
        {{}, "\r\r", question, 1},
        {{}, "x\n\r", question + "Ano, Ne, nebo Konec? ", 1},
        {{}, "a\rno\n", question + "    0 soubor(u)\n", 0},
        {{}, "\ra\r\n", question + "    0 soubor(u)\n", 0},
        {{"-bl"}, "\r", ask + "    0 soubor(u)\n", 0},
        {{"-bl"}, "\r\n", ask + "    0 soubor(u)\n", 0},
    };
    for (const Case &c : cases) {
        e2e::RunOptions options;
        options.input = c.input;
        e2e::RunResult result = e2e::run_zedevu(MODULE, c.arguments, dir.path(), options);
        std::string label = (c.arguments.empty() ? std::string("(none)") : c.arguments[0]) + " input of " +
                            std::to_string(c.input.size()) + " bytes";
        EXPECT_EQ(result.output, intro("") + c.after_intro) << label;
        EXPECT_EQ(result.exit_code, c.exit_code) << label;
    }
}

// DOS cannot open a directory as a file: a module path naming one gets the
// message for a module file that cannot be opened, not a read error.
TEST(SpineReview, AModulePathNamingADirectoryCannotBeOpened) {
    e2e::TempDir dir;
    ASSERT_EQ(mkdir(dir.file(MODULE).c_str(), 0777), 0);
    e2e::RunResult result = e2e::run_zedevu(MODULE, {"-l"}, dir.path());
    EXPECT_EQ(result.output, e2e::opening(MODULE) + "\nNemohu otevrit " + MODULE + "\n");
    EXPECT_EQ(result.exit_code, 1);
}


// A display program that logs the notices it is given.
const char LOG_SCRIPT[] = "#!/bin/sh\necho \"$*\" >> NOTICES.LOG\n";

std::string notices_in(const e2e::TempDir &dir) {
    if (!e2e::file_exists(dir.file("NOTICES.LOG"))) return "";
    zuv::Bytes bytes = e2e::read_file(dir.file("NOTICES.LOG"));
    return std::string(bytes.begin(), bytes.end());
}

// With -d the start notice goes out before the module file is opened, so
// even when it cannot be; a run that ends with a fatal message sends no end
// notice, and a whole run ends with one for the last header read.
TEST(SpineReview, TheDisplayProgramsStartAndEndNotices) {
    zuv::Layout layout;
    zuv::MainHeader main;
    main.date_time = CREATED;
    zuv::Member member;
    member.name = "A.TXT";
    member.data = e2e::bytes_of("abc");
    zuv::Bytes archive = zuv::build_archive(main, {member, member}, &layout);
    zuv::Bytes damaged = archive;
    damaged[layout.member_headers[1] + 8] ^= 0x01;
    const std::string before = e2e::opening(MODULE);
    struct Case {
        const char *what;
        zuv::Bytes archive;  // empty: no module file at all
        std::string output;
        std::string notices;
    } cases[] = {
        {"no module file", {}, before + "\nNemohu otevrit " + MODULE + "\n", "SETUP.EXE + 0 0 0 +\n"},
        {"a damaged second header", damaged,
         intro("") + "Kontroluji A.TXT\nOK   \n\nChyba CRC v hlavicce archivovaneho souboru\n",
         "SETUP.EXE + 0 0 0 +\nSETUP.EXE A.TXT 3 0 3 T\nSETUP.EXE A.TXT 3 3 0 T\nSETUP.EXE A.TXT 3 3 0 T\n"},
        {"a whole run", archive, intro("") + "Kontroluji A.TXT\nOK   \nKontroluji A.TXT\nOK   \n    2 soubor(u)\n",
         "SETUP.EXE + 0 0 0 +\nSETUP.EXE A.TXT 3 0 3 T\nSETUP.EXE A.TXT 3 3 0 T\nSETUP.EXE A.TXT 3 3 0 T\n"
         "SETUP.EXE A.TXT 3 0 3 T\nSETUP.EXE A.TXT 3 3 0 T\nSETUP.EXE A.TXT 3 3 0 T\nSETUP.EXE A.TXT 3 0 0 -\n"},
    };
    for (const Case &c : cases) {
        e2e::TempDir dir;
        e2e::write_file(dir.file("ZUV$DISP.EXE"), std::string(LOG_SCRIPT));
        chmod(dir.file("ZUV$DISP.EXE").c_str(), 0755);
        if (!c.archive.empty()) e2e::write_file(dir.file(MODULE), zuv::make_sfx(zuv::minimal_stub(), c.archive));
        e2e::RunResult result = e2e::run_zedevu(MODULE, {"-t", "-d"}, dir.path());
        EXPECT_EQ(result.output, c.output) << c.what;
        EXPECT_EQ(result.exit_code, c.archive == archive ? 0 : 1) << c.what;
        EXPECT_EQ(notices_in(dir), c.notices) << c.what;
    }
}


// The -b answer loses its outer blanks and tabs, is uppercased and gets a
// backslash, so a drive letter alone names the root of that drive (here a
// host directory through ZEDEVU_DRIVE_A); blanks alone mean the current
// directory.
TEST(SpineReview, TheTargetDirectoryAnswerBecomesAPathPrefix) {
    zuv::MainHeader main;
    main.date_time = CREATED;
    zuv::Member member;
    member.name = "A.TXT";
    member.data = e2e::bytes_of("abc");
    member.date_time = CREATED;
    const std::string ask = "Kam se maji soubory rozbalit? (ENTER = aktivni adresar): ";
    struct Case {
        std::string answer;
        std::string shown_target;  // as the extraction message names it
        std::string written;       // where the file lands, below the case's directory
    } cases[] = {
        {" \ta: \t\n", "A:\\A.TXT", "drive_a/A.TXT"},
        {"nov\n", "NOV\\A.TXT", "NOV/A.TXT"},
        {"Out\\\n", "OUT\\A.TXT", "Out/A.TXT"},
        {" \t \n", "", "A.TXT"},
    };
    for (const Case &c : cases) {
        e2e::TempDir dir;
        mkdir(dir.file("drive_a").c_str(), 0777);
        mkdir(dir.file("Out").c_str(), 0777);
        e2e::write_file(dir.file(MODULE), zuv::make_sfx(zuv::minimal_stub(), zuv::build_archive(main, {member})));
        e2e::RunOptions options;
        options.input = c.answer;
        options.env = {"ZEDEVU_DRIVE_A=" + dir.file("drive_a")};
        e2e::RunResult result = e2e::run_zedevu(MODULE, {"-byi"}, dir.path(), options);
        std::string extracted = c.shown_target.empty() ? "Rozbaluji A.TXT, " : "Rozbaluji A.TXT        do " + c.shown_target + ", ";
        EXPECT_EQ(result.output, intro("") + ask + extracted + "OK   \n    1 soubor(u)\n") << c.answer;
        EXPECT_EQ(result.exit_code, 0) << c.answer;
        EXPECT_TRUE(e2e::file_exists(dir.file(c.written))) << c.written;
    }
}

}  // namespace
