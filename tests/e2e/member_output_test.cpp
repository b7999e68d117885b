// Member output seen from outside: damaged code tables in compressed data,
// directory members, overwrite messages for long paths and text members.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "extract_fixture.h"

namespace {

using namespace extract_test;

const std::string ONE_BLOCK = progress({0, 100, 100}) + "OK   \n";
const std::string DAMAGED = "\nSoubor je poskozen\n";

// Compressed data whose first block header describes a code-length code of
// one symbol of length 1: half the code space, a damaged table.
//   16 bits block size 1, 5 bits count 1, 3 bits length 1, then zero fill.
const Bytes HALF_A_CODE = {0x00, 0x01, 0x09, 0x00, 0x00, 0x00};

zuv::Member damaged_member(const std::string &password) {
    zuv::Member m = member("BAD.BIN", sample_data(1000), 1);
    Bytes packed = HALF_A_CODE;
    m.password = password;
    m.password_modifier = 0x21;
    zuv::garble(packed, password, m.password_modifier);
    m.packed = packed;
    return m;
}

// A damaged table ends the run with "Soubor je poskozen" and exit code 1,
// under e and t alike; the member being written is removed, the one before
// it stays. Only a garbled member waits five seconds first (most likely a
// wrong password: guessing stays slow). The runs go side by side, so that
// the pauses overlap.
TEST(DamagedTables, EndTheRunAndOnlyAGarbledMemberPausesFirst) {
    struct Case {
        const char *what;
        std::vector<std::string> arguments;
        const char *password;
        std::string printed;
        e2e::RunResult result;
        double seconds;
    } cases[] = {
        {"extracting", {"-y"}, "", "Rozbaluji A.TXT, " + ONE_BLOCK + "Rozbaluji BAD.BIN, " + progress({0}), {}, 0},
        {"testing", {"-t"}, "", "Kontroluji A.TXT\n" + ONE_BLOCK + "Kontroluji BAD.BIN\n" + progress({0}), {}, 0},
        {"extracting garbled", {"-y", "-gheslo"}, "heslo",
         "Rozbaluji A.TXT, " + ONE_BLOCK + "Rozbaluji BAD.BIN, " + progress({0}), {}, 0},
        {"testing garbled", {"-t", "-gheslo"}, "heslo",
         "Kontroluji A.TXT\n" + ONE_BLOCK + "Kontroluji BAD.BIN\n" + progress({0}), {}, 0},
    };
    std::vector<Sfx> sfx(4);
    auto run = [&](size_t i) {
        auto start = std::chrono::steady_clock::now();
        cases[i].result = sfx[i].run(cases[i].arguments);
        cases[i].seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    for (size_t i = 0; i < 4; i++)
        sfx[i].write({text_member("A.TXT", "abc"), damaged_member(cases[i].password), text_member("C.TXT", "c")});
    std::vector<std::thread> runs;
    for (size_t i = 0; i < 4; i++) runs.emplace_back(run, i);
    for (std::thread &t : runs) t.join();
    for (size_t i = 0; i < 4; i++) {
        const Case &c = cases[i];
        EXPECT_EQ(c.result.output, sfx[i].intro() + c.printed + DAMAGED) << c.what;
        EXPECT_EQ(c.result.exit_code, 1) << c.what;
        std::vector<std::string> left = {"SETUP.EXE"};
        if (c.arguments[0] == "-y") left.insert(left.begin(), "A.TXT");
        EXPECT_EQ(e2e::list_directory(sfx[i].dir.path()), left) << c.what;
        if (*c.password)
            EXPECT_GE(c.seconds, 4.9) << c.what;
        else
            EXPECT_LT(c.seconds, 4.0) << c.what;
    }
}

// A directory member is not decoded: no progress, and its CRC passes only
// when the header's is 0, as the register's complement is then 0. -k adds
// its two lines as for any member.
TEST(DirectoryMembers, PassOnlyWithACrcOfZeroAndShowNoProgress) {
    zuv::Member bad = directory_member("BAD");
    bad.file_crc = 0x1234;
    struct Case {
        std::vector<std::string> arguments;
        std::string printed;
        int errors;
    } cases[] = {
        {{"-x", "-y"}, "Rozbaluji DOC, OK   \nRozbaluji BAD, Chyba v kontrolnim souctu (CRC)!\n", 1},
        {{"-x", "-y", "-k"},
         "Rozbaluji DOC, \nRozbaluji              0 bajtu, OK   \n"
         "Rozbaluji BAD, \nRozbaluji              0 bajtu, Chyba v kontrolnim souctu (CRC)!\n",
         1},
        {{"-t"}, "Kontroluji DOC\nOK   \nKontroluji BAD\nChyba v kontrolnim souctu (CRC)!\n", 1},
    };
    for (const Case &c : cases) {
        Sfx sfx;
        sfx.write({directory_member("DOC"), bad});
        e2e::RunResult result = sfx.run(c.arguments);
        EXPECT_EQ(result.output, sfx.intro() + c.printed + files_line(2) + errors_line(c.errors)) << c.arguments.back();
        EXPECT_EQ(result.exit_code, 1);
        bool extracted = c.arguments[0] == "-x";
        std::vector<std::string> left = {"SETUP.EXE"};
        if (extracted) left = {"BAD", "DOC", "SETUP.EXE"};
        EXPECT_EQ(e2e::list_directory(sfx.dir.path()), left);
    }
}

// A read-only directory (a DOS attribute that lets files be made inside it)
// keeps the host's write permission: the files of the members behind it can
// still be written by any user. A read-only file loses it.
TEST(DirectoryMembers, AReadOnlyDirectoryStaysWritableOnTheHost) {
    Sfx sfx;
    zuv::Member directory = directory_member("RO");
    directory.access_mode = 0x11;
    zuv::Member file = text_member("RO\\A.TXT", "a");
    file.access_mode = 0x21;
    sfx.write({directory, file});
    e2e::RunResult result = sfx.run({"-x", "-y"});
    EXPECT_EQ(result.output, sfx.intro() + "Rozbaluji RO, OK   \nRozbaluji RO\\A.TXT, " + ONE_BLOCK + files_line(2));
    struct stat info;
    ASSERT_EQ(stat(sfx.file("RO").c_str(), &info), 0);
    EXPECT_NE(info.st_mode & 0200, 0u);
    ASSERT_EQ(stat(sfx.file("RO/A.TXT").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0222, 0u);
}

// Paths longer than the 12-character column are printed whole, with no
// fill, in every overwrite message; the directory question shows the whole
// path too, also when only -n is given (it concerns existing files only).
TEST(OverwriteMessages, LongPathsArePrintedWhole) {
    struct Case {
        std::vector<std::string> switches;
        bool existing;
        uint32_t disk_stamp;
        const char *answer;
        std::string printed;
    } cases[] = {
        {{}, true, MEMBER_STAMP, "n\n", "C:\\OUT\\ABC.TXT na disku je stejny nebo novejsi. Prepsat? "},
        {{}, true, MEMBER_STAMP - 1, "n\n", "C:\\OUT\\ABC.TXT jiz na disku existuje. Prepsat? "},
        {{"-n"}, true, MEMBER_STAMP - 1, "", "C:\\OUT\\ABC.TXT jiz na disku existuje. "},
        {{"-f"}, false, 0, "", "C:\\OUT\\ABC.TXT neexistuje, "},
        {{"-n"}, false, 0, "n\n", "C:\\OUT\\ABC.TXT, mam vytvorit adresar? Nemohu otevrit C:\\OUT\\ABC.TXT\n"},
    };
    for (const Case &c : cases) {
        Sfx sfx;
        sfx.write({text_member("ABC.TXT", "new")});
        if (c.existing) {
            mkdir(sfx.file("OUT").c_str(), 0777);
            e2e::write_file(sfx.file("OUT/ABC.TXT"), "old");
            set_mtime(sfx.file("OUT/ABC.TXT"), c.disk_stamp);
        }
        e2e::RunOptions options;
        options.input = c.answer;
        options.env = {"ZEDEVU_DRIVE_C=" + sfx.dir.path()};
        std::vector<std::string> arguments = c.switches;
        arguments.insert(arguments.end(), {"-w", "C:\\OUT\\"});
        e2e::RunResult result = sfx.run(arguments, options);
        bool error = std::string(c.answer) == "n\n" && !c.existing;
        EXPECT_EQ(result.output, sfx.intro() + c.printed + "Preskakuji ABC.TXT\n" + files_line(0) +
                                     (error ? errors_line(1) : ""))
            << c.printed;
        EXPECT_EQ(result.exit_code, error ? 1 : 0) << c.printed;
    }
}

// A directory that cannot be made (here a name longer than the host takes)
// is named alone, and the walk ends; the open of the file then fails, one
// error, and the run goes on.
TEST(OverwriteMessages, ADirectoryThatCannotBeMadeIsNamedAlone) {
    Sfx sfx;
    std::string directory(300, 'N');
    sfx.write({text_member("OUT\\" + directory + "\\SUB\\A.TXT", "a"), text_member("B.TXT", "b")});
    e2e::RunResult result = sfx.run({"-x", "-y"});
    std::string path = "OUT\\" + directory + "\\SUB\\A.TXT";
    EXPECT_EQ(result.output, sfx.intro() + "Nemohu vytvorit adresar OUT\\" + directory + "\n" + "Nemohu otevrit " + path +
                                 "\nPreskakuji " + path + "\nRozbaluji B.TXT, " + ONE_BLOCK + files_line(1) + errors_line(1));
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(e2e::list_directory(sfx.file("OUT")), std::vector<std::string>{});
}

// A text member is written in text mode: each line feed as a carriage
// return and a line feed, while the CRC is that of the bytes as decoded
// (the run says OK). Binary members keep their bytes, line feeds included.
TEST(TextMembers, LineFeedsAreWrittenAsCarriageReturnAndLineFeed) {
    struct Case {
        const char *name;
        uint8_t file_type;
        uint8_t host_os;
        uint8_t method;
        Bytes written;
    } cases[] = {
        {"STORED.TXT", zuv::TYPE_TEXT, 0, 0, {'A', '\r', '\n', 'B', '\r', '\n'}},
        {"PACKED.TXT", zuv::TYPE_TEXT, 0, 1, {'A', '\r', '\n', 'B', '\r', '\n'}},
        {"UNIX.TXT", zuv::TYPE_TEXT, 2, 1, {'a', '\r', '\n', 'B', '\r', '\n'}},
        {"DATA.BIN", zuv::TYPE_BINARY, 0, 1, {0xE1, '\n', 'B', '\n'}},
    };
    std::vector<zuv::Member> members;
    for (const Case &c : cases) {
        zuv::Member m = member(c.name, c.file_type == zuv::TYPE_BINARY ? Bytes{0xE1, '\n', 'B', '\n'} : Bytes{'A', '\n', 'B', '\n'},
                               c.method);
        if (c.host_os) m.data[0] = 0xE1;
        m.file_type = c.file_type;
        m.host_os = c.host_os;
        members.push_back(m);
    }
    Sfx sfx;
    sfx.write(members);
    e2e::RunResult result = sfx.run({"-y", "-i"});
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_EQ(result.output.find("Chyba"), std::string::npos) << result.output;
    for (const Case &c : cases) EXPECT_EQ(e2e::read_file(sfx.file(c.name)), c.written) << c.name;
}

// A text member that cannot be written whole (a file size limit of 32768
// bytes, SIGXFSZ ignored so that the write itself fails) ends the run with
// the disk message, and nothing of it stays on disk.
TEST(TextMembers, AFailedWriteEndsTheRunWithoutAPartialFile) {
    Sfx sfx;
    zuv::Member big = member("BIG.TXT", sample_data(300000));
    big.file_type = zuv::TYPE_TEXT;
    sfx.write({big});
    e2e::RunResult result =
        e2e::run("/bin/sh", {"-c", "trap '' XFSZ; exec prlimit --fsize=32768 \"$@\"", "sh", ZEDEVU_BINARY, "SETUP.EXE", "-y"},
                 sfx.dir.path());
    // The first block, 26624 bytes and its carriage returns, fits.
    EXPECT_EQ(result.output, sfx.intro() + "Rozbaluji BIG.TXT, " + progress({0, 8}) +
                                 "\nNedokazu zapsat data do souboru!  Neni jiz zaplnen disk?\n");
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(e2e::list_directory(sfx.dir.path()), std::vector<std::string>{"SETUP.EXE"});
}

}  // namespace
