// The data sink and the path helpers of the overwrite policy.
#include <gtest/gtest.h>

#include "decode_stream_writer.h"
#include "output/output.h"
#include "runner_engine.h"

namespace {

using namespace decode_test;

struct SinkCase {
    const char *what;
    uint16_t file_type;
    uint8_t host_os;
    Bytes written;
};

// The CRC covers the bytes as decoded; a text member from another system
// loses bit 7 on the way to the file, everything else is written unchanged.
TEST(OutputBlock, CrcFirstThenTheBytesAsTheTypeAndHostWant) {
    const Bytes decoded = {'A', '\n', 0xE1, 'B'};
    const SinkCase cases[] = {
        {"binary from DOS", TYPE_BINARY, 0, decoded},
        {"binary from another host", TYPE_BINARY, 2, decoded},
        {"text from DOS", TYPE_TEXT, 0, decoded},
        {"text from another host", TYPE_TEXT, 2, {'A', '\n', 0x61, 'B'}},
    };
    for (const SinkCase &c : cases) {
        MemberFixture member({}, 0);
        member_header.file_type = c.file_type;
        member_header.host_os = c.host_os;
        member.capture_output();
        output_block(decoded.data(), (uint16_t)decoded.size());
        EXPECT_EQ(member.written(), c.written) << c.what;
        EXPECT_EQ(~crc_register, 0xD0CC8783u) << c.what;  // CRC-32 of 41 0A E1 42
    }
}

// A text block longer than any piece it may be written in loses bit 7 of
// every byte, and the block itself (the window) keeps it.
TEST(OutputBlock, ALongTextBlockFromAnotherHostIsMaskedWhole) {
    Bytes decoded(WINDOW_SIZE);
    for (size_t i = 0; i < decoded.size(); i++) decoded[i] = (uint8_t)(i * 7 + i / 251);
    const Bytes original = decoded;
    Bytes masked = decoded;
    for (uint8_t &b : masked) b &= 0x7F;
    MemberFixture member({}, 0);
    member_header.file_type = TYPE_TEXT;
    member_header.host_os = 2;
    member.capture_output();
    output_block(decoded.data(), (uint16_t)decoded.size());
    EXPECT_TRUE(member.written() == masked);
    EXPECT_TRUE(decoded == original);
}

// Without an open file (testing) only the CRC changes.
TEST(OutputBlock, WithoutAFileOnlyTheCrcChanges) {
    MemberFixture member({}, 0);
    const uint8_t bytes[] = {'A', '\n', 0xE1, 'B'};
    output_block(bytes, 4);
    EXPECT_EQ(~crc_register, 0xD0CC8783u);
}

// A write that fails ends the run with the disk message.
TEST(OutputBlockDeath, AFailedWriteEndsTheRun) {
    static const uint8_t bytes[] = {1, 2, 3};
    for (uint16_t type : {TYPE_BINARY, TYPE_TEXT}) {
        EXPECT_EXIT(
            {
                stdout_to_stderr();
                MemberFixture member({}, 0);
                member_header.file_type = type;
                run.state.output_file = fopen("/dev/full", "wb");
                setvbuf(run.state.output_file, nullptr, _IONBF, 0);
                output_block(bytes, 3);
            },
            testing::ExitedWithCode(1), "Nedokazu zapsat data do souboru!  Neni jiz zaplnen disk\\?")
            << type;
    }
}

// Drive, one leading dot-dot or dot with its backslash, and one backslash.
TEST(SkipPathPrefix, PassesDriveDotsAndOneBackslash) {
    const struct {
        const char *path;
        const char *rest;
    } cases[] = {
        {"C:\\OUT\\A.TXT", "OUT\\A.TXT"}, {"C:A.TXT", "A.TXT"},     {"..\\A\\B", "A\\B"},
        {".\\A", "A"},                    {"\\A\\B", "A\\B"},       {"C:..\\..\\A", "..\\A"},
        {".A", ".A"},                     {"..A", "..A"},           {"", ""},
        {"\\\\A", "\\A"},                 {"A\\B", "A\\B"},         {"X:", ""},
    };
    for (const auto &c : cases) EXPECT_STREQ(skip_path_prefix(c.path), c.rest) << c.path;
}

// The next backslash; at the end only a directory member has a last step.
TEST(NextSeparator, FindsBackslashesAndTheEndOfADirectory) {
    const char *path = "AB\\C";
    EXPECT_EQ(next_separator(path, TYPE_BINARY), path + 2);
    EXPECT_EQ(next_separator(path + 3, TYPE_BINARY), nullptr);
    EXPECT_EQ(next_separator(path + 3, TYPE_DIRECTORY), path + 4);
    EXPECT_EQ(next_separator(path + 4, TYPE_DIRECTORY), nullptr);
    EXPECT_EQ(next_separator(path + 2, TYPE_TEXT), path + 2);
}

}  // namespace
