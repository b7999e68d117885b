// Passwords with national letters: zuv makes the key of the password's
// bytes in the archive's code page, the bytes a DOS user types, so that
// the stub opens what zuv garbled with the same password, and zuv reads
// it back with the password given, read from a file or typed. And zuv -p,
// extraction to standard output as the first argument.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "harness.h"
#include "read_fixture.h"

namespace {

using zuv::Bytes;

const char CREATED[] = "2024-01-02 03:04:06";

// A text that compresses and bytes that do not: both kinds of member data
// go through the keystream.
struct Packed {
    const char *name;
    Bytes data;
};

std::vector<Packed> packed_files() {
    Bytes text = e2e::bytes_of("Ahoj svete, ahoj svete, ahoj svete!\nDruhy radek.\n");
    Bytes binary;
    for (int i = 0; i < 3000; i++) binary.push_back((uint8_t)(i * 7 + i / 256));
    return {{"A.TXT", text}, {"B.BIN", binary}};
}

// zuv packs the files into S.EXE in dir with the password and the page.
// The files' time is CREATED, so that the members' stamps (and the
// password modifier, their low byte) are the same in every run.
e2e::RunResult pack(const e2e::TempDir &dir, const std::string &password, const std::string &code_page) {
    const time_t created_utc = 1704164646;
    const struct utimbuf times = {created_utc, created_utc};
    for (const Packed &file : packed_files()) {
        e2e::write_file(dir.file(file.name), file.data);
        utime(dir.file(file.name).c_str(), &times);
    }
    std::vector<std::string> arguments = {"--date", CREATED, "--password", password, "--codepage", code_page, "S.EXE"};
    for (const Packed &file : packed_files()) arguments.push_back(file.name);
    return e2e::run_zuv(arguments, dir.path());
}

void expect_files(const std::string &directory, const std::string &label) {
    for (const Packed &file : packed_files())
        EXPECT_EQ(e2e::read_file(directory + "/" + file.name), file.data) << label << " " << file.name;
}

// What zedevu prints when every member comes out whole.
std::string extracted_by_zedevu() {
    std::string text = e2e::opening("S.EXE", "../S.EXE") + "Archiv vytvoren   : " + CREATED + "\n";
    for (const Packed &file : packed_files())
        text += std::string("Rozbaluji ") + file.name + ",    0%\b\b\b\b\b 100%\b\b\b\b\bOK   \n";
    return text + "    2 soubor(u)\n";
}

struct PasswordCase {
    const char *password;   // UTF-8, as typed on Linux
    const char *code_page;
    const char *page_bytes; // the same password in the page: what DOS types
};

const PasswordCase PASSWORDS[] = {
    {"příliš", "852", "p\xfd\xa1li\xe7"},
    {"ŽLUŤOUČKÝ", "852", "\xa6L\x55\x9bOU\xac\x4b\xed"},
    {"heslo-123", "852", "heslo-123"},
    {"heslo-123", "437", "heslo-123"},
    {"Müller-ñé", "437", "M\x81ller-\xa4\x82"},
};

// A password packed by zuv opens in zedevu typed the same way on Linux,
// typed in the page's bytes as on DOS (the page raw), and in zuv given on
// the command line, in a file, or typed at the terminal.
TEST(ZuvPassword, WhatZuvGarblesOpensWithThePasswordTypedAnywhere) {
    for (const PasswordCase &c : PASSWORDS) {
        std::string label = std::string(c.password) + " in " + c.code_page;
        e2e::TempDir dir;
        e2e::RunResult packed = pack(dir, c.password, c.code_page);
        ASSERT_EQ(packed.exit_code, 0) << label << packed.errors;
        EXPECT_EQ(packed.errors, "") << label;

        struct Typing {
            const char *page;
            std::string password;
        };
        const Typing typings[] = {{c.code_page, c.password}, {"raw", c.page_bytes}};
        for (const Typing &typing : typings) {
            std::string out = std::string("zedevu-") + typing.page;
            mkdir(dir.file(out).c_str(), 0755);
            e2e::RunOptions options;
            options.env = {std::string("ZEDEVU_CODEPAGE=") + typing.page};
            e2e::RunResult result = e2e::run_zedevu("../S.EXE", {"-y", "-g" + typing.password}, dir.file(out), options);
            EXPECT_EQ(result.output, extracted_by_zedevu()) << label << " " << typing.page;
            EXPECT_EQ(result.exit_code, 0) << label << " " << typing.page;
            expect_files(dir.file(out), label + " zedevu " + typing.page);
        }

        e2e::write_file(dir.file("PW"), std::string(c.password) + "\n");
        e2e::RunOptions terminal;
        terminal.raw_terminal_input = true;
        terminal.hold_input_open = true;
        terminal.input = std::string(c.password) + "\n";
        struct Giving {
            const char *what;
            std::vector<std::string> options;
            e2e::RunOptions run;
            const char *prompt;
        };
        const Giving givings[] = {
            {"given", {"--password", c.password}, {}, ""},
            {"from a file", {"--password-file", "PW"}, {}, ""},
            {"typed", {}, terminal, "Password for S.EXE: \n"},
        };
        for (const Giving &giving : givings) {
            std::string out = std::string("zuv-") + giving.what;
            std::vector<std::string> arguments = {"-x", "S.EXE", "--codepage", c.code_page, "-C", out};
            arguments.insert(arguments.end(), giving.options.begin(), giving.options.end());
            e2e::RunResult result = e2e::run_zuv(arguments, dir.path(), giving.run);
            EXPECT_EQ(result.output, "A.TXT\nB.BIN\n") << label << " " << giving.what;
            EXPECT_EQ(result.errors, giving.prompt) << label << " " << giving.what;
            EXPECT_EQ(result.exit_code, 0) << label << " " << giving.what;
            expect_files(dir.file(out), label + " zuv " + giving.what);
        }
    }
}

// An ASCII password makes the same key in every page: the archive's bytes
// are those of the same password in another page.
TEST(ZuvPassword, AnAsciiPasswordGarblesAlikeInEveryPage) {
    e2e::TempDir in_852, in_437;
    ASSERT_EQ(pack(in_852, "heslo-123", "852").exit_code, 0);
    ASSERT_EQ(pack(in_437, "heslo-123", "437").exit_code, 0);
    EXPECT_EQ(e2e::read_file(in_852.file("S.EXE")), e2e::read_file(in_437.file("S.EXE")));
}

// A password with a character the page lacks could never be typed on DOS:
// packing refuses it as a bad command line and writes nothing.
TEST(ZuvPassword, PackingRefusesAPasswordThePageCannotSpell) {
    struct Case {
        std::vector<std::string> options;
        const char *error;
    };
    const Case cases[] = {
        {{"--password", "příliš", "--codepage", "437"},
         "zuv: the password cannot be typed on DOS: 'ř' (U+0159) is not in code page 437\n"},
        {{"--codepage", "852", "--password", "año"},
         "zuv: the password cannot be typed on DOS: 'ñ' (U+00F1) is not in code page 852\n"},
        {{"--password-file", "PW"}, "zuv: the password cannot be typed on DOS: '€' (U+20AC) is not in code page 852\n"},
    };
    for (const Case &c : cases) {
        e2e::TempDir dir;
        e2e::write_file(dir.file("A.TXT"), "a\n");
        e2e::write_file(dir.file("PW"), "cena 5€\n");
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(), {"S.EXE", "A.TXT"});
        e2e::RunResult result = e2e::run_zuv(arguments, dir.path());
        EXPECT_EQ(result.errors, std::string(c.error) + "Try 'zuv --help' for more information.\n");
        EXPECT_EQ(result.exit_code, 2);
        EXPECT_FALSE(e2e::file_exists(dir.file("S.EXE")));
    }
}

