// The DOS runtime itself, run under DOSBox by RTTEST.EXE: arguments,
// environment, printf subset, streams, heap, block copies, Ctrl-Break and
// exit.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "dosbox_runner.h"
#include "harness.h"

namespace {

// One start of RTTEST.EXE prints every observation; the whole text is
// compared. With "null" its standard output goes to NUL and then to CON, so
// nothing after that reaches the redirected file.
TEST(DosRuntime, BehavesAsTheModuleExpectsOfItsCLibrary) {
    e2e::TempDir root;
    std::filesystem::copy_file(DOS_RUNTIME_TEST_EXE, root.file("RTTEST.EXE"));
    std::vector<dosbox::DosCase> cases = {
        {"RTTEST.EXE", {"one", "two", "/x"}, "Ano\r\nignored\r\n", {"RTVALUE=seven"}, {}},
        {"RTTEST.EXE", {"null", "two", "/x"}, "Ano\r\n", {"RTVALUE=seven"}, {}},
    };
    std::vector<dosbox::DosResult> results = dosbox::run_batch(root.path(), cases);
    const std::string common =
        "argv0 C:\\RTTEST.EXE\r\n"
        "env seven\r\n"
        "[   42][42   ][-0042][-2147483648][4000000000]\r\n"
        "[-7][BEEF][000012AB][ff][z][  q][%]\r\n"
        "[abc][     abc][abc     ][07:05]\r\n"
        "sprintf 10 [2024-05-17]\r\n"
        "text file 6 bytes: 61 0D 0A 62 0D 0A\r\n"
        "r+b: 88 600 700 0 X -1 1 0\r\n"
        "missing: 1\r\n"
        "heap reuse 1, distinct 1\r\n"
        "heap joined 1, huge 1\r\n"
        "copies wrong 0 of 44\r\n"
        "break recorded, not yet delivered: 0\r\n"
        "break delivered: 1\r\n"
        "stdin [Ano]\r\n";
    EXPECT_EQ(results[0].output, "argc 4: <one> <two> </x>\r\n" + common + "endatexit second\r\natexit first\r\n");
    EXPECT_EQ(results[0].exit_code, 4);  // 7, as far as the ladder reaches
    EXPECT_EQ(results[1].output, "argc 4: <null> <two> </x>\r\n" + common);
    EXPECT_EQ(results[1].exit_code, 4);
}

// The packed stub unpacks to exactly the image that was linked: the copy of
// the stub in IMGDUMP.EXE writes its code and constants as it finds them in
// memory once the unpacker has run.
TEST(DosRuntime, ThePackedProgramUnpacksToItsImage) {
    e2e::TempDir root;
    std::filesystem::copy_file(DOS_IMAGE_DUMP_EXE, root.file("IMGDUMP.EXE"));
    std::vector<dosbox::DosResult> results = dosbox::run_batch(root.path(), {{"IMGDUMP.EXE", {"-?"}, "", {}, {}}});
    EXPECT_EQ(results[0].exit_code, 0);
    zuv::Bytes linked = e2e::read_file(DOS_IMAGE_DUMP_BIN);
    zuv::Bytes found = e2e::read_file(results[0].directory + "/IMAGE.BIN");
    ASSERT_GT(found.size(), 16000u);
    ASSERT_LE(found.size(), linked.size());
    EXPECT_TRUE(std::equal(found.begin(), found.end(), linked.begin()));
    EXPECT_LT(e2e::read_file(DOS_IMAGE_DUMP_EXE).size(), linked.size() * 3 / 4);  // packing paid
}

}  // namespace
