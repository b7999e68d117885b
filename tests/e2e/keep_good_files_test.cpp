// A member is written beside its target under a temporary name and takes
// the target's place only when it is complete and sound: whatever ends or
// spoils the member on the way leaves a file that was there as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "extract_fixture.h"

namespace {

using namespace extract_test;

const std::string ONE_BLOCK = progress({0, 100, 100});
const uint32_t GOOD_STAMP = zuv::dos_stamp(1995, 3, 4, 5, 6, 8);
const std::string GOOD_TEXT = "the good file\n";

// Everything of a file that a failed member must not change.
struct FileState {
    std::string content;
    mode_t mode = 0;
    struct timespec modified = {};
    ino_t inode = 0;
    std::string dos_attributes;
    bool operator==(const FileState &o) const {
        return content == o.content && mode == o.mode && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec && inode == o.inode && dos_attributes == o.dos_attributes;
    }
};

FileState state_of(const std::string &path) {
    FileState s;
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) return s;
    Bytes bytes = e2e::read_file(path);
    s.content.assign(bytes.begin(), bytes.end());
    s.mode = info.st_mode;
    s.modified = info.st_mtim;
    s.inode = info.st_ino;
    char text[32] = {};
    if (getxattr(path.c_str(), "user.DOSATTRIB", text, sizeof text - 1) > 0) s.dos_attributes = text;
    return s;
}

// The good NUM.TXT: its own text, stamp, mode and DOS attributes.
void plant_good_file(const Sfx &sfx) {
    e2e::write_file(sfx.file("NUM.TXT"), GOOD_TEXT);
    chmod(sfx.file("NUM.TXT").c_str(), 0640);
    setxattr(sfx.file("NUM.TXT").c_str(), "user.DOSATTRIB", "0x22", 4, 0);  // where the file system keeps it
    set_mtime(sfx.file("NUM.TXT"), GOOD_STAMP);
}

// Compressed data whose first block describes half a code: a damaged table.
const Bytes HALF_A_CODE = {0x00, 0x01, 0x09, 0x00, 0x00, 0x00};

zuv::Member replacement(size_t size = 3000) { return member("NUM.TXT", sample_data(size), 0, MEMBER_STAMP); }

// The display program as a clock: after the first block of NUM.TXT it
// prints a mark and waits for the harness to interrupt the run.
const char CLOCK_SCRIPT[] =
    "#!/bin/sh\n"
    "if [ \"$2\" = NUM.TXT ] && [ \"$4\" = 26624 ]; then echo MARK; sleep 3; fi\n";

// Each way a member can fail while a good file of its name exists: the run
// says what it always said, and the good file is untouched, with nothing
// else left behind.
TEST(KeepGoodFiles, AFailedMemberLeavesTheFileItWasToReplace) {
    zuv::Member damaged = replacement();
    damaged.method = 1;
    damaged.packed = HALF_A_CODE;
    zuv::Member bad_crc = replacement();
    bad_crc.file_crc = 0x12345678;
    zuv::Member garbled = replacement();
    garbled.password = "right";
    zuv::Member big = replacement(300000);
    struct Case {
        const char *what;
        zuv::Member member;
        std::vector<std::string> arguments;
        std::string printed;
        int signal_number;  // sent once the output reaches the mark
        const char *limit;  // a file size limit for the run
    } cases[] = {
        {"damaged table", damaged, {"-y"}, "Rozbaluji NUM.TXT, " + progress({0}) + "\nSoubor je poskozen\n", 0, nullptr},
        {"CRC error", bad_crc, {"-y"},
         "Rozbaluji NUM.TXT, " + ONE_BLOCK + "Chyba v kontrolnim souctu (CRC)!\n" + files_line(1) + errors_line(1), 0,
         nullptr},
        {"wrong password", garbled, {"-gwrong", "-y"},
         "Rozbaluji NUM.TXT, " + ONE_BLOCK + "Chyba v kontrolnim souctu (CRC)!\n" + files_line(1) + errors_line(1), 0,
         nullptr},
        {"break", big, {"-y", "-d"}, "Rozbaluji NUM.TXT, MARK\n\nBREAK!\n", SIGINT, nullptr},
        {"write error", big, {"-y"},
         "Rozbaluji NUM.TXT, " + progress({0, 8}) + "\nNedokazu zapsat data do souboru!  Neni jiz zaplnen disk?\n", 0,
         "32768"},
    };
    for (const Case &c : cases) {
        Sfx sfx;
        sfx.write({c.member});
        plant_good_file(sfx);
        e2e::write_file(sfx.file("ZUV$DISP.EXE"), CLOCK_SCRIPT);
        chmod(sfx.file("ZUV$DISP.EXE").c_str(), 0755);
        FileState before = state_of(sfx.file("NUM.TXT"));
        e2e::RunResult result;
        if (c.limit) {
            result = e2e::run("/bin/sh",
                              {"-c", std::string("trap '' XFSZ; exec prlimit --fsize=") + c.limit + " \"$@\"", "sh",
                               ZEDEVU_BINARY, sfx.module, "-y"},
                              sfx.dir.path());
        } else {
            e2e::RunOptions options;
            if (c.signal_number) {
                options.interrupt_after_bytes = (int)(sfx.intro() + "Rozbaluji NUM.TXT, MARK\n").size();
                options.interrupt_signal = c.signal_number;
            }
            result = sfx.run(c.arguments, options);
        }
        EXPECT_EQ(result.output, sfx.intro() + c.printed) << c.what;
        EXPECT_EQ(result.exit_code, 1) << c.what;
        EXPECT_TRUE(state_of(sfx.file("NUM.TXT")) == before) << c.what << ": " << state_of(sfx.file("NUM.TXT")).content;
        EXPECT_EQ(e2e::list_directory(sfx.dir.path()), (std::vector<std::string>{"NUM.TXT", "SETUP.EXE", "ZUV$DISP.EXE"}))
            << c.what;
    }
}