// When reading, a password the page cannot spell matches nothing typed on
// DOS: zuv says so and tries its UTF-8 bytes, which open only a member an
// earlier zuv garbled with them; elsewhere the member fails as with a
// wrong password. A password file that is no UTF-8 holds the page's bytes
// already, as a DOS editor writes them.
TEST(ZuvPassword, ReadingSaysWhenAPasswordCannotBeTypedOnDos) {
    const std::string warning =
        "zuv: the password cannot be typed on DOS: 'ř' (U+0159) is not in code page 437; it is tried as its UTF-8 bytes\n";
    zuv::Member utf8_keyed = extract_test::text_member("OLD.TXT", "stary\n");
    utf8_keyed.password = "příliš";
    zuv::Member page_keyed = extract_test::text_member("NEW.TXT", "novy\n");
    page_keyed.password = "p\xfd\xa1li\xe7";
    struct Case {
        std::vector<std::string> options;
        const char *out;
        std::string errors;
        int status;
    };
    const Case cases[] = {
        {{"--codepage", "437", "--password", "příliš"}, "OLD.TXT\n",
         warning + "zuv: P.EXE: NEW.TXT: CRC mismatch: the data are damaged, or the password is wrong\n", 1},
        {{"--password", "příliš"}, "NEW.TXT\n",
         "zuv: P.EXE: OLD.TXT: CRC mismatch: the data are damaged, or the password is wrong\n", 1},
        {{"--password-file", "PW852"}, "NEW.TXT\n",
         "zuv: P.EXE: OLD.TXT: CRC mismatch: the data are damaged, or the password is wrong\n", 1},
    };
    for (const Case &c : cases) {
        e2e::TempDir dir;
        e2e::write_file(dir.file("P.EXE"),
                        read_test::sfx_of(zuv::build_archive(read_test::sample_main_header(), {utf8_keyed, page_keyed})));
        e2e::write_file(dir.file("PW852"), "p\xfd\xa1li\xe7\n");
        std::vector<std::string> arguments = {"-x", "P.EXE", "-C", "out"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        e2e::RunResult result = e2e::run_zuv(arguments, dir.path());
        std::string label = ::testing::PrintToString(c.options);
        EXPECT_EQ(result.output, c.out) << label;
        EXPECT_EQ(result.errors, c.errors) << label;
        EXPECT_EQ(result.exit_code, c.status) << label;
        // The member that opened is there; the one that failed left nothing.
        std::string opened = std::string(c.out).substr(0, strlen(c.out) - 1);
        EXPECT_EQ(read_test::tree_of(dir.file("out")), (std::map<std::string, std::string>{{opened, opened == "OLD.TXT" ? "stary\n" : "novy\n"}}))
            << label;
    }
}

// -p and --to-stdout as the first argument extract to standard output, as
// unzip -p does; what does not go with standard output is refused.
TEST(ZuvToStdout, DashPAsTheFirstArgumentExtractsToStandardOutput) {
    e2e::TempDir dir;
    ASSERT_EQ(pack(dir, "heslo-123", "852").exit_code, 0);
    const std::string text = read_test::text_of(packed_files()[0].data), binary = read_test::text_of(packed_files()[1].data);
    struct Case {
        std::vector<std::string> arguments;
        std::string out;
        std::string errors;
        int status;
    };
    const std::string try_help = "Try 'zuv --help' for more information.\n";
    const Case cases[] = {
        {{"-p", "S.EXE", "--password", "heslo-123"}, text + binary, "", 0},
        {{"--to-stdout", "S.EXE", "--password", "heslo-123", "--", "B.BIN"}, binary, "", 0},
        {{"-p", "--password", "heslo-123", "S.EXE", "--", "*.TXT"}, text, "", 0},
        {{"-p", "S.EXE", "--password", "heslo-123", "--", "C.TXT"}, "", "zuv: C.TXT: no member matches\n", 11},
        {{"-p", "S.EXE", "-C", "out"}, "", "zuv: --to-stdout and --directory do not go together\n" + try_help, 2},
        {{"-p", "S.EXE", "--overwrite"}, "", "zuv: --to-stdout writes no file that could be there already\n" + try_help, 2},
        {{"-p"}, "", "zuv: no FILE to read given\n" + try_help, 2},
        {{"-p", "S.EXE", "-x"}, "", "zuv: --extract comes first, as the mode, and only once\n" + try_help, 2},
    };
    for (const Case &c : cases) {
        e2e::RunResult result = e2e::run_zuv(c.arguments, dir.path());
        std::string label = ::testing::PrintToString(c.arguments);
        EXPECT_EQ(result.output, c.out) << label;
        EXPECT_EQ(result.errors, c.errors) << label;
        EXPECT_EQ(result.exit_code, c.status) << label;
        EXPECT_FALSE(e2e::file_exists(dir.file("out"))) << label;
    }
}

// Bash offers the mode -p as a first argument, beside --to-stdout from
// zuv's own --help.
TEST(ZuvToStdout, BashCompletionOffersDashPFirst) {
    e2e::TempDir dir;
    std::string script = std::string("source '") + ZUV_COMPLETION + "'; COMP_WORDS=('" + ZUV_BINARY +
                         "' -); COMP_CWORD=1; _zuv; printf '%s\\n' \"${COMPREPLY[@]}\"";
    e2e::RunResult result = e2e::run("/bin/bash", {"-c", script}, dir.path());
    EXPECT_EQ(result.exit_code, 0) << result.errors;
    for (const char *offered : {"\n-p\n", "\n--to-stdout\n", "\n-x\n"})
        EXPECT_NE(("\n" + result.output).find(offered), std::string::npos) << offered << result.output;
}

}  // namespace
