// The DOS build's crc_block (its routine in assembly), run under DOSBox by
// CRCTEST.EXE, against a bitwise CRC-32 over the same bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "dosbox_runner.h"
#include "harness.h"
#include "routine_pattern.h"

namespace {

uint32_t bitwise_crc(const uint8_t *bytes, size_t length) {
    uint32_t value = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; i++) {
        value ^= bytes[i];
        for (int bit = 0; bit < 8; bit++) value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
    }
    return value;
}

// Each line: start, length, the register after one call and after two.
TEST(DosCrc, EveryRemainderAndStartGivesTheReferenceValue) {
    e2e::TempDir root;
    std::filesystem::copy_file(DOS_CRC_TEST_EXE, root.file("CRCTEST.EXE"));
    std::vector<dosbox::DosResult> results = dosbox::run_batch(root.path(), {{"CRCTEST.EXE", {}, "", {}, {}}});
    ASSERT_EQ(results[0].exit_code, 0);
    uint8_t pattern[ROUTINE_PATTERN_SIZE];
    fill_routine_pattern(pattern);
    std::istringstream lines(results[0].output);
    unsigned start = 0, length = 0, checked = 0;
    std::string whole, split;
    while (lines >> start >> length >> whole >> split) {
        char expected[9];
        snprintf(expected, sizeof expected, "%08X", bitwise_crc(pattern + start, length));
        EXPECT_EQ(whole, expected) << "start " << start << ", length " << length;
        EXPECT_EQ(split, expected) << "start " << start << ", length " << length << ", in two calls";
        checked++;
    }
    EXPECT_EQ(checked, 36u) << results[0].output;
}

}  // namespace
