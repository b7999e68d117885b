// Passing over member data under DOSBox: a compressed size that carries the
// position past 2 GiB. The member's data holds a whole member of its own
// (HIDDEN.TXT); a stub whose seek went nowhere would read it as the next
// header, list it, extract it and end with 0.
#include <gtest/gtest.h>

#include "dosbox_runner.h"
#include "harness.h"

namespace {

zuv::Bytes sfx_with_overflowing_size() {
    uint32_t stamp = zuv::dos_stamp(2024, 1, 2, 3, 4, 6);
    zuv::Member hidden = e2e::member_of("HIDDEN.TXT", "hidden\n", stamp);
    zuv::Bytes inner = zuv::encode_header_frame(zuv::member_fields(hidden, hidden.data));
    inner.insert(inner.end(), hidden.data.begin(), hidden.data.end());
    zuv::Member outer = e2e::member_of("OUTER.BIN", "", stamp);
    outer.packed = inner;
    outer.compressed_size = 0x7FFFFFF0u;
    zuv::MainHeader main;
    main.date_time = stamp;
    return zuv::make_sfx(e2e::read_file(ZEDEVU_EXE), zuv::build_archive(main, {outer}));
}

// The seek goes past 2 GiB: DOS puts the pointer there and the next header
// meets the end of the file; DOSBox refuses the position and puts the
// pointer at the end, and the runtime reports that seek as failed. Either
// way: the archive read error, exit code 1, nothing extracted, as the
// native build does.
TEST(DosArchiveSeek, ASizeBeyondTwoGigabytesIsAReadErrorNotAHiddenMember) {
    e2e::TempDir root, native;
    zuv::Bytes sfx = sfx_with_overflowing_size();
    e2e::write_file(root.file("SFX.EXE"), sfx);
    const std::vector<std::vector<std::string>> commands = {{"-l"}, {"-t"}, {"-y"}};
    std::vector<dosbox::DosCase> cases;
    for (const auto &arguments : commands) cases.push_back({"SFX.EXE", arguments, "", {}, {}});
    std::vector<dosbox::DosResult> results = dosbox::run_batch(root.path(), cases);
    e2e::write_file(native.file("SFX.EXE"), sfx);
    for (size_t i = 0; i < commands.size(); i++) {
        e2e::RunResult expected = e2e::run_zedevu("SFX.EXE", commands[i], native.path());
        ASSERT_NE(expected.output.find("\nNedokazu precist data z archivu!  Neni archiv poskozen?\n"),
                  std::string::npos)
            << expected.output;
        EXPECT_EQ(dosbox::replace_all(dosbox::unix_lines(results[i].output), "C:\\SFX.EXE", "SFX.EXE"),
                  expected.output)
            << commands[i][0];
        EXPECT_EQ(results[i].exit_code, 1) << commands[i][0];
        EXPECT_TRUE(e2e::list_directory(results[i].directory).empty()) << commands[i][0];
    }
}

}  // namespace
