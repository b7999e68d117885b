// The DOS build's envelope digest (its routine in assembly), run under
// DOSBox by DIGTEST.EXE, against the portable digest over the same bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "base/crc32.h"
#include "dosbox_runner.h"
#include "envelope/envelope.h"
#include "harness.h"
#include "routine_pattern.h"

namespace {

std::string words_of(const EnvelopeDigest &d) {
    char text[40];
    snprintf(text, sizeof text, "%08X %08X %08X %08X", d.e, d.f, d.g, d.r);
    return text;
}

// Each line: start, length, then E F G R after the block whole, in two
// calls, and byte by byte (signed chars, as the signature text is added).
TEST(DosDigest, EveryLengthAndStartGivesThePortableWords) {
    crc_make_table();
    e2e::TempDir root;
    std::filesystem::copy_file(DOS_DIGEST_TEST_EXE, root.file("DIGTEST.EXE"));
    std::vector<dosbox::DosResult> results = dosbox::run_batch(root.path(), {{"DIGTEST.EXE", {}, "", {}, {}}});
    ASSERT_EQ(results[0].exit_code, 0);
    uint8_t pattern[ROUTINE_PATTERN_SIZE];
    fill_routine_pattern(pattern);
    std::istringstream lines(dosbox::unix_lines(results[0].output));
    std::string line;
    unsigned checked = 0;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        unsigned start = 0, length = 0;
        fields >> start >> length;
        ASSERT_LE(start + length, sizeof pattern) << line;
        EnvelopeDigest reference;
        digest_init(&reference);
        for (unsigned i = 0; i < length; i++) digest_add_byte(&reference, pattern[start + i]);
        std::string expected = words_of(reference);
        const char *forms[] = {"whole", "in two calls", "byte by byte"};
        for (const char *form : forms) {
            std::string words[4];
            for (std::string &w : words) fields >> w;
            EXPECT_EQ(words[0] + " " + words[1] + " " + words[2] + " " + words[3], expected)
                << "start " << start << ", length " << length << ", " << form;
        }
        checked++;
    }
    EXPECT_EQ(checked, (unsigned)ROUTINE_PIECES) << results[0].output;
}

}  // namespace
