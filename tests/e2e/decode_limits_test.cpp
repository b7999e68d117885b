// The decoder's limits on damaged data seen from the command line: a member
// whose codes would need far more zero bytes past its data than any packer
// leaves is a damaged table, not a long file of zeros.
#include <gtest/gtest.h>

#include "extract_fixture.h"

namespace {

using namespace extract_test;

// A compressed member with no data and a stated size of 50,000,000 (a file
// of 143 bytes): the zero bytes read past the data describe a block of
// zeros without end. The run stops with the damaged-table message before
// any block is written, and leaves no file, whether extracting or testing.
TEST(DecodeLimits, AMemberThatNeedsManyZeroBytesPastItsDataIsDamaged) {
    zuv::Member empty = member("BIG.BIN", {}, 1);
    empty.packed = Bytes();
    empty.original_size = 50000000;
    for (const char *command : {"-y", "-t"}) {
        Sfx sfx;
        sfx.write({empty});
        EXPECT_EQ(e2e::read_file(sfx.file("SETUP.EXE")).size(), 143u);
        e2e::RunResult result = sfx.run({command});
        std::string line = command[1] == 't' ? "Kontroluji BIG.BIN\n" : "Rozbaluji BIG.BIN, ";
        EXPECT_EQ(result.output, sfx.intro() + line + progress({0}) + "\nSoubor je poskozen\n") << command;
        EXPECT_EQ(result.exit_code, 1) << command;
        EXPECT_EQ(e2e::list_directory(sfx.dir.path()), std::vector<std::string>{"SETUP.EXE"}) << command;
    }
}

}  // namespace
