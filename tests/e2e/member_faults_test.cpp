// What one member can do to the run around it: bytes hidden in its data,
// counts beyond 16 bits, names that would steer the terminal, a directory
// that cannot be made, and the display program written by the run itself.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "extract_fixture.h"

namespace {

using namespace extract_test;

// The frame and the data of a member, as they would follow another one.
Bytes frame_and_data(const zuv::Member &m) {
    Bytes data = zuv::pack_member_data(m);
    Bytes out = zuv::encode_header_frame(zuv::member_fields(m, data));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// A header for HIDDEN.BAT behind README.TXT's codes and inside the data of
// the directory DOC, within their compressed sizes: every command passes
// over it, and all see README.TXT, DOC and SETUP.INF alone.
TEST(MemberData, BytesBehindTheCodesBelongToTheMember) {
    Sfx sfx;
    zuv::Member readme = text_member("README.TXT", "Precti si me.\nPrecti si me.\n", 1);
    Bytes hidden = frame_and_data(text_member("HIDDEN.BAT", "echo pozde\n"));
    Bytes readme_data = zuv::pack_member_data(readme);
    // Behind the two bytes the decoder reads ahead of its last code, where
    // it would stop reading.
    readme_data.insert(readme_data.end(), 2, 0);
    readme_data.insert(readme_data.end(), hidden.begin(), hidden.end());
    readme.packed = readme_data;
    zuv::Member doc = directory_member("DOC");
    doc.packed = hidden;
    sfx.write({readme, doc, text_member("SETUP.INF", "[setup]\n")});

    e2e::RunResult listing = sfx.run({"-l"});
    EXPECT_EQ(listing.output.find("HIDDEN"), std::string::npos) << listing.output;
    EXPECT_NE(listing.output.find("\n     3 files "), std::string::npos) << listing.output;
    EXPECT_EQ(listing.exit_code, 0);
    e2e::RunResult test = sfx.run({"-t", "-i"});
    EXPECT_EQ(test.output, sfx.intro() + "Kontroluji README.TXT\nOK   \nKontroluji DOC\nOK   \n"
                                         "Kontroluji SETUP.INF\nOK   \n" + files_line(3));
    e2e::RunResult extraction = sfx.run({"-x", "-y", "-i"});
    EXPECT_EQ(extraction.output, sfx.intro() + "Rozbaluji README.TXT, OK   \nRozbaluji DOC, OK   \n"
                                               "Rozbaluji SETUP.INF, OK   \n" + files_line(3));
    EXPECT_EQ(extraction.exit_code, 0);
    EXPECT_EQ(e2e::list_directory(sfx.dir.path()),
              (std::vector<std::string>{"DOC", "README.TXT", "SETUP.EXE", "SETUP.INF"}));
}

// A compressed size of 2^31 or more is passed over as the unsigned count
// it is: the data of the next header lies beyond the end of the file, a
// read error, and no header inside the data is taken for a member.
TEST(MemberData, ACompressedSizeOfTwoToTheThirtyFirstIsSkippedForward) {
    Sfx sfx;
    zuv::Member big = text_member("BIG.BIN", "");
    big.packed = frame_and_data(text_member("HIDDEN.TXT", "skryty\n"));
    big.compressed_size = 0x80000010u;
    sfx.write({big});
    for (const std::vector<std::string> &arguments : {std::vector<std::string>{"-l"}, {"-t", "X.*"}}) {
        e2e::RunResult result = sfx.run(arguments);
        EXPECT_EQ(result.output.find("HIDDEN"), std::string::npos) << result.output;
        EXPECT_NE(result.output.find("\nNedokazu precist data z archivu!  Neni archiv poskozen?\n"), std::string::npos)
            << result.output;
        EXPECT_EQ(result.exit_code, 1);
    }
}

// 32768 members with CRC errors: the count goes on past 16 bits in the
// totals and in the error line, and the run fails.
TEST(Counters, ThirtyTwoThousandSevenHundredSixtyEightErrorsFailTheRun) {
    Sfx sfx;
    zuv::Member bad = member("E.BIN", {});
    bad.file_crc = 1;
    sfx.write(std::vector<zuv::Member>(32768, bad));
    e2e::RunResult test = sfx.run({"-t", "-i"});
    std::string rows;
    for (int i = 0; i < 32768; i++) rows += "Kontroluji E.BIN\nChyba v kontrolnim souctu (CRC)!";
    EXPECT_TRUE(test.output == sfx.intro() + rows + files_line(32768) + errors_line(32768))
        << test.output.substr(test.output.size() - 80);
    EXPECT_EQ(test.exit_code, 1);
    e2e::RunResult listing = sfx.run({"-l"});
    std::string totals = "------------ ---------- ---------- -----\n 32768 files          0          0 0.000\n";
    ASSERT_GE(listing.output.size(), totals.size());
    EXPECT_EQ(listing.output.substr(listing.output.size() - totals.size()), totals);
    EXPECT_EQ(listing.exit_code, 0);
}

}  // namespace
