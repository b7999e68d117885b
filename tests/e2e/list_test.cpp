// The l and v listings of real self-extracting files: whole outputs compared.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {

const uint32_t STAMP_1996 = 0x20E11640u;  // 1996-07-01 02:50:00

const char ARCHIVE_COMMENT[] = "Testovaci archiv\n";

const char SHORT_HEADER[] =
    "Soubor         Original    Sbaleny Pomer DatumCas modifik. CRC-32   Atr. TPMG\n"
    "------------ ---------- ---------- ----- ----------------- -------- ---- ----\n";

const char VERBOSE_HEADER[] =
    "Kompletni jmeno souboru/Komentar\n"
    "Rev Host OS    Original    Sbaleny Pomer DatumCas modifik. CRC-32   Atr. TPMG\n"
    "------------ ---------- ---------- ----- ----------------- -------- ---- ----\n";

std::string intro() { return e2e::intro("SETUP.EXE", "1996-07-01 02:50:00", ARCHIVE_COMMENT); }

e2e::RunResult run_on(const std::vector<zuv::Member> &members, const std::vector<std::string> &arguments) {
    e2e::TempDir dir;
    zuv::MainHeader main;
    main.date_time = STAMP_1996;
    main.comment = ARCHIVE_COMMENT;
    e2e::write_file(dir.file("SETUP.EXE"), zuv::make_sfx(zuv::minimal_stub(), zuv::build_archive(main, members)));
    return e2e::run_zedevu("SETUP.EXE", arguments, dir.path());
}

zuv::Member member(const std::string &name, const std::string &data, uint32_t crc, uint16_t access_mode) {
    zuv::Member m = e2e::member_of(name, data, STAMP_1996);
    m.file_crc = crc;
    m.access_mode = access_mode;
    return m;
}

// One member with what each listing prints for it: the lead-in in front of
// the size columns (l and v), and the columns from Original on.
struct Row {
    zuv::Member member;
    std::string short_lead;
    std::string verbose_lead;
    std::string columns;
};

std::vector<Row> mixed_rows() {
    std::vector<Row> rows;

    // Compressed: the listing does not decode, so the stored bytes are arbitrary.
    zuv::Member readme = member("README.DOC", "", 0xE2672D9Fu, 0x20);
    readme.method = 1;
    readme.packed = zuv::Bytes(71099, 0x5A);
    readme.original_size = 221883;
    readme.archiver_version = 7;
    rows.push_back({readme, "README.DOC   ", "README.DOC  \n 7  MS-DOS   ",
                    "    221883      71099 0.320 96-07-01 02:50:00 E2672D9F A--W B 1 \n"});

    // Exactly twelve characters stay on the row; a year of 2005 shows as 05.
    zuv::Member twelve = member("TWELVECH.ARS", "hello", 0x0000ABCDu, 0x27);
    twelve.file_type = zuv::TYPE_TEXT;
    twelve.date_time = zuv::dos_stamp(2005, 3, 4, 5, 6, 8);
    rows.push_back({twelve, "TWELVECH.ARS ", "TWELVECH.ARS\n11  MS-DOS   ",
                    "         5          5 1.000 05-03-04 05:06:08 0000ABCD ASHR T 0 \n"});

    // Thirteen characters go on a line of their own; garbled, with a path.
    zuv::Member thirteen = member("DOC\\LONGNAME13.TX", "secret!", 0xDEADBEEFu, 0x00);
    thirteen.password = "pw";
    rows.push_back({thirteen, "LONGNAME13.TX\n             ", "DOC\\LONGNAME13.TX\n11  MS-DOS   ",
                    "         7          7 1.000 96-07-01 02:50:00 DEADBEEF ---W B+0G\n"});

    zuv::Member directory = member("DOC\\SUB", "", 0, 0x10);
    directory.file_type = zuv::TYPE_DIRECTORY;
    rows.push_back({directory, "SUB          ", "DOC\\SUB     \n11  MS-DOS   ",
                    "         0          0 0.000 96-07-01 02:50:00 00000000 ---W D+0 \n"});

    // Another host: no attribute text; the comment's control characters
    // are shown as '?'.
    zuv::Member unix_member = member("unix.c", "", 0x01234567u, 0x1ED);
    unix_member.host_os = 2;
    unix_member.method = 2;
    unix_member.packed = zuv::Bytes{1, 2, 3};
    unix_member.original_size = 10;
    unix_member.comment = "Radek\x1b[1m tucne\x07\n";
    rows.push_back({unix_member, "unix.c       ", "unix.c      \nRadek?[1m tucne?\n11  UNIX     ",
                    "        10          3 0.300 96-07-01 02:50:00 01234567      B 2 \n"});

    zuv::Member header_type = member("HDR.X", "", 0xFFFFFFFFu, 0x02);
    header_type.file_type = zuv::TYPE_ARCHIVE_HEADER;
    rows.push_back({header_type, "HDR.X        ", "HDR.X       \n11  MS-DOS   ",
                    "         0          0 0.000 96-07-01 02:50:00 FFFFFFFF --HW ? 0 \n"});

    // A host beyond the named ones shows '?'; a comment without a line end
    // runs into the version; larger than its original: a ratio above 1.
    zuv::Member odd = member("ODD.BIN", "", 0x80000000u, 0x20);
    odd.host_os = 7;
    odd.file_type = 4;
    odd.method = 3;
    odd.packed = zuv::Bytes{9, 9};
    odd.original_size = 1;
    odd.comment = "bez konce radku";
    rows.push_back({odd, "ODD.BIN      ", "ODD.BIN     \nbez konce radku11  ?        ",
                    "         1          2 2.000 96-07-01 02:50:00 80000000      ? 3 \n"});

    rows.push_back({member("RO.TXT", "r", 0x11111111u, 0x01), "RO.TXT       ", "RO.TXT      \n11  MS-DOS   ",
                    "         1          1 1.000 96-07-01 02:50:00 11111111 ---R B 0 \n"});
    rows.push_back({member("SYS.COM", "s", 0x22222222u, 0x04), "SYS.COM      ", "SYS.COM     \n11  MS-DOS   ",
                    "         1          1 1.000 96-07-01 02:50:00 22222222 -S-W B 0 \n"});
    return rows;
}

