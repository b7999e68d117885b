// A tree of Linux names packed with --dos-names and extracted by the DOS
// stub under DOSBox: every original arrives, under the name the name map
// gives it, with its bytes.
#include <gtest/gtest.h>

#include <filesystem>

#include "dosbox_runner.h"
#include "harness.h"
#include "name_tree_fixture.h"

namespace {

namespace fs = std::filesystem;

TEST(DosNames, ADosNamesTreeExtractsUnderDosToTheOriginalsThroughTheMap) {
    e2e::TempDir root, fixtures;
    e2e::write_name_tree(fixtures.path());
    e2e::RunResult packed = e2e::run_zuv(
        {"--stub", ZEDEVU_EXE, "--dos-names", "--name-map", "MAP.TXT", "SETUP.EXE", "tree"}, fixtures.path());
    ASSERT_EQ(packed.exit_code, 0) << packed.errors;
    fs::copy_file(fixtures.file("SETUP.EXE"), root.file("SETUP.EXE"));
    std::vector<dosbox::DosResult> results = dosbox::run_batch(root.path(), {{"SETUP.EXE", {"-x", "-y"}, "", {}, {}}});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].exit_code, 0) << results[0].output;
    zuv::Bytes map = e2e::read_file(fixtures.file("MAP.TXT"));
    EXPECT_EQ(dosbox::tree_of(results[0].directory), e2e::expected_name_tree(std::string(map.begin(), map.end())));
}

}  // namespace
