// Files zuv garbled with a password of Czech letters, extracted by the DOS
// stub under DOSBox with the password typed as DOS has it, in the code
// page's bytes: every member comes out whole, as the native build, given
// the same bytes, prints it.
#include <gtest/gtest.h>

#include <filesystem>

#include "dosbox_runner.h"
#include "harness.h"

namespace {

namespace fs = std::filesystem;

struct PasswordCase {
    const char *password;    // UTF-8, given to zuv
    const char *page_bytes;  // the same in code page 852, typed on DOS
};

const PasswordCase CASES[] = {
    {"příliš", "p\xfd\xa1li\xe7"},
    {"ŽLUŤOUČKÝ", "\xa6L\x55\x9bOU\xac\x4b\xed"},
};

TEST(DosPassword, WhatZuvGarblesWithCzechLettersOpensUnderDos) {
    e2e::TempDir root, fixtures;
    zuv::Bytes binary;
    for (int i = 0; i < 3000; i++) binary.push_back((uint8_t)(i * 7 + i / 256));
    e2e::write_file(fixtures.file("A.TXT"), "Ahoj svete, ahoj svete, ahoj svete!\nDruhy radek.\n");
    e2e::write_file(fixtures.file("B.BIN"), binary);
    std::vector<dosbox::DosCase> dos_cases;
    for (size_t i = 0; i < sizeof CASES / sizeof CASES[0]; i++) {
        std::string module = dosbox::case_name(i) + ".EXE";
        e2e::RunResult packed = e2e::run_zuv({"--stub", ZEDEVU_EXE, "--date", "2024-01-02 03:04:06", "--password",
                                              CASES[i].password, module, "A.TXT", "B.BIN"},
                                             fixtures.path());
        ASSERT_EQ(packed.exit_code, 0) << packed.errors;
        fs::copy_file(fixtures.file(module), root.file(module));
        dos_cases.push_back({module, {"-y", std::string("-g") + CASES[i].page_bytes}, "", {}, {}});
    }
    std::vector<dosbox::DosResult> results = dosbox::run_batch(root.path(), dos_cases);
    ASSERT_EQ(results.size(), dos_cases.size());
    const std::vector<std::pair<std::string, zuv::Bytes>> packed_files = {
        {"A.TXT", e2e::read_file(fixtures.file("A.TXT"))}, {"B.BIN", binary}};
    for (size_t i = 0; i < results.size(); i++) {
        std::string module = dos_cases[i].program;
        e2e::TempDir native;
        e2e::RunOptions raw;
        raw.env = {"ZEDEVU_CODEPAGE=raw"};  // the password's bytes as DOS has them
        e2e::RunResult expected = e2e::run_zedevu(fixtures.file(module), dos_cases[i].arguments, native.path(), raw);
        EXPECT_EQ(expected.exit_code, 0) << CASES[i].password;
        std::string dos_output =
            dosbox::replace_all(dosbox::unix_lines(results[i].output), "C:\\" + module, fixtures.file(module));
        EXPECT_EQ(dos_output, expected.output) << CASES[i].password;
        EXPECT_EQ(results[i].exit_code, 0) << CASES[i].password;
        EXPECT_EQ(dosbox::tree_of(results[i].directory), packed_files) << CASES[i].password;
    }
}

}  // namespace