const char MIXED_TOTALS[] =
    "------------ ---------- ---------- -----\n"
    "     9 files     221908      71118 0.320\n";

std::vector<zuv::Member> members_of(const std::vector<Row> &rows) {
    std::vector<zuv::Member> members;
    for (const Row &row : rows) members.push_back(row.member);
    return members;
}

// Command l: base names, the long one on a line of its own, every column
// and letter table, and the totals.
TEST(Listing, ShortListingShowsEveryMemberAndTheTotals) {
    std::vector<Row> rows = mixed_rows();
    std::string expected = intro() + SHORT_HEADER;
    for (const Row &row : rows) expected += row.short_lead + row.columns;
    expected += MIXED_TOTALS;
    e2e::RunResult result = run_on(members_of(rows), {"-l"});
    EXPECT_EQ(result.output, expected);
    EXPECT_EQ(result.exit_code, 0);
}

// Command v: full names, member comments through the control-character
// filter, version and host in front of the same columns.
TEST(Listing, VerboseListingShowsFullNamesCommentsAndHosts) {
    std::vector<Row> rows = mixed_rows();
    std::string expected = intro() + VERBOSE_HEADER;
    for (const Row &row : rows) expected += row.verbose_lead + row.columns;
    expected += MIXED_TOTALS;
    e2e::RunResult result = run_on(members_of(rows), {"-v"});
    EXPECT_EQ(result.output, expected);
    EXPECT_EQ(result.exit_code, 0);
}

// With -a the member comment goes out unchanged, escape and bell included;
// command l never shows member comments.
TEST(Listing, MemberCommentsAreRawOnlyWithA) {
    zuv::Member m = member("ANSI.TXT", "a", 0x33333333u, 0x20);
    m.comment = "\x1b[31mcervene\x1b[0m\x07\r\n";
    const std::string columns = "         1          1 1.000 96-07-01 02:50:00 33333333 A--W B 0 \n";
    const std::string totals =
        "------------ ---------- ---------- -----\n"
        "     1 files          1          1 1.000\n";
    const struct {
        std::vector<std::string> arguments;
        std::string listing;
    } cases[] = {
        {{"-v"}, VERBOSE_HEADER + std::string("ANSI.TXT    \n?[31mcervene?[0m?\r\n11  MS-DOS   ")},
        {{"-v", "-a"}, VERBOSE_HEADER + std::string("ANSI.TXT    \n\x1b[31mcervene\x1b[0m\x07\r\n11  MS-DOS   ")},
        {{"-la"}, SHORT_HEADER + std::string("ANSI.TXT     ")},
    };
    for (const auto &c : cases) {
        e2e::RunResult result = run_on({m}, c.arguments);
        EXPECT_EQ(result.output, intro() + c.listing + columns + totals) << c.arguments[0];
        EXPECT_EQ(result.exit_code, 0);
    }
}

// A listing that selects nothing prints neither the column header nor the
// dash line, only the member count.
TEST(Listing, NothingSelectedPrintsOnlyTheCount) {
    const struct {
        std::vector<zuv::Member> members;
        std::vector<std::string> arguments;
    } cases[] = {
        {{member("A.TXT", "a", 1, 0x20)}, {"-l", "NIC.*"}},
        {{member("A.TXT", "a", 1, 0x20)}, {"-v", "B.TXT"}},
        {{}, {"-l"}},
        {{}, {"-v"}},
    };
    for (const auto &c : cases) {
        e2e::RunResult result = run_on(c.members, c.arguments);
        EXPECT_EQ(result.output, intro() + "    0 soubor(u)\n") << c.arguments[0];
        EXPECT_EQ(result.exit_code, 0);
    }
}

// The totals are 32-bit: three sizes summing past 2^31 - 1 print negative.
TEST(Listing, TotalsWrapPastTwoToTheThirtyFirst) {
    std::vector<zuv::Member> members;
    std::string rows;
    for (const char *name : {"BIG1.BIN", "BIG2.BIN", "BIG3.BIN"}) {
        zuv::Member m = member(name, "0123456789", 0x44444444u, 0x20);
        m.original_size = 0x30000000u;  // 805306368
        members.push_back(m);
        rows += std::string(name) + "      805306368         10 0.000 96-07-01 02:50:00 44444444 A--W B 0 \n";
    }
    e2e::RunResult result = run_on(members, {"-l"});
    EXPECT_EQ(result.output, intro() + SHORT_HEADER + rows +
                                 "------------ ---------- ---------- -----\n"
                                 "     3 files -1879048192         30 0.000\n");
    EXPECT_EQ(result.exit_code, 0);
}

}  // namespace
