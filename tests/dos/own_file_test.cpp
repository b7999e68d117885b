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
    return e2e::member_of(name, text, zuv::dos_stamp(2024, 1, 2, 3, 4, 6));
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

// DOS 2 has no truename: there the guard compares full paths built from the
// current drive and directory. HOOK21 plays DOS 2.11, leaves the module's
// path where DOS 2.11 keeps it, in several spellings of the same file, and
// answers the truename as DOS 2 does (not at all). The member is refused
// each time and the module stays whole.
TEST(DosOwnFile, OnDos2TheModuleIsFoundByItsFullPath) {
    const std::vector<std::string> spellings = {"C:\\%s\\SFX.EXE", "\\%s\\SFX.EXE", "C:\\%s\\.\\SFX.EXE",
                                                "C:\\%s\\..\\%s\\SFX.EXE", "SFX.EXE"};
    e2e::TempDir root, fixtures, native;
    zuv::Bytes sfx = sfx_of("", {member("SFX.EXE", "not a program\n"), member("OTHER.BIN", "other\n")});
    e2e::write_file(fixtures.file("SFX.EXE"), sfx);
    std::filesystem::copy_file(DOS_HOOK21_EXE, root.file("HOOK21.EXE"));
    std::vector<dosbox::DosCase> cases;
    std::vector<std::string> planted;
    for (size_t i = 0; i < spellings.size(); i++) {
        planted.push_back(dosbox::replace_all(spellings[i], "%s", dosbox::case_name(i)));
        cases.push_back({"HOOK21.EXE", {"/V020B", "/A" + planted[i], "C:\\L.LOG", "SFX.EXE", "-y"}, "", {},
                         {fixtures.file("SFX.EXE")}});
    }
    std::vector<dosbox::DosResult> results = dosbox::run_batch(root.path(), cases);
    e2e::write_file(native.file("SFX.EXE"), sfx);
    e2e::RunResult expected = e2e::run_zedevu("SFX.EXE", {"-y"}, native.path());
    ASSERT_EQ(expected.exit_code, 1);  // the refusal counts as an error
    for (size_t i = 0; i < cases.size(); i++) {
        std::string dos_output = dosbox::unix_lines(results[i].output);
        if (planted[i] != "SFX.EXE") dos_output = dosbox::replace_all(dos_output, planted[i], "SFX.EXE");
        EXPECT_EQ(dos_output, expected.output) << planted[i];
        EXPECT_EQ(results[i].exit_code, expected.exit_code) << planted[i];
        EXPECT_EQ(e2e::read_file(results[i].directory + "/SFX.EXE"), sfx) << planted[i];
        EXPECT_EQ(e2e::read_file(results[i].directory + "/OTHER.BIN"), e2e::bytes_of("other\n")) << planted[i];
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

// Where the stub finds its own file, by the DOS version that HOOK21.EXE makes
// it see: DOS 3 and later the path behind the environment; DOS 2.11 a path
// left at the top of its memory, taken only when it ends in ".EXE" in
// capitals; otherwise ZEDEVU.EXE in the current directory. Each file found
// tells by its comment which one it is.
TEST(DosOwnFile, TheOwnPathByDosVersion) {
    struct Case {
        const char *what;
        std::string version;
        const char *planted;  // 0: nothing left at the top
        const char *found;    // the comment of the file found
        const char *path;     // the path printed, %s for the case's directory
    };
    const std::vector<Case> table = {
        {"DOS 3.10: the environment's path", "030A", "PLANTED.EXE", "koren", "C:\\SFX.EXE"},
        {"DOS 4: the environment's path", "0400", 0, "koren", "C:\\SFX.EXE"},
        {"DOS 2.11: the path at the top", "020B", "PLANTED.EXE", "nahore", "C:\\%s\\PLANTED.EXE"},
        {"DOS 2.11: not in capitals", "020B", "PLANTED.exe", "nahradni", "ZEDEVU.EXE"},
        {"DOS 2.11: not an .EXE", "020B", "PLANTED.COM", "nahradni", "ZEDEVU.EXE"},
        {"DOS 2.11: nothing there", "020B", "", "nahradni", "ZEDEVU.EXE"},
        {"DOS 2.10: the fallback", "020A", "PLANTED.EXE", "nahradni", "ZEDEVU.EXE"},
    };
    e2e::TempDir root, fixtures, native;
    e2e::write_file(root.file("SFX.EXE"), sfx_of("koren\n", {member("X.BIN", "x\n")}));
    e2e::write_file(fixtures.file("PLANTED.EXE"), sfx_of("nahore\n", {member("X.BIN", "x\n")}));
    e2e::write_file(fixtures.file("ZEDEVU.EXE"), sfx_of("nahradni\n", {member("X.BIN", "x\n")}));
    fs::copy_file(DOS_HOOK21_EXE, root.file("HOOK21.EXE"));
    std::vector<dosbox::DosCase> cases;
    for (size_t i = 0; i < table.size(); i++) {
        std::vector<std::string> arguments = {"/V" + table[i].version};
        if (table[i].planted)
            arguments.push_back(std::string("/A") + (*table[i].planted ? "C:\\" + dosbox::case_name(i) + "\\" : "") +
                                table[i].planted);
        for (const char *word : {"C:\\L.LOG", "C:\\SFX.EXE", "-l"}) arguments.push_back(word);
        cases.push_back({"HOOK21.EXE", arguments, "", {}, {fixtures.file("PLANTED.EXE"), fixtures.file("ZEDEVU.EXE")}});
    }
    std::vector<dosbox::DosResult> results = dosbox::run_batch(root.path(), cases);
    e2e::write_file(native.file("SFX.EXE"), sfx_of("koren\n", {member("X.BIN", "x\n")}));
    e2e::write_file(native.file("PLANTED.EXE"), sfx_of("nahore\n", {member("X.BIN", "x\n")}));
    e2e::write_file(native.file("ZEDEVU.EXE"), sfx_of("nahradni\n", {member("X.BIN", "x\n")}));
    for (size_t i = 0; i < table.size(); i++) {
        const Case &c = table[i];
        std::string file = std::string(c.found) == "koren" ? "SFX.EXE" : std::string(c.found) == "nahore" ? "PLANTED.EXE" : "ZEDEVU.EXE";
        e2e::RunResult expected = e2e::run_zedevu(file, {"-l"}, native.path());
        std::string path = dosbox::replace_all(c.path, "%s", dosbox::case_name(i));
        std::string dos_output = dosbox::unix_lines(results[i].output);
        EXPECT_NE(dos_output.find("Zpracovavam archiv: " + path + "\n"), std::string::npos) << c.what << "\n" << dos_output;
        EXPECT_EQ(dosbox::replace_all(dos_output, path, file), expected.output) << c.what;
        EXPECT_EQ(results[i].exit_code, 0) << c.what;
    }
}

// The stub opens its own file read-only and lets others open it too
// (3D40h, deny none), so that SHARE or a network drive does not refuse a
// second user running the same file; where DOS refuses a sharing mode it
// opens it as DOS 2 does (3D00h, compatibility mode), which DOS 2 gets
// straight away. HOOK21.EXE logs every open and plays each DOS; the run is
// the native one each time.
TEST(DosOwnFile, TheModuleIsOpenedReadOnlyAndSharedWhereDosCan) {
    struct Case {
        const char *what;
        std::vector<std::string> options;
        const char *opens;  // the log, %s for the module's path
    };
    const std::vector<Case> table = {
        {"DOS 5: shared", {}, "3D40 %s\n"},
        {"a sharing mode refused: compatibility", {"/S"}, "3D40 %s\n3D00 %s\n"},
        {"DOS 3.0: shared", {"/V0300"}, "3D40 %s\n"},
        {"DOS 2.11: compatibility", {"/V020B", "/AC:\\%c\\SFX.EXE"}, "3D00 %s\n"},
    };
    e2e::TempDir root, fixtures, native;
    zuv::Bytes sfx = sfx_of("", {member("X.BIN", "x\n")});
    e2e::write_file(fixtures.file("SFX.EXE"), sfx);
    fs::copy_file(DOS_HOOK21_EXE, root.file("HOOK21.EXE"));
    std::vector<dosbox::DosCase> cases;
    for (size_t i = 0; i < table.size(); i++) {
        std::vector<std::string> arguments = {"/O"};
        for (const std::string &option : table[i].options)
            arguments.push_back(dosbox::replace_all(option, "%c", dosbox::case_name(i)));
        for (const char *word : {"OPENS.LOG", "SFX.EXE", "-t"}) arguments.push_back(word);
        cases.push_back({"HOOK21.EXE", arguments, "", {}, {fixtures.file("SFX.EXE")}});
    }
    std::vector<dosbox::DosResult> results = dosbox::run_batch(root.path(), cases);
    e2e::write_file(native.file("SFX.EXE"), sfx);
    e2e::RunResult expected = e2e::run_zedevu("SFX.EXE", {"-t"}, native.path());
    ASSERT_EQ(expected.exit_code, 0);
    for (size_t i = 0; i < table.size(); i++) {
        std::string path = "C:\\" + dosbox::case_name(i) + "\\SFX.EXE";
        EXPECT_EQ(dosbox::replace_all(dosbox::unix_lines(results[i].output), path, "SFX.EXE"), expected.output)
            << table[i].what;
        EXPECT_EQ(results[i].exit_code, 0) << table[i].what;
        zuv::Bytes log = e2e::read_file(results[i].directory + "/OPENS.LOG");
        EXPECT_EQ(dosbox::unix_lines(std::string(log.begin(), log.end())), dosbox::replace_all(table[i].opens, "%s", path))
            << table[i].what;
    }
}

}  // namespace
