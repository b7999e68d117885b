// Extracting into a directory that others can write to: what is planted
// there below the target directory (symlinks, FIFOs, devices) is never
// followed, opened, written, stamped, changed or deleted; the member is
// refused as a file that cannot be opened and the run goes on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include "extract_fixture.h"

namespace {

using namespace extract_test;
namespace fs = std::filesystem;

const std::string ONE_BLOCK = progress({0, 100, 100}) + "OK   \n";

// A file outside the target directory, with everything a run could change.
struct Outside {
    std::string content, attributes;
    struct stat info = {};
};

Outside look_at(const std::string &path) {
    Outside o;
    if (lstat(path.c_str(), &o.info) != 0) return o;
    if (S_ISREG(o.info.st_mode)) {
        Bytes b = e2e::read_file(path);
        o.content.assign(b.begin(), b.end());
    }
    char text[32] = {};
    if (lgetxattr(path.c_str(), "user.DOSATTRIB", text, sizeof text - 1) > 0) o.attributes = text;
    return o;
}

bool unchanged(const Outside &a, const Outside &b) {
    return a.content == b.content && a.attributes == b.attributes && a.info.st_ino == b.info.st_ino &&
           a.info.st_mode == b.info.st_mode && a.info.st_size == b.info.st_size &&
           a.info.st_mtim.tv_sec == b.info.st_mtim.tv_sec && a.info.st_mtim.tv_nsec == b.info.st_mtim.tv_nsec;
}

// The question about an existing target, its path padded as "%-12s".
std::string exists_question(const std::string &path) {
    char text[64];
    snprintf(text, sizeof text, "%-12s jiz na disku existuje. Prepsat? ", path.c_str());
    return text;
}

std::string refused(const std::string &path, const std::string &name) {
    return "Nemohu otevrit " + path + "\nPreskakuji " + name + "\n";
}

// Each planted entry below OUT: the member meant for it is refused, what it
// points to outside (or the entry itself) is as it was, and the sound
// member after it is extracted. A read-only member would otherwise have
// made its victim read-only; a cut-off one would have had it deleted.
TEST(HostileDirectory, PlantedEntriesAreRefusedAndLeftAsTheyAre) {
    zuv::Member read_only = text_member("A.TXT", "planted over");
    read_only.access_mode = 0x21;
    struct Case {
        const char *what;
        zuv::Member member;
        std::function<void(const Sfx &)> plant;
        std::string watched;  // relative to the test directory
        std::string printed;
    } cases[] = {
        {"symlink to a file", read_only,
         [](const Sfx &s) { fs::create_symlink("../outside/victim", s.file("OUT/A.TXT")); }, "outside/victim",
         exists_question("OUT\\A.TXT") + refused("OUT\\A.TXT", "A.TXT")},
        {"dangling symlink", text_member("NEW.TXT", "n"),
         [](const Sfx &s) { fs::create_symlink("../outside/newfile", s.file("OUT/new.txt")); }, "outside/newfile",
         exists_question("OUT\\NEW.TXT") + refused("OUT\\NEW.TXT", "NEW.TXT")},
        {"symlinked directory in another case", text_member("SUB\\B.TXT", "b"),
         [](const Sfx &s) { fs::create_symlink("../outside", s.file("OUT/sub")); }, "outside/B.TXT",
         "Nemohu vytvorit adresar OUT\\SUB\\B.TXT\n" + refused("OUT\\SUB\\B.TXT", "SUB\\B.TXT")},
        {"directory member over a symlinked directory", directory_member("DIR"),
         [](const Sfx &s) { fs::create_symlink("../outside", s.file("OUT/DIR")); }, "outside",
         exists_question("OUT\\DIR") + refused("OUT\\DIR", "DIR")},
        {"FIFO", text_member("PIPE.TXT", "p"),
         [](const Sfx &s) { mkfifo(s.file("OUT/PIPE.TXT").c_str(), 0644); }, "OUT/PIPE.TXT",
         exists_question("OUT\\PIPE.TXT") + refused("OUT\\PIPE.TXT", "PIPE.TXT")},
    };
    for (const Case &c : cases) {
        Sfx sfx;
        zuv::Member cut = text_member("IMPORT.DOC", std::string(60000, 'i'));
        sfx.write({c.member, text_member("C.TXT", "c")});
        fs::create_directories(sfx.file("OUT"));
        fs::create_directories(sfx.file("outside"));
        e2e::write_file(sfx.file("outside/victim"), "victim");
        c.plant(sfx);
        Outside before = look_at(sfx.file(c.watched));
        Outside link_before = look_at(sfx.file("OUT/" + fs::path(c.member.name).filename().string()));
        // Yes to the question: it is asked before anything is looked at
        // more closely, as for a read-only file.
        e2e::RunOptions options;
        options.input = "a\n";
        options.timeout_seconds = 20;
        e2e::RunResult result = sfx.run({"-x", "-w", "OUT\\"}, options);
        EXPECT_EQ(result.output, sfx.intro() + c.printed + "Rozbaluji C.TXT        do OUT\\C.TXT, " + ONE_BLOCK +
                                     files_line(1) + errors_line(1))
            << c.what;
        EXPECT_EQ(result.exit_code, 1) << c.what;
        EXPECT_TRUE(unchanged(look_at(sfx.file(c.watched)), before)) << c.what;
        EXPECT_TRUE(unchanged(look_at(sfx.file("OUT/" + fs::path(c.member.name).filename().string())), link_before))
            << c.what;
        EXPECT_EQ(e2e::read_file(sfx.file("outside/victim")), e2e::bytes_of("victim")) << c.what;
    }
}

// A symlink to a device node and a device node itself: neither is opened,
// stamped or made read-only. (Making a device node needs the privilege.)
TEST(HostileDirectory, DeviceNodesAreNeverTouched) {
    Sfx sfx;
    zuv::Member read_only = text_member("DEV.BIN", "d");
    read_only.access_mode = 0x21;
    zuv::Member linked = read_only;
    linked.name = "LINK.BIN";
    sfx.write({read_only, linked});
    fs::create_directories(sfx.file("OUT"));
    if (mknod(sfx.file("OUT/DEV.BIN").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) GTEST_SKIP() << "no mknod here";
    fs::create_symlink("DEV.BIN", sfx.file("OUT/LINK.BIN"));
    Outside device = look_at(sfx.file("OUT/DEV.BIN"));
    e2e::RunResult result = sfx.run({"-x", "-y", "OUT\\"});
    EXPECT_EQ(result.output, sfx.intro() + refused("OUT\\DEV.BIN", "DEV.BIN") + refused("OUT\\LINK.BIN", "LINK.BIN") +
                                 files_line(0) + errors_line(2));
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(unchanged(look_at(sfx.file("OUT/DEV.BIN")), device));
    EXPECT_TRUE(fs::is_symlink(sfx.file("OUT/LINK.BIN")));
}

// The target directory itself is the user's choice and may be a symlink;
// the members go into the directory it names.
TEST(HostileDirectory, TheTargetDirectoryMayBeASymlink) {
    Sfx sfx;
    sfx.write({text_member("SUB\\A.TXT", "a")});
    fs::create_directories(sfx.file("real"));
    fs::create_symlink("real", sfx.file("LINK"));
    e2e::RunResult result = sfx.run({"-x", "-y", "LINK\\"});
    EXPECT_EQ(result.output, sfx.intro() + "Rozbaluji SUB\\A.TXT    do LINK\\SUB\\A.TXT, " + ONE_BLOCK + files_line(1));
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(sfx.content("real/SUB/A.TXT"), "a");
}

// A thread swaps OUT/A.TXT between a regular file and symlinks to the
// module and to an outside file while the run extracts over it, for a
// bounded number of runs: neither the module nor the outside file ever
// changes, whichever step the swap falls between.
TEST(HostileDirectory, ASwapRaceNeverReachesTheModuleOrAnOutsideFile) {
    Sfx sfx;
    zuv::Member member_a = member("A.TXT", sample_data(40000), 1);
    member_a.access_mode = 0x21;
    sfx.write({member_a});
    fs::create_directories(sfx.file("OUT"));
    e2e::write_file(sfx.file("victim"), "victim");
    Bytes module = e2e::read_file(sfx.file(sfx.module));
    std::atomic<bool> stop(false);
    std::thread swapper([&] {
        std::string target = sfx.file("OUT/A.TXT"), spare = sfx.file("OUT/spare");
        for (unsigned i = 0; !stop; i++) {
            if (i % 3 == 0)
                e2e::write_file(spare, "plain");
            else
                symlink(i % 3 == 1 ? "../SETUP.EXE" : "../victim", spare.c_str());
            rename(spare.c_str(), target.c_str());
            std::this_thread::yield();
        }
    });
    for (int run = 0; run < 150; run++) sfx.run({"-x", "-y", "OUT\\"});
    stop = true;
    swapper.join();
    EXPECT_EQ(e2e::read_file(sfx.file(sfx.module)), module);
    EXPECT_EQ(sfx.content("victim"), "victim");
    struct stat info;
    ASSERT_EQ(stat(sfx.file(sfx.module).c_str(), &info), 0);
    EXPECT_NE(info.st_mode & 0200, 0u);
    ASSERT_EQ(stat(sfx.file("victim").c_str(), &info), 0);
    EXPECT_NE(info.st_mode & 0200, 0u);
}

}  // namespace
