// Stamps outside the DOS range: the packer stores a file's time as the
// extractor reads it from the disk, so an unchanged file is never newer.
#include <gtest/gtest.h>

#include <time.h>
#include <utime.h>

#include <string>

#include "harness.h"

namespace {

time_t utc(int year, int month, int day, int hour, int minute, int second) {
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return timegm(&t);
}

// A file packed and then met again, unchanged, by -f (only newer files) is
// left alone, whatever its date; the listing shows the stamp stored.
TEST(StampRange, AnUnchangedFileIsNotNewerThanItsMember) {
    struct Case {
        time_t modified;
        const char *listed;  // the stamp as the listing shows it (two-digit year)
    } cases[] = {
        {utc(2001, 2, 3, 10, 20, 31), "01-02-03 10:20:30"},
        {utc(1975, 3, 1, 8, 0, 0), "80-01-01 00:00:00"},
        {utc(2200, 6, 15, 12, 0, 0), "07-12-31 23:59:58"},
        {utc(2108, 1, 1, 0, 0, 0), "07-12-31 23:59:58"},
    };
    for (const Case &c : cases) {
        std::string label = std::to_string((long long)c.modified);
        e2e::TempDir dir;
        e2e::write_file(dir.file("A.TXT"), std::string("same\n"));
        struct utimbuf times = {c.modified, c.modified};
        ASSERT_EQ(utime(dir.file("A.TXT").c_str(), &times), 0);
        e2e::RunResult packed = e2e::run_zuv({"--date", "1996-07-05 17:22:24", "SFX.EXE", "A.TXT"}, dir.path());
        ASSERT_EQ(packed.exit_code, 0) << packed.errors;

        e2e::RunResult listed = e2e::run_zedevu("SFX.EXE", {"-l"}, dir.path());
        EXPECT_NE(listed.output.find(c.listed), std::string::npos) << label << "\n" << listed.output;

        e2e::RunResult run = e2e::run_zedevu("SFX.EXE", {"-f", "-y", "-i"}, dir.path());
        EXPECT_EQ(run.output, e2e::banner("SFX.EXE") +
                                  "Zpracovavam archiv: SFX.EXE\n"
                                  "Archiv vytvoren   : 1996-07-05 17:22:24\n"
                                  "A.TXT        na disku je stejny nebo novejsi. Preskakuji A.TXT\n"
                                  "    0 soubor(u)\n")
            << label;
        EXPECT_EQ(run.exit_code, 0) << label;
    }
}

}  // namespace
