// The DOS personality of the native platform: path mapping, attributes,
// stamps and find-first.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <strings.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>

#include "platform/platform.h"
#include "platform/posix/dos_path.h"

namespace {

namespace fs = std::filesystem;

// Runs each test inside a fresh directory, as the extractor runs in its
// current directory.
class PosixPlatform : public ::testing::Test {
  protected:
    fs::path previous, dir;
    void SetUp() override {
        previous = fs::current_path();
        char pattern[] = "/tmp/zedevu-platform-XXXXXX";
        dir = mkdtemp(pattern);
        fs::current_path(dir);
    }
    void TearDown() override {
        dos_set_output_root(nullptr);
        fs::current_path(previous);
        std::error_code ignored;
        for (auto &entry : fs::recursive_directory_iterator(dir, ignored))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(dir, ignored);
        unsetenv("ZEDEVU_DRIVE_C");
    }
    static void touch(const std::string &path) { std::ofstream(path) << "x"; }
    // A DOS path under the spelling its last name has on disk, as the
    // create-new service takes the name as spelled.
    static std::string host_spelling(const char *dos) {
        std::string path = dos;
        std::string name = path.substr(path.rfind('\\') + 1);
        for (const auto &entry : fs::directory_iterator(fs::path(path.substr(0, path.rfind('\\')))))
            if (strcasecmp(entry.path().filename().c_str(), name.c_str()) == 0)
                return path.substr(0, path.rfind('\\') + 1) + entry.path().filename().string();
        return path;
    }
    static std::string text_of(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static std::string mapped(const char *dos) {
        char host[4096];
        EXPECT_TRUE(map_dos_path(dos, host, sizeof host)) << dos;
        return host;
    }
};

// Existing components are found whatever their case; new ones keep the
// spelling given.
TEST_F(PosixPlatform, PathsAreMappedWithoutRegardToCase) {
    fs::create_directories("Docs/Sub");
    touch("Docs/Sub/ReadMe.txt");
    struct Case {
        const char *dos, *host;
    } cases[] = {
        {"DOCS\\SUB\\README.TXT", "Docs/Sub/ReadMe.txt"},
        {"docs\\sub\\NEW.TXT", "Docs/Sub/NEW.TXT"},
        {"NEWDIR\\DOCS\\X", "NEWDIR/DOCS/X"},
        {"DOCS\\", "Docs/"},
        {".\\DOCS\\..\\DOCS", "./Docs/../Docs"},
        {"A.TXT", "A.TXT"},
    };
    for (const Case &c : cases) EXPECT_EQ(mapped(c.dos), c.host) << c.dos;
}

// A drive's root is the host root, or the directory the drive's variable names.
TEST_F(PosixPlatform, DrivePrefixesMapToARootOrASetting) {
    EXPECT_EQ(mapped("C:\\"), "/");
    EXPECT_EQ(mapped("C:OUT"), "OUT");
    fs::create_directories("drive/Out");
    setenv("ZEDEVU_DRIVE_C", (dir / "drive").c_str(), 1);
    EXPECT_EQ(mapped("c:\\OUT\\A"), (dir / "drive").string() + "//Out/A");
    EXPECT_EQ(mapped("D:\\"), "/");
}

// Read-only goes both to the permission bits and to user.DOSATTRIB; a
// read-only file is never opened for writing.
TEST_F(PosixPlatform, AttributesRoundTripAndReadOnlyRefusesWriting) {
    touch("a.txt");
    unsigned attributes = 0;
    ASSERT_EQ(dos_get_attributes("A.TXT", &attributes), 0);
    EXPECT_EQ(attributes, (unsigned)DOS_ATTR_ARCHIVE);
    ASSERT_EQ(dos_set_attributes("A.TXT", DOS_ATTR_READ_ONLY | DOS_ATTR_HIDDEN | DOS_ATTR_ARCHIVE), 0);
    struct stat info;
    ASSERT_EQ(stat("a.txt", &info), 0);
    EXPECT_EQ(info.st_mode & 0222, 0u);
    ASSERT_EQ(dos_get_attributes("a.txt", &attributes), 0);
    char stored[16] = {};
    if (getxattr("a.txt", "user.DOSATTRIB", stored, sizeof stored - 1) > 0) {
        EXPECT_STREQ(stored, "0x23");
        EXPECT_EQ(attributes, 0x23u);
    } else {
        EXPECT_EQ(attributes, (unsigned)(DOS_ATTR_ARCHIVE | DOS_ATTR_READ_ONLY));  // no xattrs here
    }
    EXPECT_EQ(dos_open("A.TXT", "wb"), nullptr);
    EXPECT_EQ(dos_open("A.TXT", "r+b"), nullptr);
    FILE *readable = dos_open("A.TXT", "rb");
    ASSERT_NE(readable, nullptr);
    fclose(readable);
    ASSERT_EQ(dos_set_attributes("A.TXT", DOS_ATTR_ARCHIVE), 0);
    FILE *writable = dos_open("A.TXT", "wb");
    ASSERT_NE(writable, nullptr);
    fclose(writable);
    EXPECT_NE(dos_get_attributes("MISSING", &attributes), 0);
}

// A stamp set through an open stream reads back the same (local time, TZ=UTC
// here), with the two-second resolution of DOS.
TEST_F(PosixPlatform, StampsRoundTripThroughAnOpenStream) {
    setenv("TZ", "UTC", 1);
    tzset();
    touch("s.bin");
    const uint32_t stamp = 0x20E58ACCu;  // 1996-07-05 17:22:24
    FILE *file = dos_open("S.BIN", "r+b");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(dos_set_stamp(file, stamp), 0);
    fclose(file);
    struct stat info;
    ASSERT_EQ(stat("s.bin", &info), 0);
    EXPECT_EQ(info.st_mtime, 836587344);
    file = dos_open("s.bin", "rb");
    uint32_t read_back = 0;
    ASSERT_EQ(dos_get_stamp(file, &read_back), 0);
    fclose(file);
    EXPECT_EQ(read_back, stamp);
}

// Find-first reports directories with 0x10 and hides them from a mask
// without it.
TEST_F(PosixPlatform, FindFirstHonoursTheMask) {
    fs::create_directories("Sub");
    touch("f.txt");
    unsigned found = 0;
    ASSERT_EQ(dos_find_first("SUB", 0x17, &found), 0);
    EXPECT_EQ(found & DOS_ATTR_DIRECTORY, (unsigned)DOS_ATTR_DIRECTORY);
    EXPECT_NE(dos_find_first("SUB", 0x07, &found), 0);
    ASSERT_EQ(dos_find_first("F.TXT", 0x17, &found), 0);
    EXPECT_EQ(found & DOS_ATTR_DIRECTORY, 0u);
    EXPECT_NE(dos_find_first("NONE", 0x17, &found), 0);
    EXPECT_EQ(dos_make_directory("SUB\\NEW"), 0);
    EXPECT_TRUE(fs::is_directory("Sub/NEW"));
    EXPECT_EQ(dos_delete("F.TXT"), 0);
    EXPECT_FALSE(fs::exists("f.txt"));
}

// The file being read is recognised under any spelling of its name.
TEST_F(PosixPlatform, TheOpenModuleFileIsRecognised) {
    touch("Setup.exe");
    touch("other.exe");
    FILE *module = dos_open("SETUP.EXE", "rb");
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(dos_same_file(module, "setup.EXE"));
    EXPECT_TRUE(dos_same_file(module, ".\\SETUP.EXE"));
    EXPECT_FALSE(dos_same_file(module, "OTHER.EXE"));
    EXPECT_FALSE(dos_same_file(module, "MISSING.EXE"));
    fclose(module);
}


// Below the output root nothing planted is followed or touched: a symlink,
// dangling or not, and a FIFO report read-only and system, are not opened,
// and a new file is never created over them.
TEST_F(PosixPlatform, PlantedEntriesBelowTheOutputRootAreOnlyLookedAt) {
    fs::create_directories("OUT");
    fs::create_directories("outside");
    touch("outside/victim");
    fs::create_symlink("../outside/victim", "OUT/link.txt");
    fs::create_symlink("../outside/none", "OUT/DANGLING.TXT");
    fs::create_symlink("../outside", "OUT/Sub");
    ASSERT_EQ(mkfifo("OUT/PIPE", 0644), 0);
    dos_set_output_root("OUT\\");
    for (const char *planted : {"OUT\\LINK.TXT", "OUT\\DANGLING.TXT", "OUT\\PIPE"}) {
        unsigned attributes = 0;
        ASSERT_EQ(dos_get_attributes(planted, &attributes), 0) << planted;
        EXPECT_EQ(attributes, (unsigned)(DOS_ATTR_READ_ONLY | DOS_ATTR_SYSTEM)) << planted;
        EXPECT_EQ(dos_open(planted, "rb"), nullptr) << planted;
        EXPECT_EQ(dos_open(planted, "r+b"), nullptr) << planted;
        EXPECT_EQ(dos_create_new(host_spelling(planted).c_str(), "wb"), nullptr) << planted;
        EXPECT_NE(dos_set_attributes(planted, DOS_ATTR_ARCHIVE), 0) << planted;
        EXPECT_NE(dos_delete(planted), 0) << planted;
    }
    // A symlinked directory is not a directory to walk through, in any case.
    unsigned attributes = 0;
    EXPECT_NE(dos_get_attributes("OUT\\SUB\\VICTIM", &attributes), 0);
    EXPECT_EQ(dos_create_new("OUT\\SUB\\NEW.TXT", "wb"), nullptr);
    EXPECT_NE(dos_make_directory("OUT\\SUB\\NEW"), 0);
    EXPECT_NE(dos_get_attributes("OUT\\..\\OUT\\PIPE", &attributes), 0);  // no way back out
    EXPECT_TRUE(fs::is_symlink("OUT/link.txt") && fs::is_symlink("OUT/DANGLING.TXT") && fs::is_fifo("OUT/PIPE"));
    EXPECT_EQ(fs::file_size("outside/victim"), 1u);
    EXPECT_FALSE(fs::exists("outside/none") || fs::exists("outside/NEW.TXT") || fs::exists("outside/NEW"));
    // The target directory itself may be a symlink: it is the user's choice.
    dos_set_output_root("OUT\\SUB\\");
    FILE *file = dos_create_new("OUT\\SUB\\NEW.TXT", "wb");
    ASSERT_NE(file, nullptr);
    fclose(file);
    EXPECT_TRUE(fs::exists("outside/NEW.TXT"));
}

// Below the output root only the file this run created is written again,
// given attributes, moved or deleted; it replaces a regular file of the
// target's name, under that file's spelling, and nothing else.
TEST_F(PosixPlatform, OnlyTheCreatedFileIsChangedAndMovedBelowTheRoot) {
    fs::create_directories("OUT");
    touch("OUT/old.txt");
    touch("OUT/other.txt");
    fs::create_symlink("other.txt", "OUT/LINK.TXT");
    dos_set_output_root("OUT\\");
    EXPECT_NE(dos_set_attributes("OUT\\OTHER.TXT", DOS_ATTR_READ_ONLY), 0);
    EXPECT_EQ(dos_open("OUT\\OTHER.TXT", "r+b"), nullptr);
    EXPECT_NE(dos_delete("OUT\\OTHER.TXT"), 0);
    EXPECT_EQ(dos_create_new("OUT\\old.txt", "wb"), nullptr);
    FILE *file = dos_create_new("OUT\\TEMP.TMP", "w");
    ASSERT_NE(file, nullptr);
    fputs("a\n", file);
    fclose(file);
    EXPECT_NE(dos_rename("OUT\\TEMP.TMP", "OUT\\LINK.TXT"), 0);  // never over a symlink
    ASSERT_EQ(dos_rename("OUT\\TEMP.TMP", "OUT\\OLD.TXT"), 0);
    EXPECT_EQ(text_of("OUT/old.txt"), "a\r\n");
    EXPECT_FALSE(fs::exists("OUT/TEMP.TMP") || fs::exists("OUT/OLD.TXT"));
    FILE *update = dos_open("OUT\\OLD.TXT", "r+b");
    ASSERT_NE(update, nullptr);
    fclose(update);
    ASSERT_EQ(dos_set_attributes("OUT\\OLD.TXT", DOS_ATTR_READ_ONLY | DOS_ATTR_ARCHIVE), 0);
    struct stat info;
    ASSERT_EQ(stat("OUT/old.txt", &info), 0);
    EXPECT_EQ(info.st_mode & 0222, 0u);
    EXPECT_EQ(dos_delete("OUT\\OLD.TXT"), 0);
    EXPECT_FALSE(fs::exists("OUT/old.txt"));
    EXPECT_TRUE(fs::exists("OUT/other.txt") && fs::is_symlink("OUT/LINK.TXT"));
    ASSERT_EQ(stat("OUT/other.txt", &info), 0);
    EXPECT_NE(info.st_mode & 0200, 0u);
}

// Written streams take the sink's blocks whole: a text stream stores each
// line feed as CR LF wherever it falls in a block, at the edges of the
// pieces it translates at a time too, and a binary one stores the bytes
// as they are, in blocks of every size the sink writes.
TEST_F(PosixPlatform, WrittenStreamsStoreBlocksOfEverySizeExactly) {
    std::string data;
    for (size_t i = 0; i < 150000; i++) data += (i % 32768 == 32767 || i % 32768 == 0 || i % 97 == 5) ? '\n' : (char)('a' + i % 26);
    std::string crlf;
    for (char c : data) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    for (const char *mode : {"w", "wb"}) {
        SCOPED_TRACE(mode);
        FILE *file = dos_create_new("OUT.TMP", mode);
        ASSERT_NE(file, nullptr);
        size_t done = 0;
        for (size_t size : {1u, 2u, 26624u, 1024u, 65536u, 13u}) {
            ASSERT_EQ(fwrite(data.data() + done, 1, size, file), size);
            done += size;
        }
        ASSERT_EQ(fwrite(data.data() + done, 1, data.size() - done, file), data.size() - done);
        ASSERT_EQ(fclose(file), 0);
        EXPECT_TRUE(text_of("OUT.TMP") == (strcmp(mode, "w") == 0 ? crlf : data));
        ASSERT_EQ(dos_delete("OUT.TMP"), 0);
    }
}

// The names a lookup keeps for a directory follow what others do there
// between two lookups (a file made, renamed in another case, removed) and
// what the run itself makes, renames and deletes.
TEST_F(PosixPlatform, KeptNamesFollowChangesOfTheDirectory) {
    fs::create_directories("OUT");
    touch("OUT/first.txt");
    dos_set_output_root("OUT\\");
    auto spelling = [](const char *dos) {
        HostEntry entry;
        EXPECT_TRUE(open_host_entry(dos, &entry)) << dos;
        std::string name = entry.exists ? entry.name : "";
        close_host_entry(&entry);
        return name;
    };
    EXPECT_EQ(spelling("OUT\\FIRST.TXT"), "first.txt");
    EXPECT_EQ(spelling("OUT\\NEW.TXT"), "");
    touch("OUT/New.txt");
    EXPECT_EQ(spelling("OUT\\NEW.TXT"), "New.txt");
    fs::rename("OUT/New.txt", "OUT/nEW.TXT");
    EXPECT_EQ(spelling("OUT\\NEW.TXT"), "nEW.TXT");
    fs::remove("OUT/nEW.TXT");
    EXPECT_EQ(spelling("OUT\\NEW.TXT"), "");
    FILE *file = dos_create_new("OUT\\ZEDEVU$0.TMP", "wb");
    ASSERT_NE(file, nullptr);
    fclose(file);
    EXPECT_EQ(spelling("OUT\\zedevu$0.tmp"), "ZEDEVU$0.TMP");
    ASSERT_EQ(dos_rename("OUT\\ZEDEVU$0.TMP", "OUT\\MINE.TXT"), 0);
    EXPECT_EQ(spelling("OUT\\zedevu$0.tmp"), "");
    EXPECT_EQ(spelling("OUT\\mine.txt"), "MINE.TXT");
    ASSERT_EQ(dos_delete("OUT\\mine.txt"), 0);
    EXPECT_EQ(spelling("OUT\\MINE.TXT"), "");
    EXPECT_EQ(spelling("OUT\\FIRST.TXT"), "first.txt");
}

// A rename into a name found absent never replaces what has come to have
// that name since: the name is looked at again, and what is there decides.
TEST_F(PosixPlatform, ARenameReplacesNothingItDidNotSee) {
    fs::create_directories("OUT");
    dos_set_output_root("OUT\\");
    unsigned attributes;
    EXPECT_NE(dos_get_attributes("OUT\\A.TXT", &attributes), 0);
    FILE *file = dos_create_new("OUT\\TEMP.TMP", "wb");
    ASSERT_NE(file, nullptr);
    fclose(file);
    fs::create_symlink("elsewhere", "OUT/A.TXT");
    EXPECT_NE(dos_rename("OUT\\TEMP.TMP", "OUT\\A.TXT"), 0);
    EXPECT_TRUE(fs::is_symlink("OUT/A.TXT"));
    EXPECT_TRUE(fs::exists("OUT/TEMP.TMP"));
}

}  // namespace

// A question may go through a directory held below the root as a walk found
// it a moment before; a step that puts a name somewhere or changes an entry
// looks again. Here the directory is moved aside and a symlink to another
// one takes its name between the question and the step: each step is
// refused, and neither the directory moved aside nor the other one gets
// anything.

// A member written to a temporary and moved over target, as extraction
// does; false, with nothing left, where a step is refused.
static bool move_new_member_into_place(const char *temporary, const char *target) {
    FILE *file = dos_create_temporary(temporary, target, "wb");
    if (!file) return false;
    fputs("new", file);
    fclose(file);
    bool moved = dos_move_into_place(temporary, target) == 0;
    if (!moved) dos_discard_temporary(temporary);
    return moved;
}
TEST_F(PosixPlatform, AStepAfterADirectoryIsSwappedForASymlinkLooksAgain) {
    struct Case {
        const char *what;
        std::function<bool()> step;  // true when the step went through
    } cases[] = {
        {"make a directory", [] { return dos_make_directory("OUT\\SUB\\NEW") == 0; }},
        {"create a file", [] {
             FILE *file = dos_create_new("OUT\\SUB\\NEW.TXT", "wb");
             if (file) fclose(file);
             return file != nullptr;
         }},
        {"give a directory its attributes", [] { return dos_set_attributes("OUT\\SUB\\DIR", DOS_ATTR_HIDDEN) == 0; }},
        {"move a member into place", [] { return move_new_member_into_place("OUT\\SUB\\ZEDEVU$0.TMP", "OUT\\SUB\\NEW.TXT"); }},
    };
    for (const Case &c : cases) {
        fs::remove_all("OUT");
        fs::remove_all("ELSEWHERE");
        fs::create_directories("OUT/SUB/DIR");
        fs::create_directories("ELSEWHERE/DIR");
        dos_set_output_root("OUT\\");
        unsigned attributes = 0;
        ASSERT_EQ(dos_get_attributes("OUT\\SUB\\DIR", &attributes), 0) << c.what;
        ASSERT_NE(dos_get_attributes("OUT\\SUB\\NEW.TXT", &attributes), 0) << c.what;
        fs::rename("OUT/SUB", "OUT/OLD");
        fs::create_symlink("../ELSEWHERE", "OUT/SUB");
        EXPECT_FALSE(c.step()) << c.what;
        EXPECT_EQ(fs::directory_iterator("OUT/OLD/DIR"), fs::directory_iterator()) << c.what;
        EXPECT_EQ(std::distance(fs::directory_iterator("OUT/OLD"), fs::directory_iterator()), 1) << c.what;
        EXPECT_EQ(std::distance(fs::directory_iterator("ELSEWHERE"), fs::directory_iterator()), 1) << c.what;
        char stored[16] = {};
        EXPECT_LT(getxattr("OUT/OLD/DIR", "user.DOSATTRIB", stored, sizeof stored - 1), 0) << c.what;
        EXPECT_LT(getxattr("ELSEWHERE/DIR", "user.DOSATTRIB", stored, sizeof stored - 1), 0) << c.what;
        dos_set_output_root(nullptr);
    }
}

// What a lookup keeps (a file's or a directory's attributes, the display
// program's place in a current directory that has not changed for a
// while) follows what others change between two questions. The entries
// are made more than the file systems' two seconds before, so that what
// is read of them is kept.
TEST_F(PosixPlatform, KeptAnswersFollowWhatOthersChange) {
    auto attributes_of = [](const char *dos) {
        unsigned attributes = 0;
        return dos_get_attributes(dos, &attributes) == 0 ? (int)attributes : -1;
    };
    auto set_stored = [](const char *host, const char *text) {
        return setxattr(host, "user.DOSATTRIB", text, strlen(text), 0) == 0;
    };
    struct Case {
        const char *what;
        std::function<int()> answer;
        std::function<bool()> change;  // false where the file system cannot make it
        int before, after;
    } cases[] = {
        {"a file's attributes", [&] { return attributes_of("OUT\\A.TXT"); },
         [&] { return set_stored("OUT/a.txt", "0x22"); }, 0x20, 0x22},
        {"a directory's attributes", [&] { return attributes_of("OUT\\SUB"); },
         [&] { return set_stored("OUT/Sub", "0x12"); }, 0x10, 0x12},
        {"the display program's place", [] { return dos_writes_program("OUT\\REAL.EXE", "ZUV$DISP.EXE"); },
         [] { return symlink("OUT/REAL.EXE", "zuv$disp.exe") == 0; }, 0, 1},
    };
    fs::create_directories("OUT/Sub");
    touch("OUT/a.txt");
    sleep(3);
    dos_set_output_root("OUT\\");
    attributes_of("OUT\\SUB\\NONE");  // the names of SUB are read and kept
    for (const Case &c : cases) {
        EXPECT_EQ(c.answer(), c.before) << c.what;
        EXPECT_EQ(c.answer(), c.before) << c.what;
        if (!c.change()) continue;
        EXPECT_EQ(c.answer(), c.after) << c.what;
    }
}

// A write the file system refuses (here past a file size limit, with
// SIGXFSZ ignored) is a short write of the stream, and the stream reads
// no byte beyond those it was given: they end against a guard page.
TEST_F(PosixPlatform, ARefusedWriteIsShortAndReadsNothingBeyondTheBytes) {
    const size_t page = (size_t)sysconf(_SC_PAGESIZE), size = 16 * page;
    char *area = (char *)mmap(nullptr, size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(area, MAP_FAILED);
    ASSERT_EQ(mprotect(area + size, page, PROT_NONE), 0);
    memset(area, 'x', size);
    struct rlimit before;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    for (const char *mode : {"wb", "w"}) {
        FILE *file = dos_create_new("OUT.TMP", mode);
        ASSERT_NE(file, nullptr) << mode;
        struct rlimit limited = before;
        limited.rlim_cur = 3 * page;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        size_t written = fwrite(area, 1, size, file);
        setrlimit(RLIMIT_FSIZE, &before);
        EXPECT_LT(written, size) << mode;
        fclose(file);
        dos_delete("OUT.TMP");
    }
    signal(SIGXFSZ, previous);
    munmap(area, size + page);
}

// The run knows the file it has just put in place without looking, but
// only while the directory stays as it left it: a file that others put
// over that name is theirs, and the member's last steps leave it alone.
TEST_F(PosixPlatform, AFileOthersPutOverTheRunsOwnIsTheirs) {
    fs::create_directories("OUT");
    dos_set_output_root("OUT\\");
    FILE *file = dos_create_temporary("OUT\\ZEDEVU$0.TMP", "OUT\\A.TXT", "wb");
    ASSERT_NE(file, nullptr);
    fputs("mine", file);
    fclose(file);
    ASSERT_EQ(dos_move_into_place("OUT\\ZEDEVU$0.TMP", "OUT\\A.TXT"), 0);
    touch("OUT/theirs");
    fs::rename("OUT/theirs", "OUT/A.TXT");
    for (const char *spelled : {"OUT\\A.TXT", "OUT\\a.txt"}) {  // the name itself, and a lookup by the names
        EXPECT_EQ(dos_open(spelled, "r+b"), nullptr) << spelled;
        EXPECT_NE(dos_set_attributes(spelled, DOS_ATTR_READ_ONLY), 0) << spelled;
    }
    struct stat info;
    ASSERT_EQ(stat("OUT/A.TXT", &info), 0);
    EXPECT_NE(info.st_mode & 0200, 0u);
    EXPECT_EQ(text_of("OUT/A.TXT"), "x");
}

// A step that puts a name in a directory takes the names a question
// confirmed a moment before; what others made of that very name in the
// moment between is not replaced: the step's own call fails on it and the
// entry stays theirs. The directory is made more than the file systems'
// two seconds before, so that its names are kept.
TEST_F(PosixPlatform, AStepRightAfterAQuestionReplacesNothingMadeInBetween) {
    struct Case {
        const char *what;
        const char *theirs;           // made by others in the moment, as a symlink to elsewhere
        std::function<bool()> step;  // true when the step went through
    } cases[] = {
        {"make a directory", "OUT/NEW", [] { return dos_make_directory("OUT\\NEW") == 0; }},
        {"create a file", "OUT/NEW.TXT", [] {
             FILE *file = dos_create_new("OUT\\NEW.TXT", "wb");
             if (file) fclose(file);
             return file != nullptr;
         }},
        {"move a member into place", "OUT/NEW.TXT", [] { return move_new_member_into_place("OUT\\ZEDEVU$0.TMP", "OUT\\NEW.TXT"); }},
    };
    fs::create_directories("OUT");
    touch("elsewhere");
    sleep(3);
    for (const Case &c : cases) {
        dos_set_output_root("OUT\\");
        unsigned attributes = 0;
        ASSERT_NE(dos_get_attributes("OUT\\NEW.TXT", &attributes), 0) << c.what;
        ASSERT_NE(dos_get_attributes("OUT\\NEW", &attributes), 0) << c.what;
        fs::create_symlink("../elsewhere", c.theirs);
        EXPECT_FALSE(c.step()) << c.what;
        EXPECT_TRUE(fs::is_symlink(c.theirs)) << c.what;
        EXPECT_EQ(text_of("elsewhere"), "x") << c.what;
        fs::remove(c.theirs);
        dos_set_output_root(nullptr);
    }
}

// A question about a directory held below the root is answered from the
// directory itself: one that others have removed since a walk went through
// it is not there, and one they have changed shows the change.
TEST_F(PosixPlatform, AHeldDirectoryAskedAboutIsLookedAtItself) {
    fs::create_directories("OUT/SUB");
    dos_set_output_root("OUT\\");
    unsigned attributes = 0;
    ASSERT_NE(dos_get_attributes("OUT\\SUB\\NONE", &attributes), 0);  // the walk holds SUB
    ASSERT_EQ(dos_get_attributes("OUT\\SUB", &attributes), 0);
    EXPECT_EQ(attributes, (unsigned)DOS_ATTR_DIRECTORY);
    const char hidden[] = "0x12";
    if (setxattr("OUT/SUB", "user.DOSATTRIB", hidden, strlen(hidden), 0) == 0) {
        ASSERT_EQ(dos_get_attributes("OUT\\SUB", &attributes), 0);
        EXPECT_EQ(attributes, (unsigned)(DOS_ATTR_DIRECTORY | DOS_ATTR_HIDDEN));
    }
    fs::remove("OUT/SUB");
    EXPECT_NE(dos_get_attributes("OUT\\SUB", &attributes), 0);
    touch("OUT/SUB");
    ASSERT_EQ(dos_get_attributes("OUT\\SUB", &attributes), 0);
    EXPECT_FALSE(attributes & DOS_ATTR_DIRECTORY);
}

// The member's attributes, given the moment after it is put in place, go to
// the run's own file through its descriptor, or nowhere: never to a file
// that others put over its name in that moment.
TEST_F(PosixPlatform, AttributesGivenTheMomentAfterThePlaceNeverReachAFileOthersPutThere) {
    fs::create_directories("OUT");
    dos_set_output_root("OUT\\");
    FILE *file = dos_create_temporary("OUT\\ZEDEVU$0.TMP", "OUT\\A.TXT", "wb");
    ASSERT_NE(file, nullptr);
    fputs("mine", file);
    fclose(file);
    touch("OUT/theirs");
    ASSERT_EQ(dos_move_into_place("OUT\\ZEDEVU$0.TMP", "OUT\\A.TXT"), 0);
    fs::rename("OUT/theirs", "OUT/A.TXT");
    dos_set_attributes("OUT\\A.TXT", DOS_ATTR_READ_ONLY | DOS_ATTR_HIDDEN);
    struct stat info;
    ASSERT_EQ(stat("OUT/A.TXT", &info), 0);
    EXPECT_NE(info.st_mode & 0200, 0u);
    char stored[16] = {};
    EXPECT_LT(getxattr("OUT/A.TXT", "user.DOSATTRIB", stored, sizeof stored - 1), 0);
    EXPECT_EQ(text_of("OUT/A.TXT"), "x");
}
