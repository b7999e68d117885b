// Member files are written where no killed run can leave them behind: a
// run ended at any point leaves neither a temporary nor a half-written
// member, and the next run finds the directory as a clean one would.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <stdlib.h>

#include <random>

#include "extract_fixture.h"
#include "file_systems.h"

namespace {

using namespace extract_test;

using e2e::FILE_SYSTEMS;
using e2e::FileSystem;
using e2e::options_on;

std::vector<std::string> temporaries_in(const std::string &directory) {
    std::vector<std::string> found;
    for (const std::string &name : e2e::list_directory(directory))
        if (name.find("ZEDEVU") != std::string::npos) found.push_back(name);
    return found;
}

std::vector<zuv::Member> killable_members() {
    return {member("BIG.BIN", sample_data(400000, 1), 1), text_member("A.TXT", "abc"),
            member("HUGE.BIN", sample_data(900000, 2)), member("LAST.BIN", sample_data(300000, 3), 1)};
}

// The display program used as a clock: it counts the notices and, at the
// one that KILL_AT names, kills the extractor with SIGKILL.
const char KILL_SCRIPT[] =
    "#!/bin/sh\n"
    "n=$(($(cat COUNT.LOG 2>/dev/null || echo 0) + 1))\n"
    "echo $n > COUNT.LOG\n"
    "[ \"$n\" = \"$KILL_AT\" ] && kill -9 $PPID\n"
    "exit 0\n";

// Twelve runs killed with SIGKILL at random notices (the seed is printed),
// half of them over files already there, each while a member is written:
// with unnamed files none leaves anything, without them only the one
// temporary it was writing, which the next run removes. Then a clean run extracts everything and exits 0,
// and nothing else is on disk.
TEST(Temporaries, KilledRunsLeaveNothingForTheNextRun) {
    for (const FileSystem &file_system : FILE_SYSTEMS) {
        Sfx sfx;
        sfx.write(killable_members());
        e2e::write_file(sfx.file("ZUV$DISP.EXE"), KILL_SCRIPT);
        chmod(sfx.file("ZUV$DISP.EXE").c_str(), 0755);
        e2e::RunResult clean = sfx.run({"-y", "-d"}, options_on(file_system));
        ASSERT_EQ(clean.exit_code, 0) << file_system.what;
        int notices = std::stoi(sfx.content("COUNT.LOG"));
        const std::vector<std::string> extracted = {"A.TXT",    "BIG.BIN",   "COUNT.LOG",   "HUGE.BIN",
                                                    "LAST.BIN", "SETUP.EXE", "ZUV$DISP.EXE"};
        unsigned seed = std::random_device()();
        std::mt19937 random(seed);
        for (int kill = 0; kill < 12; kill++) {
            if (kill % 2 == 0)
                for (const char *name : {"A.TXT", "BIG.BIN", "HUGE.BIN", "LAST.BIN"}) remove(sfx.file(name).c_str());
            remove(sfx.file("COUNT.LOG").c_str());
            int at = 2 + (int)(random() % (unsigned)(notices - 2));
            e2e::RunResult killed = sfx.run({"-y", "-d"}, options_on(file_system, {"KILL_AT=" + std::to_string(at)}));
            std::string where = std::string(file_system.what) + ", notice " + std::to_string(at) + ", seed " +
                                std::to_string(seed);
            EXPECT_EQ(killed.signal, 9) << where;
            EXPECT_EQ(temporaries_in(sfx.dir.path()).size(), file_system.unnamed ? 0u : 1u) << where;
        }
        e2e::RunResult after = sfx.run({"-y", "-d"}, options_on(file_system));
        EXPECT_EQ(after.output, clean.output) << file_system.what << ", seed " << seed;
        EXPECT_EQ(after.exit_code, 0) << file_system.what << ", seed " << seed;
        EXPECT_EQ(e2e::list_directory(sfx.dir.path()), extracted) << file_system.what << ", seed " << seed;
        for (const zuv::Member &m : killable_members())
            EXPECT_TRUE(e2e::read_file(sfx.file(m.name)) == m.data) << file_system.what << " " << m.name;
    }
}

// A temporary that a live run holds with its lock is no leftover: it
// stays, and the next name is taken. Here the holder is flock(1) on the
// first name while the run goes over a file already there.
TEST(Temporaries, ATemporaryThatALiveRunHoldsStays) {
    for (const FileSystem &file_system : FILE_SYSTEMS) {
        Sfx sfx;
        sfx.write({text_member("A.TXT", "new")});
        e2e::write_file(sfx.file("A.TXT"), "old");
        e2e::write_file(sfx.file("ZEDEVU$0.TMP"), "held");
        e2e::write_file(sfx.file("ZEDEVU$1.TMP"), "left");
        e2e::RunOptions options = options_on(file_system);
        std::vector<std::string> arguments = {"-x", sfx.file("ZEDEVU$0.TMP"), ZEDEVU_BINARY, sfx.module, "-y"};
        e2e::RunResult result = e2e::run("/usr/bin/flock", arguments, sfx.dir.path(), options);
        EXPECT_EQ(result.output, sfx.intro() + "Rozbaluji A.TXT, " + progress({0, 100, 100}) + "OK   \n" + files_line(1))
            << file_system.what;
        EXPECT_EQ(result.exit_code, 0) << file_system.what;
        EXPECT_EQ(sfx.content("A.TXT"), "new") << file_system.what;
        EXPECT_EQ(temporaries_in(sfx.dir.path()), std::vector<std::string>{"ZEDEVU$0.TMP"}) << file_system.what;
        EXPECT_EQ(sfx.content("ZEDEVU$0.TMP"), "held") << file_system.what;
    }
}

// The display program used as a clock: at the first window of
// SUB\BIG.BIN it moves the directory SUB aside and puts a symlink to
// another directory in its place. The member cannot be moved into place
// (nothing below the target is followed) and counts as a file that could
// not be opened; no temporary stays in either directory.
const char SWAP_SCRIPT[] =
    "#!/bin/sh\n"
    "if [ \"$2\" = 'SUB\\BIG.BIN' ] && [ \"$4\" = 26624 ]; then\n"
    "  mv OUT/SUB OUT/OLD && mkdir ELSEWHERE && ln -s ../ELSEWHERE OUT/SUB\n"
    "fi\n";

TEST(Temporaries, ADirectorySwappedForASymlinkLeavesNoTemporary) {
    for (const FileSystem &file_system : FILE_SYSTEMS) {
        Sfx sfx;
        sfx.write(
            {directory_member("SUB"), member("SUB\\BIG.BIN", sample_data(100000)), text_member("SUB\\C.TXT", "c")});
        e2e::write_file(sfx.file("ZUV$DISP.EXE"), SWAP_SCRIPT);
        chmod(sfx.file("ZUV$DISP.EXE").c_str(), 0755);
        e2e::RunResult result = sfx.run({"-x", "-y", "-d", "OUT\\"}, options_on(file_system));
        EXPECT_EQ(result.output, sfx.intro() + "Rozbaluji SUB          do OUT\\SUB, OK   \n" +
                                     "Rozbaluji SUB\\BIG.BIN  do OUT\\SUB\\BIG.BIN, OK   \n" +
                                     "Nemohu otevrit OUT\\SUB\\BIG.BIN\n" + "Nemohu vytvorit adresar OUT\\SUB\\C.TXT\n" +
                                     "Nemohu otevrit OUT\\SUB\\C.TXT\n" + "Preskakuji SUB\\C.TXT\n" + files_line(1) +
                                     errors_line(2))
            << file_system.what;
        EXPECT_EQ(result.exit_code, 1) << file_system.what;
        EXPECT_EQ(e2e::list_directory(sfx.file("OUT")), (std::vector<std::string>{"OLD", "SUB"})) << file_system.what;
        EXPECT_EQ(e2e::list_directory(sfx.file("OUT/OLD")), std::vector<std::string>{}) << file_system.what;
        EXPECT_EQ(e2e::list_directory(sfx.file("ELSEWHERE")), std::vector<std::string>{}) << file_system.what;
    }
}

}  // namespace