// A sound member takes the place of the old file: its own content, stamp
// and attributes, and the old file's name as it is spelled on disk.
TEST(KeepGoodFiles, ASoundMemberReplacesTheFileUnderItsSpelling) {
    Sfx sfx;
    zuv::Member sound = replacement();
    sound.access_mode = 0x21;
    sfx.write({sound});
    e2e::write_file(sfx.file("num.txt"), GOOD_TEXT);
    e2e::RunResult result = sfx.run({"-y"});
    EXPECT_EQ(result.output, sfx.intro() + "Rozbaluji NUM.TXT, " + ONE_BLOCK + "OK   \n" + files_line(1));
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(e2e::list_directory(sfx.dir.path()), (std::vector<std::string>{"SETUP.EXE", "num.txt"}));
    EXPECT_EQ(e2e::read_file(sfx.file("num.txt")), sound.data);
    EXPECT_EQ(mtime_of(sfx.file("num.txt")), stamp_seconds(MEMBER_STAMP));
    struct stat info;
    ASSERT_EQ(stat(sfx.file("num.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0222, 0u);  // read-only, set last
}

// With nothing of its name on disk a member with a CRC error is still left
// under its name, counted as an error; a leftover temporary of a run that
// was killed is not the run's own and stays, and the next name is taken.
TEST(KeepGoodFiles, ADamagedNewMemberStaysAndALeftoverTemporaryIsLeftAlone) {
    Sfx sfx;
    zuv::Member bad_crc = replacement();
    bad_crc.file_crc = 0x12345678;
    sfx.write({bad_crc, text_member("ZEDEVU$1.TMP", "named like a temporary")});
    e2e::write_file(sfx.file("ZEDEVU$0.TMP"), "left by a killed run");
    e2e::RunResult result = sfx.run({"-y"});
    EXPECT_EQ(result.output, sfx.intro() + "Rozbaluji NUM.TXT, " + ONE_BLOCK + "Chyba v kontrolnim souctu (CRC)!\n" +
                                 "Rozbaluji ZEDEVU$1.TMP, " + ONE_BLOCK + "OK   \n" + files_line(2) + errors_line(1));
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(e2e::list_directory(sfx.dir.path()),
              (std::vector<std::string>{"NUM.TXT", "SETUP.EXE", "ZEDEVU$0.TMP", "ZEDEVU$1.TMP"}));
    EXPECT_EQ(e2e::read_file(sfx.file("NUM.TXT")), bad_crc.data);
    EXPECT_EQ(sfx.content("ZEDEVU$0.TMP"), "left by a killed run");
    EXPECT_EQ(sfx.content("ZEDEVU$1.TMP"), "named like a temporary");
}

}  // namespace
