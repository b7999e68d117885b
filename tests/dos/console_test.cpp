// The raw-mode guard of console input under DOSBox, with HOOK21.EXE telling
// the stub what the device information of standard input is: a character
// device in raw mode, or a failing query, ends the run at the first line to
// be read; a cooked device is read as usual, and a run that reads no line
// never asks.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "dosbox_runner.h"
#include "harness.h"

namespace {

const char RAW_MESSAGE[] = "\nNemohu akceptovat vstup dat v rezimu RAW.  Zkuste prepinac /y.\n";

zuv::Bytes sfx() {
    zuv::MainHeader main;
    main.date_time = zuv::dos_stamp(2024, 1, 2, 3, 4, 6);
    zuv::Bytes archive = zuv::build_archive(main, {e2e::member_of("X.BIN", "x\n", main.date_time)});
    return zuv::make_sfx(e2e::read_file(ZEDEVU_EXE), archive);
}

TEST(DosConsole, RawOrUnknownStandardInputEndsTheRunWhereALineIsRead) {
    struct Case {
        const char *what;
        const char *mode;
        std::vector<std::string> arguments;
        std::string native_input;  // the native run that gives the output before the guard
        bool refused;
        int exit_code;
    };
    const std::vector<Case> table = {
        {"raw: refused at the continue question", "/R", {"-e"}, "n\n", true, 1},
        {"query failing: refused as raw", "/F", {"-e"}, "n\n", true, 1},
        {"raw: refused at the target directory despite -y", "/R", {"-y", "-b"}, "", true, 1},
        {"cooked: the answer is read", "/C", {"-e"}, "a\n", false, 0},
        {"raw: nothing to read, nothing refused", "/R", {"-y"}, "", false, 0},
    };
    e2e::TempDir root, native;
    e2e::write_file(root.file("SFX.EXE"), sfx());
    std::filesystem::copy_file(DOS_HOOK21_EXE, root.file("HOOK21.EXE"));
    std::vector<dosbox::DosCase> cases;
    for (const Case &c : table) {
        std::vector<std::string> arguments = {c.mode, "C:\\L.LOG", "C:\\SFX.EXE"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        cases.push_back({"HOOK21.EXE", arguments, dosbox::replace_all(c.native_input, "\n", "\r\n"), {}, {}});
    }
    std::vector<dosbox::DosResult> results = dosbox::run_batch(root.path(), cases);
    for (size_t i = 0; i < table.size(); i++) {
        const Case &c = table[i];
        std::string directory = native.file(dosbox::case_name(i));
        std::filesystem::create_directory(directory);
        e2e::write_file(directory + "/SFX.EXE", sfx());
        e2e::RunOptions options;
        options.input = c.native_input;
        std::string expected = e2e::run_zedevu("SFX.EXE", c.arguments, directory, options).output;
        if (c.refused) {
            // The native run is cut where its first line is read: after the
            // question it ends (No) or finds no more input (the directory).
            const std::string question = c.arguments[0] == "-e" ? "Pokracovat s rozbalovanim? "
                                                                 : "(ENTER = aktivni adresar): ";
            expected = expected.substr(0, expected.find(question) + question.size()) + RAW_MESSAGE;
        }
        EXPECT_EQ(dosbox::replace_all(dosbox::unix_lines(results[i].output), "C:\\SFX.EXE", "SFX.EXE"), expected)
            << c.what;
        EXPECT_EQ(results[i].exit_code, c.exit_code) << c.what;
    }
}

}  // namespace

// A Ctrl-Z in redirected input ends it, as DOS text streams end there, on
// both builds alike: the answer before it counts, nothing behind it is read,
// and an answer of Ctrl-Z alone is an empty one.
TEST(DosConsole, ACtrlZEndsRedirectedInput) {
    struct Case {
        const char *what;
        std::vector<std::string> arguments;
        std::string input;
        int exit_code;
        std::vector<std::string> files;  // in the case's directory afterwards, beside SFX.EXE
    };
    const std::vector<Case> table = {
        {"the answer before it counts", {"-e"}, "a\x1A", 0, {"X.BIN"}},
        {"nothing behind it is read", {"-e"}, "\x1A" "a\r\n", 1, {}},
        {"an empty target directory: the current one", {"-y", "-b"}, "\x1A", 0, {"X.BIN"}},
        {"the line before it ends at it", {"-y", "-b"}, "OUT\x1A\r\nX\r\n", 0, {"OUT"}},
    };
    e2e::TempDir root, native;
    std::vector<dosbox::DosCase> cases;
    for (size_t i = 0; i < table.size(); i++) {
        cases.push_back({"SFX.EXE", table[i].arguments, table[i].input, {}, {}});
        std::filesystem::create_directory(native.file(dosbox::case_name(i)));
    }
    e2e::write_file(root.file("SFX.EXE"), sfx());
    std::vector<dosbox::DosResult> results = dosbox::run_batch(root.path(), cases);
    for (size_t i = 0; i < table.size(); i++) {
        const Case &c = table[i];
        std::string directory = native.file(dosbox::case_name(i));
        e2e::write_file(directory + "/SFX.EXE", sfx());
        e2e::RunOptions options;
        options.input = c.input;
        e2e::RunResult expected = e2e::run_zedevu("SFX.EXE", c.arguments, directory, options);
        EXPECT_EQ(expected.exit_code, c.exit_code) << c.what;
        std::vector<std::string> files = c.files;
        files.push_back("SFX.EXE");
        std::sort(files.begin(), files.end());
        EXPECT_EQ(e2e::list_directory(directory), files) << c.what;
        EXPECT_EQ(dosbox::replace_all(dosbox::unix_lines(results[i].output), "C:\\SFX.EXE", "SFX.EXE"),
                  expected.output)
            << c.what;
        EXPECT_EQ(results[i].exit_code, c.exit_code) << c.what;
        EXPECT_EQ(e2e::list_directory(results[i].directory), c.files) << c.what;
    }
}
