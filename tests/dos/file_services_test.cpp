// Stamps and attributes of extracted members under DOSBox, seen through the
// INT 21h hook of HOOK21.EXE (DOSBox itself only reports success).
#include <gtest/gtest.h>

#include <filesystem>

#include "dosbox_runner.h"
#include "harness.h"

namespace {

zuv::Member member(const std::string &name, const std::string &text, uint32_t stamp, uint16_t attributes,
                   uint8_t file_type = zuv::TYPE_BINARY) {
    zuv::Member m = e2e::member_of(name, text, stamp);
    m.access_mode = attributes;
    m.file_type = file_type;
    return m;
}

std::string read_text(const std::string &path) {
    zuv::Bytes bytes = e2e::read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

// Each written file gets its member's stamp through its handle and its
// member's attributes by path; nothing is set for a skipped member.
TEST(DosFileServices, EachExtractedFileGetsItsStampAndAttributes) {
    e2e::TempDir root;
    zuv::MainHeader main;
    main.date_time = zuv::dos_stamp(2024, 1, 2, 3, 4, 6);
    zuv::Member unix_member = member("UNIX.BIN", "u\n", zuv::dos_stamp(2001, 9, 9, 1, 46, 40), 0x1FF);
    unix_member.host_os = 2;
    std::vector<zuv::Member> members = {
        member("PLAIN.TXT", "text\n", zuv::dos_stamp(1999, 12, 31, 23, 59, 58), 0x20, zuv::TYPE_TEXT),
        member("SUB\\READONLY.BIN", "ro", zuv::dos_stamp(2010, 6, 15, 12, 0, 0), 0x21),
        member("HIDDEN.BIN", "h", zuv::dos_stamp(1980, 1, 1, 0, 0, 0), 0x22),
        unix_member,
    };
    e2e::write_file(root.file("SFX.EXE"), zuv::make_sfx(e2e::read_file(ZEDEVU_EXE), zuv::build_archive(main, members)));
    std::filesystem::copy_file(DOS_HOOK21_EXE, root.file("HOOK21.EXE"));
    std::vector<dosbox::DosCase> cases = {
        {"HOOK21.EXE", {"C:\\X.LOG", "C:\\SFX.EXE", "-x", "-y"}, "", {}, {}},
        {"HOOK21.EXE", {"C:\\L.LOG", "C:\\SFX.EXE", "-l"}, "", {}, {}},
    };
    std::vector<dosbox::DosResult> results = dosbox::run_batch(root.path(), cases);
    EXPECT_EQ(results[0].exit_code, 0) << results[0].output;
    EXPECT_EQ(dosbox::unix_lines(read_text(root.file("X.LOG"))),
              "5701 279F BF7D\n"
              "4301 0020 PLAIN.TXT\n"
              "5701 3CCF 6000\n"
              "4301 0021 SUB\\READONLY.BIN\n"
              "5701 0021 0000\n"
              "4301 0022 HIDDEN.BIN\n"
              "5701 2B29 0DD4\n");
    EXPECT_EQ(results[1].exit_code, 0);
    EXPECT_EQ(read_text(root.file("L.LOG")), "");
}

}  // namespace
