// Damaged module files: the search for the archive, broken header frames,
// cut-off files and Ctrl-Break; each gives its message and exit code 1.
#include <gtest/gtest.h>

#include "harness.h"

namespace {

using zuv::Bytes;

const std::string MODULE = "SETUP.EXE";
const std::string READ_ERROR = "\nNedokazu precist data z archivu!  Neni archiv poskozen?\n";
const std::string DAMAGED = "\nHlavicka archivovaneho souboru je poskozena\n";
const std::string HEADER_CRC = "\nChyba CRC v hlavicce archivovaneho souboru\n";

std::string before_intro() { return e2e::opening(MODULE); }

zuv::Member member(const std::string &name, size_t size) { return e2e::member_of(name, Bytes(size, 'x')); }

Bytes archive_with(const std::vector<zuv::Member> &members, zuv::Layout *layout = nullptr) {
    zuv::MainHeader main;
    main.comment = "komentar";
    return zuv::build_archive(main, members, layout);
}

e2e::RunResult run_on(const e2e::TempDir &dir, const Bytes &module, const std::vector<std::string> &arguments = {"-l"}) {
    e2e::write_file(dir.file(MODULE), module);
    return e2e::run_zedevu(MODULE, arguments, dir.path());
}

// A fatal message before the intro is complete brings the banner and the
// "Zpracovavam archiv" line with it.
TEST(DamagedArchive, FailuresOfTheSearchAndTheMainHeader) {
    e2e::TempDir dir;
    Bytes stub = zuv::minimal_stub();
    Bytes archive = archive_with({});
    Bytes bad_main = archive;
    bad_main[10] ^= 1;  // inside the basic header: its CRC no longer matches
    Bytes size_zero = stub;
    for (uint8_t b : {0x60, 0xEA, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}) size_zero.push_back(b);
    struct Case {
        const char *what;
        Bytes module;
        std::string message;
    } cases[] = {
        {"nothing appended", stub, READ_ERROR},
        {"no header below 30000", zuv::make_sfx(stub, Bytes(40000, 0x11)), DAMAGED},
        {"only header beyond 30000", zuv::make_sfx(stub, archive, 30000 - stub.size()), DAMAGED},
        {"main header damaged, nothing else", zuv::make_sfx(stub, bad_main), READ_ERROR},
        {"an empty frame is taken and reads as the end", size_zero, DAMAGED},
        {"module file missing", Bytes(), "\nNemohu otevrit " + MODULE + "\n"},
    };
    for (const Case &c : cases) {
        e2e::TempDir case_dir;
        e2e::RunResult result;
        if (c.module.empty())
            result = e2e::run_zedevu(MODULE, {"-l"}, case_dir.path());
        else
            result = run_on(case_dir, c.module);
        EXPECT_EQ(result.output, before_intro() + c.message) << c.what;
        EXPECT_EQ(result.exit_code, 1) << c.what;
    }
}

// The search steps one byte at a time past stray id pairs, and examines an
// id whose first byte lies at 29999 but not one at 30000.
TEST(DamagedArchive, TheSearchFindsTheRealHeaderBehindStrayIds) {
    Bytes stub = zuv::minimal_stub();
    Bytes archive = archive_with({});
    std::string listed = e2e::intro(MODULE, "1980-00-00 00:00:00", "komentar") + "    0 soubor(u)\n";
    Bytes oversized = {0x60, 0xEA, 0x29, 0x0A};  // size 2601
    Bytes bad_crc = {0x60, 0xEA, 0x02, 0x00, 0x41, 0x42, 0, 0, 0, 0};
    Bytes double_sixty = {0x60};
    struct Case {
        const char *what;
        Bytes gap;
        size_t padding;  // zero bytes between the stub and the gap
        bool found;
    } cases[] = {
        {"stray pair with a size above 2600", oversized, 0, true},
        {"stray pair with a wrong CRC", bad_crc, 0, true},
        {"0x60 0x60 0xEA", double_sixty, 0, true},
        {"id at 29999", {}, 29999 - stub.size(), true},
        {"id at 30000", {}, 30000 - stub.size(), false},
    };
    for (const Case &c : cases) {
        e2e::TempDir dir;
        Bytes module = stub;
        module.insert(module.end(), c.padding, 0);
        module.insert(module.end(), c.gap.begin(), c.gap.end());
        module.insert(module.end(), archive.begin(), archive.end());
        e2e::RunResult result = run_on(dir, module);
        EXPECT_EQ(result.output, c.found ? listed : before_intro() + DAMAGED) << c.what;
        EXPECT_EQ(result.exit_code, c.found ? 0 : 1) << c.what;
    }
}

// Member header frames are checked: id, size limit and CRC.
TEST(DamagedArchive, BrokenMemberHeadersAreFatal) {
    zuv::Layout layout;
    Bytes archive = archive_with({member("A.TXT", 3)}, &layout);
    size_t header = layout.member_headers[0];
    struct Case {
        const char *what;
        size_t offset;
        std::vector<uint8_t> bytes;
        std::string message;
    } cases[] = {
        {"wrong id", header, {0x61}, DAMAGED},
        {"size 2601", header + 2, {0x29, 0x0A}, DAMAGED},
        {"a name byte changed", header + 4 + 30, {'B'}, HEADER_CRC},
        {"the stored CRC changed", header + 4 + 30 + 6 + 1, {0}, HEADER_CRC},
        {"end marker damaged", layout.end_marker + 1, {0xEB}, DAMAGED},
    };
    for (const Case &c : cases) {
        e2e::TempDir dir;
        Bytes damaged = archive;
        for (size_t i = 0; i < c.bytes.size(); i++) damaged[c.offset + i] = c.bytes[i];
        e2e::RunResult result = run_on(dir, zuv::make_sfx(zuv::minimal_stub(), damaged));
        EXPECT_EQ(result.exit_code, 1) << c.what;
        ASSERT_GE(result.output.size(), c.message.size()) << c.what;
        EXPECT_EQ(result.output.substr(result.output.size() - c.message.size()), c.message) << c.what;
        EXPECT_EQ(result.output.find("soubor(u)"), std::string::npos) << c.what;
    }
}

// A file cut at any byte of its headers ends with one of the archive
// messages and exit code 1: never a crash, a hang or a success.
TEST(DamagedArchive, CutAtEveryByteOfTheHeaders) {
    zuv::Layout layout;
    zuv::Member a = member("DIR\\A.TXT", 5);
    a.comment = "member comment";
    a.extended_headers = {Bytes(7, 1)};
    Bytes archive = archive_with({a, member("B.TXT", 0)}, &layout);
    Bytes whole = zuv::make_sfx(zuv::minimal_stub(), archive);
    size_t archive_start = whole.size() - archive.size();
    e2e::TempDir dir;
    for (size_t cut = 0; cut < whole.size(); cut++) {
        Bytes module(whole.begin(), whole.begin() + (long)cut);
        e2e::RunResult result = run_on(dir, module, {"-t"});
        EXPECT_EQ(result.signal, 0) << "cut at " << cut;
        EXPECT_EQ(result.exit_code, 1) << "cut at " << cut;
        bool known = result.output.find(READ_ERROR) != std::string::npos ||
                     result.output.find(DAMAGED) != std::string::npos ||
                     result.output.find(HEADER_CRC) != std::string::npos;
        EXPECT_TRUE(known) << "cut at " << cut << " (archive offset " << (long)(cut - archive_start) << "):\n"
                           << result.output;
    }
}

// Ctrl-Break while a question waits ends the run with "\nBREAK!\n" and 1.
TEST(DamagedArchive, CtrlBreakAtTheContinueQuestion) {
    e2e::TempDir dir;
    e2e::write_file(dir.file(MODULE), zuv::make_sfx(zuv::minimal_stub(), archive_with({})));
    e2e::RunOptions options;
    options.hold_input_open = true;
    std::string expected_before = before_intro() + "Archiv vytvoren   : 1980-00-00 00:00:00\nkomentarPokracovat s rozbalovanim? ";
    options.interrupt_after_bytes = (int)expected_before.size();
    options.timeout_seconds = 10;
    e2e::RunResult result = e2e::run_zedevu(MODULE, {}, dir.path(), options);
    EXPECT_EQ(result.output, expected_before + "\nBREAK!\n");
    EXPECT_EQ(result.exit_code, 1);
}

}  // namespace
