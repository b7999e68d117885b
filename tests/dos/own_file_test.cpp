// What the DOS stub does about its own file and its own switch line, under
// DOSBox: cases that need the module inside the directory it extracts to,
// or that the native build treats differently on purpose.
#include <gtest/gtest.h>

#include <filesystem>

#include "dosbox_runner.h"
#include "harness.h"

namespace {

namespace fs = std::filesystem;

zuv::Member member(const std::string &name, const std::string &text) {
    zuv::Member m;
    m.name = name;
    m.data = e2e::bytes_of(text);
    m.date_time = zuv::dos_stamp(2024, 1, 2, 3, 4, 6);
    return m;
}

zuv::Bytes sfx_of(const std::string &comment, const std::vector<zuv::Member> &members) {
    zuv::MainHeader main;
    main.comment = comment;
    main.date_time = zuv::dos_stamp(2024, 1, 2, 3, 4, 6);
    return zuv::make_sfx(e2e::read_file(ZEDEVU_EXE), zuv::build_archive(main, members));
}

// A member that would overwrite the module's own file (found through the
// truename service, here in another spelling of the same path) is refused as
// the native build refuses it, and the module file stays whole.
TEST(DosOwnFile, AMemberNamedLikeTheModuleIsRefusedAndTheModuleStaysWhole) {
    e2e::TempDir root, fixtures, native;
    zuv::Bytes sfx = sfx_of("", {member("SFX.EXE", "not a program\n"), member("OTHER.BIN", "other\n")});
    e2e::write_file(fixtures.file("SFX.EXE"), sfx);
    std::vector<dosbox::DosCase> cases = {{"C00\\SFX.EXE", {"-y"}, "", {}, {fixtures.file("SFX.EXE")}},
                                          {"C01\\SFX.EXE", {"-x", "-y"}, "", {}, {fixtures.file("SFX.EXE")}}};
    std::vector<dosbox::DosResult> results = dosbox::run_batch(root.path(), cases);
    e2e::write_file(native.file("SFX.EXE"), sfx);
    e2e::RunResult expected = e2e::run_zedevu("SFX.EXE", {"-y"}, native.path());
    ASSERT_EQ(expected.exit_code, 1);  // the refusal counts as an error
    for (size_t i = 0; i < cases.size(); i++) {
        std::string dos_output = dosbox::replace_all(dosbox::unix_lines(results[i].output),
                                                     "C:\\" + cases[i].program, "SFX.EXE");
        EXPECT_EQ(dos_output, expected.output);
        EXPECT_EQ(results[i].exit_code, expected.exit_code);
        EXPECT_EQ(e2e::read_file(results[i].directory + "/SFX.EXE"), sfx);
        EXPECT_EQ(e2e::read_file(results[i].directory + "/OTHER.BIN"), e2e::bytes_of("other\n"));
    }
}

// On DOS, -d in the archive's own switch line starts the display program
// (the stub is the archive's code anyway); natively it is ignored. The
// display program then misses only the start notice, which goes out before
// the archive and its switch line are read: otherwise the run is the one
// that -d -y on the command line gives natively.
TEST(DosOwnFile, TheSwitchLineMayAskForTheDisplayProgramOnDosOnly) {
    e2e::TempDir root, native;
    zuv::Bytes sfx = sfx_of("))-d -y\n", {member("X.BIN", "x\n")});
    e2e::write_file(root.file("SFX.EXE"), sfx);
    std::vector<dosbox::DosCase> cases = {{"SFX.EXE", {}, "", {}, {ZUV_DISP_EXE}}};
    std::vector<dosbox::DosResult> results = dosbox::run_batch(root.path(), cases);
    fs::copy_file(ZUV_DISP_NATIVE, native.file("ZUV$DISP.EXE"));
    e2e::write_file(native.file("SFX.EXE"), sfx);
    e2e::RunResult ignored = e2e::run_zedevu("SFX.EXE", {}, native.path());
    EXPECT_EQ(ignored.output.find("[##"), std::string::npos);
    e2e::write_file(native.file("SFX.EXE"), sfx_of("", {member("X.BIN", "x\n")}));
    e2e::RunResult with_display = e2e::run_zedevu("SFX.EXE", {"-d", "-y"}, native.path());
    const std::string start_notice = "SFX.EXE\n";
    ASSERT_EQ(with_display.output.compare(0, start_notice.size(), start_notice), 0);
    EXPECT_EQ(dosbox::replace_all(dosbox::unix_lines(results[0].output), "C:\\SFX.EXE", "SFX.EXE"),
              with_display.output.substr(start_notice.size()));
    EXPECT_EQ(results[0].exit_code, 0);
}

// DOS records the program's path behind the environment even when there are
// no strings: the block is then two NULs, the word and the path. The stub
// still finds its own file there. (The case clears what DOSBox sets, so it
// runs in a start of its own.)
TEST(DosOwnFile, AnEmptyEnvironmentStillNamesTheModuleFile) {
    e2e::TempDir root, native;
    zuv::Bytes sfx = sfx_of("Bez prostredi.\n", {member("X.BIN", "x\n")});
    e2e::write_file(root.file("SFX.EXE"), sfx);
    std::vector<dosbox::DosCase> cases = {{"SFX.EXE", {"-l"}, "", {"PATH=", "COMSPEC=", "BLASTER="}, {}}};
    std::vector<dosbox::DosResult> results = dosbox::run_batch(root.path(), cases);
    e2e::write_file(native.file("SFX.EXE"), sfx);
    e2e::RunResult expected = e2e::run_zedevu("SFX.EXE", {"-l"}, native.path());
    EXPECT_EQ(dosbox::replace_all(dosbox::unix_lines(results[0].output), "C:\\SFX.EXE", "SFX.EXE"), expected.output);
    EXPECT_EQ(results[0].exit_code, 0);
}

}  // namespace
