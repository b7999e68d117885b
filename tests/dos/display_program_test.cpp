// The sample display program (native build; the DOS build prints the same,
// as the differential display cases show): one notice, one drawn line.
#include <gtest/gtest.h>

#include "harness.h"

namespace {

struct Notice {
    std::vector<std::string> words;
    std::string drawn;
};

// Start, progress of a member and end notices each draw what they should.
TEST(DisplayProgram, DrawsEachNoticeAsOneProgressLine) {
    e2e::TempDir dir;
    const std::vector<Notice> notices = {
        {{"A.EXE", "+", "0", "0", "0", "+"}, "A.EXE\n"},
        {{"A.EXE", "X.TXT", "100", "0", "80", "E"}, "\rX.TXT                    [..............................]   0%"},
        {{"A.EXE", "X.TXT", "100", "50", "20", "E"}, "\rX.TXT                    [###############...............]  50%"},
        {{"A.EXE", "X.TXT", "100", "100", "0", "T"}, "\rX.TXT                    [##############################] 100%"},
        {{"A.EXE", "EMPTY", "0", "0", "0", "E"}, "\rEMPTY                    [..............................]   0%"},
        {{"A.EXE", "BIG", "2000000000", "1000000000", "0", "E"},
         "\rBIG                      [###############...............]  50%"},
        {{"A.EXE", "A\\VERY\\LONG\\PATH\\TO\\A\\MEMBER.TXT", "10", "5", "0", "E"},
         "\rONG\\PATH\\TO\\A\\MEMBER.TXT [###############...............]  50%"},
        {{"A.EXE", "X.TXT", "100", "100", "0", "-"}, "\r                                                         \n"},
    };
    for (const Notice &notice : notices) {
        e2e::RunResult result = e2e::run(ZUV_DISP_NATIVE, notice.words, dir.path());
        EXPECT_EQ(result.output, notice.drawn) << notice.words[1];
        EXPECT_EQ(result.exit_code, 0);
    }
    EXPECT_EQ(e2e::run(ZUV_DISP_NATIVE, {"too", "few"}, dir.path()).exit_code, 1);
}

// Only the self-extracting stub carries the marker "ZDVU" at 1Ch by which
// binfmt_misc hands a file to zedevu: the sample display program is a DOS
// program of its own, which zedevu could not run.
TEST(DisplayProgram, CarriesNoMarkerOfASelfExtractingFile) {
    zuv::Bytes stub = e2e::read_file(ZEDEVU_EXE), display = e2e::read_file(ZUV_DISP_EXE);
    ASSERT_GE(stub.size(), 32u);
    ASSERT_GE(display.size(), 32u);
    EXPECT_EQ(std::string(stub.begin(), stub.begin() + 2) + std::string(stub.begin() + 28, stub.begin() + 32), "MZZDVU");
    EXPECT_EQ(std::string(display.begin(), display.begin() + 2), "MZ");
    EXPECT_EQ(std::string(display.begin() + 28, display.begin() + 32), std::string(4, '\0'));
}

}  // namespace
