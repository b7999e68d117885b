// zuv --extract: what happens to files already there, the questions on a
// terminal, paths and links that would lead outside the target directory,
// members that fail, standard output, CR LF, and stamps and attributes as
// the DOS extractor sets them.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "file_systems.h"
#include "read_fixture.h"

namespace {

namespace fs = std::filesystem;
using zuv::Bytes;

const uint32_t OLDER = zuv::dos_stamp(2020, 1, 1, 0, 0, 0);
const uint32_t NEWER = zuv::dos_stamp(2025, 1, 1, 0, 0, 0);

void write_archive(const e2e::TempDir &dir, const std::string &name, const std::vector<zuv::Member> &members) {
    e2e::write_file(dir.file(name), read_test::sfx_of(zuv::build_archive(read_test::sample_main_header(), members)));
}

std::string content(const std::string &path) { return read_test::text_of(e2e::read_file(path)); }

// A file there is kept, replaced or kept by its date, as the option says;
// without one, and with no terminal, it is kept and zuv says so. A file
// replaced has the member's stamp; no temporary is left anywhere, with
// unnamed files or without.
TEST(ZuvExtract, FilesThereFollowTheChosenOption) {
    struct Case {
        std::vector<std::string> options;
        uint32_t disk_stamp;
        const char *content;
        const char *out;
        const char *err;
    };
    const char *kept_note = "zuv: A.EXE: A.TXT: a file of its name is there already; it is kept (--overwrite replaces it)\n";
    const Case cases[] = {
        {{}, OLDER, "old\n", "", kept_note},
        {{"--quiet"}, OLDER, "old\n", "", ""},
        {{"--overwrite"}, OLDER, "new\n", "A.TXT\n", ""},
        {{"--overwrite"}, NEWER, "new\n", "A.TXT\n", ""},
        {{"--skip-existing"}, OLDER, "old\n", "", ""},
        {{"--keep-newer"}, OLDER, "new\n", "A.TXT\n", ""},
        {{"--keep-newer"}, NEWER, "old\n", "", ""},
        {{"--keep-newer"}, extract_test::MEMBER_STAMP, "old\n", "", ""},
    };
    for (const e2e::FileSystem &file_system : e2e::FILE_SYSTEMS)
    for (const Case &c : cases) {
        e2e::TempDir dir;
        write_archive(dir, "A.EXE", {extract_test::text_member("A.TXT", "new\n")});
        e2e::write_file(dir.file("A.TXT"), std::string("old\n"));
        extract_test::set_mtime(dir.file("A.TXT"), c.disk_stamp);
        std::vector<std::string> arguments = {"-x", "A.EXE"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        e2e::RunResult result = e2e::run_zuv(arguments, dir.path(), e2e::options_on(file_system));
        std::string label = ::testing::PrintToString(arguments) + " disk stamp " + std::to_string(c.disk_stamp) + ", " +
                            file_system.what;
        EXPECT_EQ(result.output, c.out) << label;
        EXPECT_EQ(result.errors, c.err) << label;
        EXPECT_EQ(result.exit_code, 0) << label;
        EXPECT_EQ(content(dir.file("A.TXT")), c.content) << label;
        bool replaced = std::string(c.content) == "new\n";
        EXPECT_EQ(extract_test::mtime_of(dir.file("A.TXT")),
                  extract_test::stamp_seconds(replaced ? extract_test::MEMBER_STAMP : c.disk_stamp))
            << label;
        EXPECT_EQ(e2e::list_directory(dir.path()), (std::vector<std::string>{"A.EXE", "A.TXT"})) << label;
    }
}

// On a terminal zuv asks for each file there, until the answer is one it
// knows; All and None answer for the rest of the run.
TEST(ZuvExtract, OnATerminalEachReplacementIsAsked) {
    auto question = [](const char *name) { return std::string("zuv: replace ") + name + "? [y]es, [n]o, [A]ll, [N]one: "; };
    struct Case {
        const char *answers;
        std::string out;
        std::string err;
        const char *kept;  // the files still holding "old"
    };
    const Case cases[] = {
        {"x\nn\ny\nA\n", "B.TXT\nC.TXT\nD.TXT\n", question("A.TXT") + question("A.TXT") + question("B.TXT") + question("C.TXT"),
         "A"},
        {"y\nN\n", "A.TXT\n", question("A.TXT") + question("B.TXT"), "BCD"},
        {"n\nn\nn\nn\n", "", question("A.TXT") + question("B.TXT") + question("C.TXT") + question("D.TXT"), "ABCD"},
    };
    for (const Case &c : cases) {
        e2e::TempDir dir;
        std::vector<zuv::Member> members;
        for (const char *name : {"A.TXT", "B.TXT", "C.TXT", "D.TXT"}) {
            members.push_back(extract_test::text_member(name, "new\n"));
            e2e::write_file(dir.file(name), std::string("old\n"));
        }
        write_archive(dir, "Q.EXE", members);
        e2e::RunOptions terminal;
        terminal.raw_terminal_input = true;
        terminal.hold_input_open = true;
        terminal.input = c.answers;
        e2e::RunResult result = e2e::run_zuv({"-x", "Q.EXE"}, dir.path(), terminal);
        EXPECT_EQ(result.output, c.out) << c.answers;
        EXPECT_EQ(result.errors, c.err) << c.answers;
        EXPECT_EQ(result.exit_code, 0) << c.answers;
        for (const char *name : {"A", "B", "C", "D"}) {
            bool kept = std::string(c.kept).find(name) != std::string::npos;
            EXPECT_EQ(content(dir.file(std::string(name) + ".TXT")), kept ? "old\n" : "new\n") << c.answers << name;
        }
    }
}

// A terminating signal while zuv waits for an answer ends the run as the
// signal would; the files written stay, the one asked about is as it was,
// and nothing else is left.
TEST(ZuvExtract, ASignalWhileAQuestionWaitsLeavesTheFilesAsTheyWere) {
    e2e::TempDir dir;
    write_archive(dir, "Q.EXE", {extract_test::text_member("A.TXT", "new\n"), extract_test::text_member("B.TXT", "new\n")});
    e2e::write_file(dir.file("B.TXT"), std::string("old\n"));
    e2e::RunOptions terminal;
    terminal.raw_terminal_input = true;
    terminal.hold_input_open = true;
    terminal.interrupt_after_bytes = 6;
    terminal.interrupt_signal = SIGTERM;
    e2e::RunResult result = e2e::run_zuv({"-x", "Q.EXE"}, dir.path(), terminal);
    EXPECT_EQ(result.output, "A.TXT\n");
    EXPECT_EQ(result.signal, SIGTERM);
    EXPECT_EQ(content(dir.file("A.TXT")), "new\n");
    EXPECT_EQ(content(dir.file("B.TXT")), "old\n");
    EXPECT_EQ(e2e::list_directory(dir.path()), (std::vector<std::string>{"A.TXT", "B.TXT", "Q.EXE"}));
}

// A garbled member without a password: on a terminal zuv asks once, with
// the echo off, and the password typed opens every garbled member.
TEST(ZuvExtract, APasswordIsAskedOnATerminal) {
    struct Case {
        const char *typed;
        const char *out;
        const char *err;
        int status;
    };
    const Case cases[] = {
        {"heslo\n", "A.TXT\nB.TXT\nC.TXT\n", "Password for P.EXE: \n", 0},
        {"spatne\n", "B.TXT\n",
         "Password for P.EXE: \n"
         "zuv: P.EXE: A.TXT: CRC mismatch: the data are damaged, or the password is wrong\n"
         "zuv: P.EXE: C.TXT: CRC mismatch: the data are damaged, or the password is wrong\n",
         1},
        {"\n", "B.TXT\n",
         "Password for P.EXE: \n"
         "zuv: P.EXE: A.TXT: garbled; it needs --password or --password-file\n"
         "zuv: P.EXE: C.TXT: garbled; it needs --password or --password-file\n",
         1},
    };
    for (const Case &c : cases) {
        e2e::TempDir dir;
        std::vector<zuv::Member> members;
        for (const char *name : {"A.TXT", "B.TXT", "C.TXT"}) {
            zuv::Member m = extract_test::text_member(name, std::string(name) + " data\n");
            if (name[0] != 'B') m.password = "heslo";
            members.push_back(m);
        }
        write_archive(dir, "P.EXE", members);
        e2e::RunOptions terminal;
        terminal.raw_terminal_input = true;
        terminal.hold_input_open = true;
        terminal.input = c.typed;
        e2e::RunResult result = e2e::run_zuv({"-x", "P.EXE"}, dir.path(), terminal);
        EXPECT_EQ(result.output, c.out) << c.typed;
        EXPECT_EQ(result.errors, c.err) << c.typed;
        EXPECT_EQ(result.exit_code, c.status) << c.typed;
        if (c.status == 0) {
            EXPECT_EQ(content(dir.file("C.TXT")), "C.TXT data\n");
        } else {
            EXPECT_FALSE(e2e::file_exists(dir.file("C.TXT")));
        }
    }
}

// Stored paths that climb, start at the root or name a drive land inside
// the target directory, which is made as typed; zuv says where each went.
TEST(ZuvExtract, NoPathLeadsOutsideTheTargetDirectory) {
    e2e::TempDir dir;
    write_archive(dir, "UP.EXE",
                  {extract_test::text_member("..\\..\\UP.TXT", "up\n"), extract_test::text_member("\\ROOT.TXT", "root\n"),
                   extract_test::text_member("C:\\DRIVE.TXT", "drive\n"),
                   extract_test::text_member("SUB\\..\\..\\SUB.TXT", "sub\n"),
                   extract_test::text_member("..", "dots\n")});
    e2e::RunResult result = e2e::run_zuv({"-x", "UP.EXE", "-C", "out/Deep"}, dir.path());
    EXPECT_EQ(result.output, "UP.TXT\nROOT.TXT\nDRIVE.TXT\nSUB/SUB.TXT\n");
    EXPECT_EQ(result.errors, "zuv: UP.EXE: ../../UP.TXT: extracted as UP.TXT, inside the target directory\n"
                             "zuv: UP.EXE: /ROOT.TXT: extracted as ROOT.TXT, inside the target directory\n"
                             "zuv: UP.EXE: C:/DRIVE.TXT: extracted as DRIVE.TXT, inside the target directory\n"
                             "zuv: UP.EXE: SUB/../../SUB.TXT: extracted as SUB/SUB.TXT, inside the target directory\n"
                             "zuv: UP.EXE: ..: has no name left to extract to\n");
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(read_test::tree_of(dir.path()),
              (std::map<std::string, std::string>{{"UP.EXE", content(dir.file("UP.EXE"))},
                                                  {"out/", ""},
                                                  {"out/Deep/", ""},
                                                  {"out/Deep/UP.TXT", "up\n"},
                                                  {"out/Deep/ROOT.TXT", "root\n"},
                                                  {"out/Deep/DRIVE.TXT", "drive\n"},
                                                  {"out/Deep/SUB/", ""},
                                                  {"out/Deep/SUB/SUB.TXT", "sub\n"}}));
}

// A code page that turns bytes into '.' or NUL makes no way out either:
// the parts of the name as converted are judged, a NUL in one refuses the
// member (a file name would end there), and parts of dots alone lead
// nowhere, as on DOS. So for the names a name map gives.
TEST(ZuvExtract, NamesAreJudgedAsTheyAreConverted) {
    e2e::TempDir dir;
    // In ISIRI-3342 0xA6 is '.' and 0x80 is NUL.
    write_archive(dir, "CP.EXE",
                  {extract_test::text_member("\xa6\xa6\x80Z\\ESCAPE.TXT", "nul\n"),
                   extract_test::text_member("\xa6\xa6\\UP.TXT", "up\n"),
                   extract_test::text_member("...\\DOTS.TXT", "dots\n"), extract_test::text_member("KEPT.TXT", "kept\n")});
    e2e::RunResult result = e2e::run_zuv({"-x", "CP.EXE", "--codepage", "ISIRI-3342", "-C", "out"}, dir.path());
    EXPECT_EQ(result.output, "UP.TXT\nDOTS.TXT\nKEPT.TXT\n");
    EXPECT_EQ(result.errors, "zuv: CP.EXE: ..?Z/ESCAPE.TXT: has a NUL in its name, which no file name can hold\n"
                             "zuv: CP.EXE: ../UP.TXT: extracted as UP.TXT, inside the target directory\n"
                             "zuv: CP.EXE: .../DOTS.TXT: extracted as DOTS.TXT, inside the target directory\n");
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(e2e::list_directory(dir.path()), (std::vector<std::string>{"CP.EXE", "out"}));
    EXPECT_EQ(e2e::list_directory(dir.file("out")), (std::vector<std::string>{"DOTS.TXT", "KEPT.TXT", "UP.TXT"}));

    e2e::write_file(dir.file("MAP"), std::string("KEPT.TXT\t..\0Z\n", 14));
    e2e::RunResult mapped = e2e::run_zuv({"-x", "CP.EXE", "-C", "mapped", "--name-map", "MAP", "--", "..?Z"}, dir.path());
    EXPECT_EQ(mapped.errors, "zuv: CP.EXE: ..?Z: has a NUL in its name, which no file name can hold\n");
    EXPECT_EQ(mapped.exit_code, 1);
    EXPECT_EQ(e2e::list_directory(dir.path()), (std::vector<std::string>{"CP.EXE", "MAP", "mapped", "out"}));
    EXPECT_TRUE(e2e::list_directory(dir.file("mapped")).empty());
}

// Below the target directory no symbolic link is followed or replaced, and
// nothing that is no regular file is written over; the target directory
// itself may be a link, being the user's choice. Nothing outside changes.
TEST(ZuvExtract, NoSymbolicLinkBelowTheTargetIsFollowed) {
    e2e::TempDir dir;
    fs::create_directories(dir.file("elsewhere"));
    e2e::write_file(dir.file("elsewhere/B.TXT"), std::string("outside\n"));
    fs::create_directories(dir.file("real"));
    fs::create_directory_symlink("real", dir.file("target"));
    fs::create_directory_symlink("../elsewhere", dir.file("real/DOC"));
    fs::create_symlink("../elsewhere/B.TXT", dir.file("real/B.TXT"));
    ASSERT_EQ(mkfifo(dir.file("real/F.TXT").c_str(), 0644), 0);
    fs::create_directories(dir.file("real/D.TXT"));
    write_archive(dir, "L.EXE",
                  {extract_test::text_member("DOC\\A.TXT", "a\n"), extract_test::text_member("B.TXT", "b\n"),
                   extract_test::text_member("F.TXT", "f\n"), extract_test::text_member("D.TXT", "d\n"),
                   extract_test::text_member("OK.TXT", "ok\n")});
    e2e::RunResult result = e2e::run_zuv({"-x", "L.EXE", "-C", "target", "--overwrite"}, dir.path());
    EXPECT_EQ(result.output, "OK.TXT\n");
    EXPECT_EQ(result.errors,
              "zuv: L.EXE: DOC/A.TXT: DOC is a symbolic link, which is not followed\n"
              "zuv: L.EXE: B.TXT: a symbolic link has its name; it is neither followed nor replaced\n"
              "zuv: L.EXE: F.TXT: something that is no regular file has its name; it is left as it is\n"
              "zuv: L.EXE: D.TXT: a directory has its name\n");
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(read_test::tree_of(dir.file("elsewhere")), (std::map<std::string, std::string>{{"B.TXT", "outside\n"}}));
    EXPECT_TRUE(fs::is_symlink(dir.file("real/DOC")));
    EXPECT_TRUE(fs::is_symlink(dir.file("real/B.TXT")));
    EXPECT_EQ(content(dir.file("real/OK.TXT")), "ok\n");
}

// A member that fails leaves nothing behind: no file where there was none,
// the old file as it was where there was one, no temporary anywhere; the
// members behind it are still extracted, also behind data so damaged that
// the engine cannot go on in it; with unnamed files or without.
TEST(ZuvExtract, AFailedMemberLeavesNoFileBehind) {
    zuv::Member crc = extract_test::text_member("CRC.TXT", "good data\n");
    crc.file_crc = 0x12345678;
    zuv::Member old_crc = extract_test::text_member("OLD.TXT", "new data\n");
    old_crc.file_crc = 0x12345678;
    zuv::Member damaged = extract_test::member("DAMAGED.BIN", extract_test::sample_data(5000), 1);
    damaged.packed = Bytes(64, 0xFF);
    zuv::Member after = extract_test::text_member("AFTER.TXT", "after\n");
    for (const e2e::FileSystem &file_system : e2e::FILE_SYSTEMS) {
        e2e::TempDir dir;
        write_archive(dir, "F.EXE", {crc, old_crc, damaged, after});
        e2e::write_file(dir.file("OLD.TXT"), std::string("old data\n"));
        e2e::RunResult result = e2e::run_zuv({"-x", "F.EXE", "--overwrite"}, dir.path(), e2e::options_on(file_system));
        EXPECT_EQ(result.output, "AFTER.TXT\n") << file_system.what;
        EXPECT_EQ(result.errors, "zuv: F.EXE: CRC.TXT: CRC mismatch: the data are damaged, or the password is wrong\n"
                                 "zuv: F.EXE: OLD.TXT: CRC mismatch: the data are damaged, or the password is wrong\n"
                                 "zuv: F.EXE: DAMAGED.BIN: damaged compressed data\n")
            << file_system.what;
        EXPECT_EQ(result.exit_code, 1) << file_system.what;
        EXPECT_EQ(e2e::list_directory(dir.path()), (std::vector<std::string>{"AFTER.TXT", "F.EXE", "OLD.TXT"}))
            << file_system.what;
        EXPECT_EQ(content(dir.file("OLD.TXT")), "old data\n") << file_system.what;
    }
}

// The archive being read is never replaced by a member of its name.
TEST(ZuvExtract, TheArchiveBeingReadIsNeverReplaced) {
    e2e::TempDir dir;
    write_archive(dir, "SETUP.EXE", {extract_test::text_member("SETUP.EXE", "not the archive\n")});
    Bytes before = e2e::read_file(dir.file("SETUP.EXE"));
    e2e::RunResult result = e2e::run_zuv({"-x", "SETUP.EXE", "--overwrite"}, dir.path());
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors, "zuv: SETUP.EXE: SETUP.EXE: it would replace an archive being read\n");
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(e2e::read_file(dir.file("SETUP.EXE")), before);
}

// --to-stdout writes the members' bytes in order (a directory has none),
// and nothing else, of several archives too; --crlf gives text members,
// and only them, CR LF line ends, in files too.
TEST(ZuvExtract, StandardOutputAndCrLf) {
    e2e::TempDir dir;
    e2e::write_file(dir.file("SEALED.EXE"),
                    envelope_fixture::sealed_file(envelope_fixture::sample_members(), "Firma XY").bytes);
    Bytes binary = {'a', '\n', 'b', 0, '\n'};
    zuv::Member text = extract_test::text_member("DOC\\T.TXT", "one\ntwo\n", 1);
    text.file_type = zuv::TYPE_TEXT;
    write_archive(dir, "S.EXE", {text, extract_test::directory_member("DOC"), extract_test::member("B.BIN", binary)});
    struct Case {
        std::vector<std::string> arguments;
        std::string out;
        std::map<std::string, std::string> files;
    };
    const Case cases[] = {
        {{"-x", "S.EXE", "-p"}, std::string("one\ntwo\n") + read_test::text_of(binary), {}},
        {{"-x", "S.EXE", "--to-stdout", "--crlf"}, std::string("one\r\ntwo\r\n") + read_test::text_of(binary), {}},
        {{"-x", "S.EXE", "-p", "--", "B.BIN"}, read_test::text_of(binary), {}},
        {{"-x", "-p", "SEALED.EXE", "S.EXE", "--", "**/*.BIN"},
         read_test::text_of(envelope_fixture::sample_members()[1].data) + read_test::text_of(binary), {}},
        {{"-x", "S.EXE", "--crlf", "-C", "out"},
         "DOC/T.TXT\nDOC/\nB.BIN\n",
         {{"out/", ""}, {"out/DOC/", ""}, {"out/DOC/T.TXT", "one\r\ntwo\r\n"}, {"out/B.BIN", read_test::text_of(binary)}}},
    };
    for (const Case &c : cases) {
        fs::remove_all(dir.file("out"));
        e2e::RunResult result = e2e::run_zuv(c.arguments, dir.path());
        EXPECT_EQ(result.output, c.out) << ::testing::PrintToString(c.arguments);
        EXPECT_EQ(result.errors, "");
        EXPECT_EQ(result.exit_code, 0);
        std::map<std::string, std::string> tree = read_test::tree_of(dir.path());
        tree.erase("S.EXE");
        tree.erase("SEALED.EXE");
        EXPECT_EQ(tree, c.files) << ::testing::PrintToString(c.arguments);
    }
}

struct FileState {
    time_t mtime;
    mode_t mode;
    std::string attribute;
    bool operator==(const FileState &other) const {
        return mtime == other.mtime && mode == other.mode && attribute == other.attribute;
    }
};

FileState state_of(const std::string &path) {
    struct stat info;
    stat(path.c_str(), &info);
    char text[32] = {0};
    ssize_t length = getxattr(path.c_str(), DOS_ATTRIBUTE_NAME, text, sizeof text - 1);
    return {info.st_mtime, info.st_mode & 07777, length > 0 ? std::string(text, (size_t)length) : ""};
}

// Stamps, permissions and the DOS attributes come out as the native DOS
// extractor gives them: the same archive through both.
TEST(ZuvExtract, StampsAndAttributesAsTheDosExtractorSetsThem) {
    std::vector<zuv::Member> members;
    const uint16_t attributes[] = {DOS_ATTR_ARCHIVE, DOS_ATTR_READ_ONLY, DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM, 0};
    for (int i = 0; i < 4; i++) {
        zuv::Member m = extract_test::member("F" + std::to_string(i) + ".BIN", Bytes(10 + i, 'x'),
                                             0, zuv::dos_stamp(1996 + i, 7, 5, 17, 22, 24));
        m.access_mode = attributes[i];
        members.push_back(m);
    }
    zuv::Member unix_member = extract_test::member("UNIX.BIN", Bytes(5, 'u'), 0, zuv::dos_stamp(2001, 2, 3, 4, 5, 6));
    unix_member.host_os = 2;
    unix_member.access_mode = DOS_ATTR_READ_ONLY;
    members.push_back(unix_member);
    zuv::Member directory = extract_test::directory_member("SUB");
    directory.access_mode = 0x10 | DOS_ATTR_HIDDEN;
    members.push_back(directory);
    e2e::TempDir dir;
    write_archive(dir, "A.EXE", members);
    fs::create_directories(dir.file("dos"));
    fs::create_directories(dir.file("zuv"));
    e2e::RunResult dos = e2e::run_zedevu("../A.EXE", {"-x", "-y"}, dir.file("dos"));
    ASSERT_EQ(dos.exit_code, 0) << dos.output;
    e2e::RunResult ours = e2e::run_zuv({"-x", "A.EXE", "-C", "zuv"}, dir.path());
    ASSERT_EQ(ours.exit_code, 0) << ours.errors;
    std::vector<std::string> names = e2e::list_directory(dir.file("dos"));
    EXPECT_EQ(names, e2e::list_directory(dir.file("zuv")));
    EXPECT_EQ(names.size(), 6u);
    for (const std::string &name : names) {
        FileState expected = state_of(dir.file("dos/" + name)), got = state_of(dir.file("zuv/" + name));
        if (name != "SUB") {
            EXPECT_EQ(got.mtime, expected.mtime) << name;
        }
        EXPECT_EQ(got.mode, expected.mode) << name;
        EXPECT_EQ(got.attribute, expected.attribute) << name;
    }
    EXPECT_EQ(state_of(dir.file("zuv/F1.BIN")).attribute, "0x1");
    EXPECT_EQ(state_of(dir.file("zuv/F1.BIN")).mode & 0222, 0u);
    EXPECT_EQ(state_of(dir.file("zuv/UNIX.BIN")).attribute, "");
}

}  // namespace
