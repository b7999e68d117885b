// Round trips: zuv packs, zedevu extracts, and the files are byte for byte
// the ones packed.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string.h>

#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "common/test_helpers.h"
#include "default_stub.h"
#include "harness.h"

namespace {

using test_helpers::random_bytes;

const uint32_t SEED = 4711;

zuv::Bytes word_text(size_t n, uint32_t seed) {
    static const char *const WORDS[] = {"archiv", "soubor", "adresar", "rozbalit", "okno", "kod", "delka",
                                        "pozice", "blok", "hlavicka", "\n", "the", "window", "match", "code"};
    std::mt19937 random(seed);
    zuv::Bytes out;
    while (out.size() < n) {
        const char *w = WORDS[random() % (sizeof WORDS / sizeof *WORDS)];
        out.insert(out.end(), w, w + strlen(w));
        out.push_back(' ');
    }
    out.resize(n);
    return out;
}

struct Fixture {
    const char *name;
    zuv::Bytes data;
};

// Files of every kind that matters to the compressor: sizes 0 and 1, runs,
// every byte value, text, incompressible data, several windows, and a
// repeat exactly one window back.
std::vector<Fixture> fixtures() {
    zuv::Bytes all;
    for (int i = 0; i < 512; i++) all.push_back((uint8_t)i);
    zuv::Bytes window = random_bytes(26624, SEED + 1);
    zuv::Bytes twice = window;
    twice.insert(twice.end(), window.begin(), window.end());
    zuv::Bytes long_runs;
    for (int i = 0; i < 50; i++) long_runs.insert(long_runs.end(), 300 + i, (uint8_t)('a' + i % 3));
    return {
        {"EMPTY.DAT", {}},
        {"ONE.DAT", {0x7F}},
        {"RUNS.DAT", long_runs},
        {"ALL256.DAT", all},
        {"TEXT.TXT", word_text(40000, SEED + 2)},
        {"RANDOM.DAT", random_bytes(30000, SEED + 3)},
        {"LARGE.DAT", word_text(200000, SEED + 4)},
        {"WINDOW.DAT", twice},
    };
}

void write_fixtures(const e2e::TempDir &dir, const std::vector<Fixture> &files) {
    mkdir(dir.file("in").c_str(), 0755);
    mkdir(dir.file("in/SUB").c_str(), 0755);
    for (const Fixture &f : files) e2e::write_file(dir.file(std::string("in/SUB/") + f.name), f.data);
}

void expect_extracted(const e2e::TempDir &dir, const std::string &where, const std::vector<Fixture> &files,
                      const std::string &label) {
    for (const Fixture &f : files)
        EXPECT_EQ(e2e::read_file(dir.file(where + f.name)), f.data) << label << " " << f.name;
}

// Each method's self-extracting file extracts with paths to the very bytes
// packed, and the test command finds every member sound.
TEST(ZuvRoundTrip, EveryMethodExtractsTheFilesPacked) {
    std::cout << "seed " << SEED << "\n";
    std::vector<Fixture> files = fixtures();
    for (const char *method : {"0", "1", "2", "3"}) {
        e2e::TempDir dir;
        write_fixtures(dir, files);
        e2e::RunResult packed = e2e::run_zuv({"--method", method, "--base", "in", "SFX.EXE", "in/SUB"}, dir.path());
        ASSERT_EQ(packed.exit_code, 0) << packed.errors;
        mkdir(dir.file("out").c_str(), 0755);
        e2e::RunResult run = e2e::run_zedevu("../SFX.EXE", {"-x", "-y", "-i"}, dir.file("out"));
        EXPECT_EQ(run.exit_code, 0) << run.output;
        expect_extracted(dir, "out/SUB/", files, std::string("method ") + method);
        e2e::RunResult test = e2e::run_zedevu("SFX.EXE", {"-t", "-y", "-i"}, dir.path());
        EXPECT_EQ(test.exit_code, 0) << test.output;
        EXPECT_NE(test.output.find("    9 soubor(u)\n"), std::string::npos) << test.output;
    }
}

// The whole console output of an extraction steered by the comment's
// default-switch line (not shown), with a directory and two compressed files.
TEST(ZuvRoundTrip, ConsoleOutputOfAnExtraction) {
    e2e::TempDir dir;
    mkdir(dir.file("DOC").c_str(), 0755);
    e2e::write_file(dir.file("DOC/A.TXT"), word_text(3000, SEED + 5));
    e2e::write_file(dir.file("B.TXT"), std::string("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\n"));
    e2e::RunResult packed = e2e::run_zuv(
        {"--date", "1996-07-05 17:22:24", "--comment", ")) -y -i\nVitejte", "SETUP.EXE", "DOC", "B.TXT"}, dir.path());
    ASSERT_EQ(packed.exit_code, 0) << packed.errors;
    mkdir(dir.file("out").c_str(), 0755);
    e2e::RunResult run = e2e::run_zedevu("../SETUP.EXE", {}, dir.file("out"));
    EXPECT_EQ(run.output, e2e::opening("SETUP.EXE", "../SETUP.EXE") +
                              "Archiv vytvoren   : 1996-07-05 17:22:24\n"
                              "Vitejte\n"
                              "Rozbaluji DOC, OK   \n"
                              "Rozbaluji DOC\\A.TXT, OK   \n"
                              "Rozbaluji B.TXT, OK   \n"
                              "    3 soubor(u)\n");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(e2e::read_file(dir.file("out/DOC/A.TXT")), e2e::read_file(dir.file("DOC/A.TXT")));
    EXPECT_EQ(e2e::read_file(dir.file("out/B.TXT")), e2e::read_file(dir.file("B.TXT")));
}

// Garbled members, stored and compressed, with one- and many-character
// passwords, decrypt to the packed bytes; a wrong password does not.
TEST(ZuvRoundTrip, GarbledMembersNeedTheirPassword) {
    std::vector<Fixture> files = fixtures();
    struct Case {
        const char *method;
        const char *password;
        const char *modifier;  // empty: the packer's own per-member choice
    };
    const Case cases[] = {{"0", "k", ""}, {"1", "k", "200"}, {"2", "Dlouhe heslo 123", ""}, {"3", "xy", "0"}};
    for (const Case &c : cases) {
        e2e::TempDir dir;
        write_fixtures(dir, files);
        std::vector<std::string> args{"--method", c.method, "--password", c.password, "--base", "in/SUB"};
        if (*c.modifier) args.insert(args.end(), {"--modifier", c.modifier});
        args.insert(args.end(), {"SFX.EXE", "in/SUB"});
        e2e::RunResult packed = e2e::run_zuv(args, dir.path());
        ASSERT_EQ(packed.exit_code, 0) << packed.errors;
        e2e::RunResult run = e2e::run_zedevu("SFX.EXE", {"-e", "-y", "-i", std::string("-g") + c.password}, dir.path());
        EXPECT_EQ(run.exit_code, 0) << c.password << "\n" << run.output;
        expect_extracted(dir, "", files, std::string("password ") + c.password);
        // A stored member fails its CRC at once; a compressed one would
        // pause five seconds on its damaged tables first.
        if (*c.method == '0') {
            e2e::RunResult wrong = e2e::run_zedevu("SFX.EXE", {"-t", "-y", "-i", "-gwrong"}, dir.path());
            EXPECT_NE(wrong.output.find("Chyba v kontrolnim souctu (CRC)!"), std::string::npos) << wrong.output;
            EXPECT_EQ(wrong.exit_code, 1);
        }
    }
}

// A password read from a file (its line end dropped) or from standard input
// garbles exactly as the same password on the command line.
TEST(ZuvRoundTrip, APasswordFileGarblesAsThePasswordItHolds) {
    e2e::TempDir dir;
    e2e::write_file(dir.file("A.TXT"), std::string("secret text\n"));
    e2e::write_file(dir.file("PW.TXT"), std::string("Dlouhe heslo\r\nnot this line\n"));
    const std::vector<std::string> common{"--date", "1996-07-05 17:22:24", "--archive-name", "SETUP.EXE"};
    auto pack = [&](std::vector<std::string> password, const std::string &output, const std::string &input) {
        std::vector<std::string> args = common;
        args.insert(args.end(), password.begin(), password.end());
        args.insert(args.end(), {output, "A.TXT"});
        e2e::RunOptions options;
        options.input = input;
        e2e::RunResult packed = e2e::run_zuv(args, dir.path(), options);
        EXPECT_EQ(packed.exit_code, 0) << packed.errors;
        return e2e::read_file(dir.file(output));
    };
    zuv::Bytes given = pack({"--password", "Dlouhe heslo"}, "GIVEN.EXE", "");
    EXPECT_EQ(pack({"--password-file", "PW.TXT"}, "FILE.EXE", ""), given);
    EXPECT_EQ(pack({"--password-file", "-"}, "STDIN.EXE", "Dlouhe heslo\n"), given);
    e2e::RunResult run = e2e::run_zedevu("FILE.EXE", {"-t", "-i", "-gDlouhe heslo"}, dir.path());
    EXPECT_NE(run.output.find("Kontroluji A.TXT\nOK   \n"), std::string::npos) << run.output;
}

// Compressed members of incompressible data, which the command line would
// store, still round-trip when the library is asked to compress them.
TEST(ZuvRoundTrip, IncompressibleDataCompressedByForce) {
    e2e::TempDir dir;
    std::vector<zuv::Member> members;
    for (uint8_t method = 1; method <= 3; method++) {
        zuv::Member m;
        m.name = "R" + std::to_string(method) + ".DAT";
        m.data = random_bytes(70000 + method, SEED + 10 + method);
        m.method = method;
        members.push_back(m);
    }
    zuv::MainHeader main;
    e2e::write_file(dir.file("SFX.EXE"), zuv::make_sfx(zuv::minimal_stub(), zuv::build_archive(main, members)));
    e2e::RunResult run = e2e::run_zedevu("SFX.EXE", {"-e", "-y", "-i"}, dir.path());
    EXPECT_EQ(run.exit_code, 0) << run.output;
    for (const zuv::Member &m : members) EXPECT_EQ(e2e::read_file(dir.file(m.name)), m.data) << m.name;
}

// A text member from another host comes out with bit 7 of every byte
// cleared; from MS-DOS it comes out as packed; both with CR LF line ends.
TEST(ZuvRoundTrip, TextMembersFromAnotherHostAreMaskedToSevenBits) {
    for (const char *host : {"0", "2"}) {
        e2e::TempDir dir;
        e2e::write_file(dir.file("NOTE.TXT"), std::string("caf\xe9 \xc1\r\nok\n"));
        e2e::RunResult packed = e2e::run_zuv({"--text", "--host", host, "SFX.EXE", "NOTE.TXT"}, dir.path());
        ASSERT_EQ(packed.exit_code, 0) << packed.errors;
        mkdir(dir.file("out").c_str(), 0755);
        e2e::RunResult run = e2e::run_zedevu("../SFX.EXE", {"-e", "-y", "-i"}, dir.file("out"));
        EXPECT_EQ(run.exit_code, 0) << run.output;
        std::string expected = *host == '0' ? "caf\xe9 \xc1\r\nok\r\n" : "cafi A\r\nok\r\n";
        EXPECT_EQ(e2e::read_file(dir.file("out/NOTE.TXT")), e2e::bytes_of(expected)) << host;
    }
}

// A sealed file carries FLAG_SECURED and the envelope's position, which is
// where the 120-byte envelope behind the archive begins; the extractor finds
// it intact and shows its signature.
TEST(ZuvRoundTrip, ASealedFileShowsItsSignature) {
    e2e::TempDir dir;
    e2e::write_file(dir.file("A.TXT"), std::string("sealed\n"));
    e2e::RunResult packed =
        e2e::run_zuv({"--seal", "Firma XY, 1996", "--date", "1996-07-05 17:22:24", "SFX.EXE", "A.TXT"}, dir.path());
    ASSERT_EQ(packed.exit_code, 0) << packed.errors;
    zuv::Bytes sfx = e2e::read_file(dir.file("SFX.EXE"));
    size_t main = zuv::default_stub().size() + 4;
    EXPECT_EQ(sfx[main + 4], zuv::FLAG_SECURED);
    uint32_t position = (uint32_t)(sfx[main + 20] | sfx[main + 21] << 8 | sfx[main + 22] << 16 | sfx[main + 23] << 24);
    EXPECT_EQ(position, sfx.size() - 120);
    e2e::RunResult run = e2e::run_zedevu("SFX.EXE", {"-t", "-y", "-i"}, dir.path());
    EXPECT_EQ(run.output, e2e::intro("SFX.EXE", "1996-07-05 17:22:24") +
                              "*** Overuji platnost bezpecnostni obalky ... Bezpecnostni obalka je neporusena!\n"
                              "Kontroluji A.TXT\n"
                              "OK   \n"
                              "    1 soubor(u)\n"
                              "\n"
                              "*** Neporusena bezpecnostni obalka obsahuje tento podpis:\n"
                              "*** Firma XY, 1996\n");
    EXPECT_EQ(run.exit_code, 0);
}

}  // namespace
