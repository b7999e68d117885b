// Selection by file specs whose path part ends in a colon or whose name
// part is empty, seen through the verbose listing of a real module file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {

const uint32_t STAMP_1996 = 0x20E11640u;  // 1996-07-01 02:50:00

struct Stored {
    std::string name;
    uint16_t base_name_offset;
};

// "DOC\" and "B:" have an empty base name; the colon names carry their
// drive part as their path.
const std::vector<Stored> MEMBERS = {
    {"A.TXT", 0}, {"DOC\\", 4}, {"DOC\\A.TXT", 4}, {"B:", 2}, {"C:X.TXT", 2}, {"C:\\X.TXT", 3},
};

void write_module(const e2e::TempDir &dir) {
    std::vector<zuv::Member> members;
    for (const Stored &stored : MEMBERS) {
        zuv::Member m;
        m.name = stored.name;
        m.base_name_offset = stored.base_name_offset;
        m.data = e2e::bytes_of("x");
        m.file_crc = 0x12345678u;
        m.date_time = STAMP_1996;
        members.push_back(m);
    }
    zuv::MainHeader main;
    main.date_time = STAMP_1996;
    e2e::write_file(dir.file("SETUP.EXE"), zuv::make_sfx(zuv::minimal_stub(), zuv::build_archive(main, members)));
}

std::string verbose_listing_of(const std::vector<std::string> &names) {
    std::string text =
        "Kompletni jmeno souboru/Komentar\n"
        "Rev Host OS    Original    Sbaleny Pomer DatumCas modifik. CRC-32   Atr. TPMG\n"
        "------------ ---------- ---------- ----- ----------------- -------- ---- ----\n";
    for (const std::string &name : names) {
        bool has_path = name != "A.TXT";
        text += name + std::string(12 - name.size(), ' ') +
                "\n11  MS-DOS            1          1 1.000 96-07-01 02:50:00 12345678 A--W B" +
                (has_path ? "+" : " ") + "0 \n";
    }
    char totals[80];
    snprintf(totals, sizeof totals, " %5d files %10d %10d 1.000\n", (int)names.size(), (int)names.size(),
             (int)names.size());
    return text + "------------ ---------- ---------- -----\n" + totals;
}

// A file spec that ends in a backslash or a colon is the target
// directory when it comes first, and otherwise selects only the members
// stored with exactly that path and an empty base name. A colon ends a
// path part as a backslash does.
TEST(SelectionPaths, ColonsAndEmptyNameParts) {
    const struct {
        std::vector<std::string> arguments;
        std::vector<std::string> listed;
    } cases[] = {
        {{"-v", "X.X", "DOC\\"}, {"DOC\\"}},
        {{"-v", "DOC\\"}, {"A.TXT", "DOC\\", "DOC\\A.TXT", "B:", "C:X.TXT", "C:\\X.TXT"}},
        {{"-v", "A:", "B:"}, {"B:"}},
        {{"-v", "c:*.txt"}, {"C:X.TXT"}},
        {{"-v", "C:\\*.*"}, {"C:\\X.TXT"}},
        {{"-v", "X.TXT"}, {"C:X.TXT", "C:\\X.TXT"}},
        {{"-v", "-p", "*.*"}, {"A.TXT"}},
        {{"-v", "-p", "X.X", "DOC\\*.*"}, {"DOC\\", "DOC\\A.TXT"}},
    };
    e2e::TempDir dir;
    write_module(dir);
    for (const auto &c : cases) {
        std::string label;
        for (const std::string &argument : c.arguments) label += argument + " ";
        e2e::RunResult result = e2e::run_zedevu("SETUP.EXE", c.arguments, dir.path());
        EXPECT_EQ(result.output, e2e::banner("SETUP.EXE") +
                                     "Zpracovavam archiv: SETUP.EXE\n"
                                     "Archiv vytvoren   : 1996-07-01 02:50:00\n" +
                                     verbose_listing_of(c.listed))
            << label;
        EXPECT_EQ(result.exit_code, 0) << label;
    }
}

}  // namespace
