// Ctrl-Break under DOSBox, raised as INT 23h by HOOK21.EXE in the middle of
// writing a member: the run ends with BREAK! and exit code 1, and the member
// being written is not left behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "dosbox_runner.h"
#include "harness.h"

namespace {

zuv::Member member(const std::string &name, size_t size) {
    zuv::Member m;
    m.name = name;
    for (size_t i = 0; i < size; i++) m.data.push_back((uint8_t)(i * 7 + i / 251));
    m.date_time = zuv::dos_stamp(2024, 1, 2, 3, 4, 6);
    return m;
}

// The first member needs one write, the second (stored, 60000 bytes) three
// of at most 26624: the break comes with the second member's second write.
TEST(DosBreak, ABreakWhileWritingEndsTheRunAndRemovesThePartialFile) {
    e2e::TempDir root;
    zuv::MainHeader main;
    main.date_time = zuv::dos_stamp(2024, 1, 2, 3, 4, 6);
    std::vector<zuv::Member> members = {member("FIRST.BIN", 100), member("BIG.BIN", 60000), member("LAST.BIN", 10)};
    e2e::write_file(root.file("SFX.EXE"), zuv::make_sfx(e2e::read_file(ZEDEVU_EXE), zuv::build_archive(main, members)));
    std::filesystem::copy_file(DOS_HOOK21_EXE, root.file("HOOK21.EXE"));
    std::vector<dosbox::DosCase> cases = {
        {"HOOK21.EXE", {"/B3", "C:\\B.LOG", "C:\\SFX.EXE", "-y", "-i"}, "", {}, {}},
        {"HOOK21.EXE", {"/B0", "C:\\N.LOG", "C:\\SFX.EXE", "-y", "-i"}, "", {}, {}},
    };
    std::vector<dosbox::DosResult> results = dosbox::run_batch(root.path(), cases);
    std::string output = dosbox::unix_lines(results[0].output);
    EXPECT_NE(output.find("Rozbaluji FIRST.BIN, OK   \nRozbaluji BIG.BIN, \nBREAK!\n"), std::string::npos) << output;
    EXPECT_EQ(output.substr(output.size() - 8), "\nBREAK!\n");
    EXPECT_EQ(results[0].exit_code, 1);
    EXPECT_EQ(e2e::list_directory(results[0].directory), std::vector<std::string>{"FIRST.BIN"});
    // Without the break the same run completes.
    EXPECT_EQ(results[1].exit_code, 0);
    EXPECT_EQ(e2e::list_directory(results[1].directory), (std::vector<std::string>{"BIG.BIN", "FIRST.BIN", "LAST.BIN"}));
}

}  // namespace
