// The packer's command line: its help, its errors, and the archive bytes it
// writes, read back field by field.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utime.h>

#include <string>
#include <vector>

#include "default_stub.h"
#include "harness.h"
#include "project_version.h"

namespace {

// No bounds check is made, so the caller must know that at + 1 lies inside the array. The shift
// binds tighter than the OR: bytes 60 EA give 0x60 | 0xEA00 = 0xEA60. The unsigned 32-bit result
// lets le32 move a half up by 16 bits without overflowing a signed int.
uint32_t le16(const zuv::Bytes &b, size_t at) { return (uint32_t)(b[at] | b[at + 1] << 8); }
// Built from two 16-bit halves, low half first: bytes 10 32 54 76 give 0x3210 | 0x7654 << 16 =
// 0x76543210. It reads four bytes from at, again unchecked.
uint32_t le32(const zuv::Bytes &b, size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }

// One header as stored, read from the archive bytes.
struct StoredHeader {
    uint8_t flags = 0, method = 0, file_type = 0, host_os = 0, modifier = 0, archiver_version = 0;
    uint32_t date_time = 0, compressed_size = 0, original_size = 0, file_crc = 0;
    // base_name_offset is the index in name where the last path component starts, so it is 5 for
    // DOCS\READ.ME and 0 for a name without directories.
    uint16_t base_name_offset = 0, access_mode = 0;
    // Both hold the raw stored bytes in the archive's code page, not UTF-8, and without their
    // closing NUL. A comment keeps its final newline.
    std::string name, comment;
    // Payloads only, one per extended header; the size before each and the four bytes after it are
    // dropped.
    std::vector<zuv::Bytes> extended;
    // The bytes as stored, still compressed unless method is 0. It stays empty for the main
    // header, which read_headers gives no data.
    zuv::Bytes data;
};

// Walks the archive from its main header; the first entry is the main header.
std::vector<StoredHeader> read_headers(const zuv::Bytes &b, size_t at) {
    std::vector<StoredHeader> headers;
    for (;;) {
        // This has to be EXPECT, since gtest's ASSERT macros return without a value and do not
        // compile in a function that returns one. A mismatch is recorded with its position and the
        // walk goes on.
        EXPECT_EQ(le16(b, at), 0xEA60u) << "header id at " << at;
        uint32_t size = le16(b, at + 2);
        // A zero size after the id marks the end of the archive. The count limit stops the walk
        // once 101 headers are held, so a test that packs more members than that has to raise it.
        if (size == 0 || headers.size() > 100) break;
        // h is the first byte behind the 2-byte id and the 2-byte size. The size, the header CRC
        // and the field offsets below are all counted from here.
        size_t h = at + 4;
        // The CRC sits directly behind the size bytes it covers; the id and the size field are not
        // part of it.
        EXPECT_EQ(le32(b, h + size), zuv::crc32_of(&b[h], size)) << "header CRC at " << at;
        StoredHeader s;
        s.archiver_version = b[h + 1];
        s.host_os = b[h + 3];
        s.flags = b[h + 4];
        s.method = b[h + 5];
        s.file_type = b[h + 6];
        s.modifier = b[h + 7];
        s.date_time = le32(b, h + 8);
        s.compressed_size = le32(b, h + 12);
        s.original_size = le32(b, h + 16);
        s.file_crc = le32(b, h + 20);
        s.base_name_offset = (uint16_t)le16(b, h + 24);
        s.access_mode = (uint16_t)le16(b, h + 26);
        // The first header byte gives the length of the fixed part, so the name is found through
        // it and not at a constant offset; with 30 there, the name would start at h + 30. Building
        // the string from a pointer stops at the NUL.
        s.name = std::string((const char *)&b[h + b[h]]);
        // The comment follows the name's NUL, hence the + 1, and ends at its own NUL. Without a
        // comment this reads an empty string.
        s.comment = std::string((const char *)&b[h + b[h] + s.name.size() + 1]);
        // Steps over the header and its 4-byte CRC, to the size of the first extended header.
        at = h + size + 4;
        // Each extended header is a 2-byte size m, m bytes of payload and 4 more bytes, which
        // makes m + 6 in all. The payload AA BB has m = 2 and moves at by 8. A size of zero ends
        // the list.
        for (uint32_t m; (m = le16(b, at)) != 0; at += m + 6) s.extended.push_back(zuv::Bytes(&b[at + 2], &b[at + 2 + m]));
        // The zero size that ended the list takes two bytes itself; without this step the data
        // would be read two bytes too early.
        at += 2;
        // Only the first header meets an empty vector, so the main header is pushed without data
        // and the next id is expected right behind it. For members, compressed_size leads from the
        // data to the next header.
        if (!headers.empty()) {
            s.data.assign(b.begin() + (long)at, b.begin() + (long)at + s.compressed_size);
            at += s.compressed_size;
        }
        headers.push_back(s);
    }
    return headers;
}

// Sets access and modification time alike, in whole seconds since 1970. Creating a file in a
// directory changes that directory's own time, so a directory must be stamped after its entries
// are made. A failed ASSERT leaves only this helper, not the test that called it.
void set_mtime(const std::string &path, time_t when) {
    struct utimbuf times {when, when};
    ASSERT_EQ(utime(path.c_str(), &times), 0) << path;
}

// The help names every option and goes to standard output with status 0;
// -h is --help. It says what a password does: garbling, not encryption.
TEST(ZuvCli, HelpDocumentsEveryOption) {
    e2e::TempDir dir;
    e2e::RunResult result = e2e::run_zuv({"--help"}, dir.path());
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.errors, "");
    // rfind with position 0 can match only at the very start, so this is a "starts with" test: 0
    // when the usage line comes first, npos otherwise.
    EXPECT_EQ(result.output.rfind("usage: zuv [OPTION]... OUTPUT [FILE|DIR]...\n", 0), 0u);
    // Each option is searched with two spaces before it, as it stands in the option list, so a
    // mention inside running text does not count. "--text " keeps its trailing space because
    // "--text-ext" would satisfy it otherwise.
    for (const char *option :
         {"--archive-only", "--stub FILE", "--gap N", "--seal TEXT", "--comment TEXT", "--comment-file FILE",
          "--archive-name NAME", "--date STAMP", "--host N", "--archiver-version N", "--method N", "--text ",
          "--text-ext LIST", "--member-comment NAME=TEXT", "--password PW", "--password-file FILE", "--modifier N",
          "--base DIR", "--upper", "--keep-case", "--dos-names", "--name-map FILE", "--codepage CP",
          "--forward-slashes", "--extended-header HEX", "--files-from FILE", "--include PATTERN", "--exclude PATTERN",
          "--verbose", "--version", "--help, -h"})
        EXPECT_NE(result.output.find(std::string("  ") + option), std::string::npos) << option;
    EXPECT_NE(result.output.find("is not encryption"), std::string::npos);
    // The trailing space limits this to the verb: "encryption", which the line above requires,
    // does not contain "encrypt ".
    EXPECT_EQ(result.output.find("encrypt "), std::string::npos);
    // Asking for help must not create anything in the working directory.
    EXPECT_TRUE(e2e::list_directory(dir.path()).empty());
    e2e::RunResult short_form = e2e::run_zuv({"-h"}, dir.path());
    EXPECT_EQ(short_form.output, result.output);
    EXPECT_EQ(short_form.exit_code, 0);
}

// --version prints the project's one version.
TEST(ZuvCli, VersionIsTheProjectsVersion) {
    e2e::TempDir dir;
    e2e::RunResult result = e2e::run_zuv({"--version"}, dir.path());
    EXPECT_EQ(result.output, std::string("zuv (ZEDEVU) ") + ZEDEVU_VERSION + "\n");
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.exit_code, 0);
}

// A bad command line is named on standard error with status 2, and no
// output file is made.
TEST(ZuvCli, BadCommandLinesAreRefusedWithStatusTwo) {
    // message leaves out the "zuv: " before it and the "Try 'zuv --help'" line after it; the loop
    // adds both, since usage errors share them.
    struct Case {
        std::vector<std::string> arguments;
        const char *message;
    };
    // Values sit just outside their limits where there is one: method 4 against 0 to 3, a
    // 77-character seal against 76, the day before 1980-01-01. The -x case shows that options are
    // still recognised after OUTPUT. A.TXT and A.EXE do not exist in these directories, so the
    // expected messages also require the command line to be judged before any input is looked for.
    const Case cases[] = {
        {{"--bogus", "OUT.EXE"}, "unknown option --bogus"},
        {{}, "no OUTPUT given"},
        {{"--method", "4", "OUT.EXE"}, "--method needs a number from 0 to 3, not '4'"},
        {{"--method"}, "--method needs a value"},
        {{"--gap=x", "OUT.EXE"}, "--gap needs a number from 0 to 29999, not 'x'"},
        {{"--upper=1", "OUT.EXE"}, "--upper takes no value"},
        {{"--extended-header", "123", "OUT.EXE"}, "--extended-header needs pairs of hex digits, not '123'"},
        {{"--date", "1979-12-31", "OUT.EXE"}, "--date is out of the DOS range 1980-01-01 to 2107-12-31: '1979-12-31'"},
        {{"--date", "yesterday", "OUT.EXE"}, "--date needs \"YYYY-MM-DD[ HH:MM[:SS]]\", not 'yesterday'"},
        {{"--password=", "OUT.EXE"}, "--password needs a non-empty password"},
        {{"--member-comment", "=x", "OUT.EXE"}, "--member-comment needs NAME=TEXT"},
        {{"--seal", std::string(77, 's'), "OUT.EXE"}, "--seal text is longer than 76 characters"},
        {{"-v", "A.EXE", "A.TXT"}, "unknown option -v"},
        {{"OUT.EXE", "-x"}, "unknown option -x"},
        {{"OUT.EXE"}, "no FILE or DIR to pack given"},
        {{"--files-from", "EMPTY.TXT", "OUT.EXE"}, "no FILE or DIR to pack given"},
        {{"--name-map", "MAP.TXT", "OUT.EXE", "A.TXT"}, "--name-map needs --dos-names"},
        {{"--codepage", "NO-SUCH-PAGE", "OUT.EXE", "A.TXT"}, "--codepage needs a code page iconv knows, not 'NO-SUCH-PAGE'"},
        {{"--files-from", "-", "--password-file", "-", "OUT.EXE"},
         "--password-file - and --files-from - would both read standard input"},
    };
    for (const Case &c : cases) {
        e2e::TempDir dir;
        // Two blank lines, one ending in LF and one in CR LF. The --files-from case reads this
        // file and must get no path from it, which counts the same as giving no input.
        e2e::write_file(dir.file("EMPTY.TXT"), std::string("\n\r\n"));
        e2e::RunResult result = e2e::run_zuv(c.arguments, dir.path());
        EXPECT_EQ(result.errors, std::string("zuv: ") + c.message + "\nTry 'zuv --help' for more information.\n");
        EXPECT_EQ(result.exit_code, 2) << c.message;
        EXPECT_EQ(result.output, "");
        // Nothing but the file made above may remain, so a temporary file left behind would fail
        // here as well as an output.
        EXPECT_EQ(e2e::list_directory(dir.path()), std::vector<std::string>{"EMPTY.TXT"}) << c.message;
    }
    // The environment case stands apart because Case carries arguments only. A.TXT exists and the
    // arguments are valid, so the bad epoch is the one thing left to refuse.
    e2e::TempDir dir;
    e2e::write_file(dir.file("A.TXT"), std::string("a"));
    e2e::RunOptions bad_epoch;
    bad_epoch.env = {"SOURCE_DATE_EPOCH=yesterday"};
    e2e::RunResult result = e2e::run_zuv({"OUT.EXE", "A.TXT"}, dir.path(), bad_epoch);
    EXPECT_EQ(result.errors, "zuv: SOURCE_DATE_EPOCH needs a number of seconds since 1970, not 'yesterday'\n"
                             "Try 'zuv --help' for more information.\n");
    EXPECT_EQ(result.exit_code, 2);
}

// A file that cannot be packed stops the run with status 1 and leaves an
// existing output as it was, with no temporary file beside it.
TEST(ZuvCli, FailuresLeaveTheOldOutputAlone) {
    // message is the whole of standard error here: failures with status 1 do not add the "Try 'zuv
    // --help'" line that usage errors end with.
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // These command lines are well formed and fail on what the files hold or where they are. A gap
    // of 29990 is within the option's 0 to 29999, but added to the stub's size it puts the archive
    // at 30000 or beyond. The --comment-file case names no input, yet the unreadable comment file
    // is what gets reported.
    const Case cases[] = {
        {{"OUT.EXE", "missing.txt"}, "zuv: cannot read missing.txt: No such file or directory\n"},
        {{"--stub", "A.TXT", "OUT.EXE", "A.TXT"}, "zuv: A.TXT is not an MZ executable\n"},
        {{"OUT.EXE", "sub/../../A.TXT"}, "zuv: sub/../../A.TXT leaves the current directory; use --base\n"},
        {{"--base", "sub", "OUT.EXE", "A.TXT"}, "zuv: A.TXT is not inside the base directory sub\n"},
        {{"--gap", "29990", "OUT.EXE", "A.TXT"},
         "zuv: the archive would start at position " + std::to_string(zuv::default_stub().size() + 29990) +
             "; the extractor looks only below 30000\n"},
        {{"--comment-file", "none.txt", "OUT.EXE"}, "zuv: cannot read none.txt: No such file or directory\n"},
        {{"--member-comment", "B.TXT=x", "OUT.EXE", "A.TXT"}, "zuv: --member-comment names no member: B.TXT\n"},
        {{"OUT.EXE", "A.TXT", "OUT.EXE"}, "zuv: OUT.EXE is the output file itself\n"},
    };
    for (const Case &c : cases) {
        e2e::TempDir dir;
        e2e::write_file(dir.file("A.TXT"), std::string("text\n"));
        // Three known bytes stand in for an earlier output, so that truncating or replacing it is
        // noticed by the comparison after the run.
        e2e::write_file(dir.file("OUT.EXE"), std::string("old"));
        // Two cases use this directory: sub/../../A.TXT passes through it to climb above the
        // working directory, and --base sub names it.
        mkdir(dir.file("sub").c_str(), 0755);
        e2e::RunResult result = e2e::run_zuv(c.arguments, dir.path());
        EXPECT_EQ(result.errors, c.message);
        EXPECT_EQ(result.exit_code, 1) << c.message;
        EXPECT_EQ(e2e::read_file(dir.file("OUT.EXE")), e2e::bytes_of("old"));
        EXPECT_EQ(e2e::list_directory(dir.path()), (std::vector<std::string>{"A.TXT", "OUT.EXE", "sub"})) << c.message;
    }
    // A file of 2 GiB (sparse here) would extract as nothing, and a
    // directory that links back into itself would never end.
    {
        e2e::TempDir big;
        FILE *file = fopen(big.file("BIG.DAT").c_str(), "wb");
        ASSERT_TRUE(file);
        // Extends the empty file to 2147483648 bytes without writing them, one more than a signed
        // 32-bit number holds. The cast comes before the shift because 1 << 31 would overflow an
        // int.
        ASSERT_EQ(ftruncate(fileno(file), (off_t)1 << 31), 0);
        fclose(file);
        e2e::RunResult result = e2e::run_zuv({"OUT.EXE", "BIG.DAT"}, big.path());
        EXPECT_EQ(result.errors, "zuv: BIG.DAT is too large for a ZUV archive (2 GiB or more)\n");
        EXPECT_EQ(result.exit_code, 1);
        mkdir(big.file("loop").c_str(), 0755);
        // A link target is resolved from the directory that holds the link, so "." makes loop/up
        // the same directory as loop.
        ASSERT_EQ(symlink(".", big.file("loop/up").c_str()), 0);
        result = e2e::run_zuv({"OUT.EXE", "loop"}, big.path());
        EXPECT_EQ(result.errors, "zuv: loop/up leads back into a directory being packed\n");
        EXPECT_EQ(result.exit_code, 1);
        // OUT.EXE is missing from the list, so neither of the two refused runs left an output.
        EXPECT_EQ(e2e::list_directory(big.path()), (std::vector<std::string>{"BIG.DAT", "loop"}));
    }
    // An output that cannot be created is reported too.
    e2e::TempDir dir;
    e2e::write_file(dir.file("A.TXT"), std::string("text\n"));
    e2e::RunResult result = e2e::run_zuv({"no/such/OUT.EXE", "A.TXT"}, dir.path());
    EXPECT_EQ(result.errors, "zuv: cannot create no/such/OUT.EXE: No such file or directory\n");
    EXPECT_EQ(result.exit_code, 1);
}

// A bare archive holds the main header and one member per file and
// directory, with names, types, stamps, attributes and comments taken from
// the files and the options.
TEST(ZuvCli, ArchiveFieldsComeFromTheFilesAndOptions) {
    e2e::TempDir dir;
    ASSERT_EQ(mkdir(dir.file("docs").c_str(), 0755), 0);
    // 20 bytes with CR LF line ends. The .me extension is made text by --text-ext below, so the
    // member is expected to hold 18 bytes with LF alone.
    e2e::write_file(dir.file("docs/read.me"), std::string("line one\r\nline two\r\n"));
    // Ends in CR LF on purpose: a binary member has to keep both bytes, where the text member
    // loses its CR.
    e2e::write_file(dir.file("docs/data.bin"), zuv::Bytes{1, 2, 3, 13, 10});
    e2e::write_file(dir.file("LOCKED.DAT"), std::string("keep"));
    // Taking away write permission must show up as the DOS read-only bit, 0x01, on top of the
    // archive bit 0x20, giving 0x21.
    chmod(dir.file("LOCKED.DAT").c_str(), 0444);
    set_mtime(dir.file("docs/read.me"), 837624144);    // 1996-07-17 17:22:24 UTC
    set_mtime(dir.file("docs/data.bin"), 315532800);   // 1980-01-01 00:00:00 UTC
    set_mtime(dir.file("LOCKED.DAT"), 0);              // before 1980: the earliest DOS stamp
    // Comes after the files are written, since creating them changed the directory's time.
    set_mtime(dir.file("docs"), 837624144);
    // --method 0 stores members uncompressed, so their data can be compared directly. --date sets
    // the main header's stamp alone; members keep their files' times. --member-comment takes the
    // name in its stored form, upper case with a backslash.
    e2e::RunResult result = e2e::run_zuv({"--archive-only", "--date", "2001-02-03 04:05:06", "--comment", ")) -y",
                                          "--member-comment", "DOCS\\READ.ME=about", "--text-ext", "me",
                                          "--host", "2", "--archiver-version", "9", "--extended-header", "aa bb",
                                          "--method", "0", "--upper", "ARC.ZUV", "docs", "LOCKED.DAT"},
                                         dir.path());
    ASSERT_EQ(result.exit_code, 0) << result.errors;
    EXPECT_EQ(result.output + result.errors, "");
    zuv::Bytes archive = e2e::read_file(dir.file("ARC.ZUV"));
    std::vector<StoredHeader> h = read_headers(archive, 0);
    // The main header, the directory docs, its two files and LOCKED.DAT. The indexing below relies
    // on this count, hence ASSERT.
    ASSERT_EQ(h.size(), 5u);
    EXPECT_EQ(h[0].name, "ARC.ZUV");
    // The option's text has no newline; one is added when it is stored.
    EXPECT_EQ(h[0].comment, ")) -y\n");
    EXPECT_EQ(h[0].file_type, zuv::TYPE_ARCHIVE_HEADER);
    EXPECT_EQ(h[0].date_time, zuv::dos_stamp(2001, 2, 3, 4, 5, 6));
    // In the main header this field holds the length of the whole archive, not of any one file.
    EXPECT_EQ(h[0].original_size, archive.size());
    EXPECT_EQ(h[0].host_os, 2);
    EXPECT_EQ(h[0].archiver_version, 9);
    struct Expected {
        const char *name;
        uint8_t type;
        uint16_t attributes;
        uint32_t stamp;
        std::string data;
        const char *comment;
        uint16_t base_name_offset;
    };
    // A directory comes before what it holds, and its entries come sorted, not in the order they
    // were created. Offset 5 is the length of "DOCS\". LOCKED.DAT has time 0, in 1970, and gets
    // the first stamp DOS can express.
    const Expected expected[] = {
        {"DOCS", zuv::TYPE_DIRECTORY, 0x10, zuv::dos_stamp(1996, 7, 17, 17, 22, 24), "", "", 0},
        {"DOCS\\DATA.BIN", zuv::TYPE_BINARY, 0x20, zuv::dos_stamp(1980, 1, 1, 0, 0, 0), "\1\2\3\r\n", "", 5},
        {"DOCS\\READ.ME", zuv::TYPE_TEXT, 0x20, zuv::dos_stamp(1996, 7, 17, 17, 22, 24), "line one\nline two\n",
         "about\n", 5},
        {"LOCKED.DAT", zuv::TYPE_BINARY, 0x21, zuv::dos_stamp(1980, 1, 1, 0, 0, 0), "keep", "", 0},
    };
    // h is read one ahead of expected, because h[0] is the main header checked above.
    for (size_t i = 0; i < 4; i++) {
        const StoredHeader &m = h[i + 1];
        const Expected &e = expected[i];
        EXPECT_EQ(m.name, e.name);
        EXPECT_EQ(m.file_type, e.type) << e.name;
        EXPECT_EQ(m.access_mode, e.attributes) << e.name;
        EXPECT_EQ(m.date_time, e.stamp) << e.name;
        EXPECT_EQ(m.method, 0) << e.name;
        EXPECT_EQ(m.flags, 0) << e.name;
        EXPECT_EQ(m.host_os, 2) << e.name;
        EXPECT_EQ(m.comment, e.comment) << e.name;
        EXPECT_EQ(m.base_name_offset, e.base_name_offset) << e.name;
        EXPECT_EQ(m.data, e2e::bytes_of(e.data)) << e.name;
        // The original size counts the bytes after line-end conversion: 18 for READ.ME, although
        // the file on disk has 20.
        EXPECT_EQ(m.original_size, e.data.size()) << e.name;
        EXPECT_EQ(m.file_crc, e.type == zuv::TYPE_DIRECTORY ? 0u : zuv::crc32_of(e2e::bytes_of(e.data))) << e.name;
        // Guards the index on the next line. Every member carries the --extended-header bytes, the
        // directory included.
        ASSERT_EQ(m.extended.size(), 1u) << e.name;
        EXPECT_EQ(m.extended[0], (zuv::Bytes{0xAA, 0xBB})) << e.name;
    }
}

// Names relative to --base, with forward slashes and their flag; the DOS
// attributes of user.DOSATTRIB are kept where the file system has them.
TEST(ZuvCli, BaseForwardSlashesAndStoredAttributes) {
    e2e::TempDir dir;
    ASSERT_EQ(mkdir(dir.file("tree").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("tree/Sub").c_str(), 0755), 0);
    e2e::write_file(dir.file("tree/Sub/f.txt"), std::string("x"));
    // The attribute is four characters of text, without a NUL. Not every file system accepts user
    // attributes, so the result is remembered and decides the value expected at the end: 0x26
    // (archive, system and hidden) where it was kept, the plain 0x20 where it was not.
    bool has_xattr = setxattr(dir.file("tree/Sub/f.txt").c_str(), "user.DOSATTRIB", "0x26", 4, 0) == 0;
    e2e::RunResult result =
        e2e::run_zuv({"--archive-only", "--forward-slashes", "--keep-case", "--base", "tree", "A.ZUV", "tree/Sub"},
                      dir.path());
    ASSERT_EQ(result.exit_code, 0) << result.errors;
    std::vector<StoredHeader> h = read_headers(e2e::read_file(dir.file("A.ZUV")), 0);
    // The main header, Sub and its file: the base directory itself gets no entry and does not
    // appear in any name.
    ASSERT_EQ(h.size(), 3u);
    EXPECT_EQ(h[1].name, "Sub");
    EXPECT_EQ(h[2].name, "Sub/f.txt");
    // "Sub/" is four characters long, so the base name offset counts from behind a forward slash
    // just as from behind a backslash.
    EXPECT_EQ(h[2].base_name_offset, 4);
    EXPECT_EQ(h[1].flags, zuv::FLAG_FORWARD_SLASHES);
    EXPECT_EQ(h[2].flags, zuv::FLAG_FORWARD_SLASHES);
    EXPECT_EQ(h[2].access_mode, has_xattr ? 0x26 : 0x20);
}

// A stub with bytes behind its image and a gap: the archive follows them.
TEST(ZuvCli, TheArchiveFollowsTheStubAndTheGap) {
    e2e::TempDir dir;
    zuv::Bytes stub = zuv::minimal_stub();
    // Taken before the tail is added, so that the size check below can count the 4 tail bytes and
    // the 7 gap bytes separately from the image.
    size_t image = stub.size();
    stub.insert(stub.end(), {'t', 'a', 'i', 'l'});
    e2e::write_file(dir.file("STUB.EXE"), stub);
    e2e::write_file(dir.file("A.TXT"), std::string("a"));
    e2e::RunResult result = e2e::run_zuv({"--stub", "STUB.EXE", "--gap", "7", "SFX.EXE", "A.TXT"}, dir.path());
    ASSERT_EQ(result.exit_code, 0) << result.errors;
    zuv::Bytes sfx = e2e::read_file(dir.file("SFX.EXE"));
    // 4 tail bytes and 7 gap bytes make the 11. It must hold before the iterators below are
    // formed, which reach exactly that far into the file.
    ASSERT_GT(sfx.size(), image + 11);
    EXPECT_TRUE(std::equal(stub.begin(), stub.end(), sfx.begin()));
    // The gap lies between the end of the stub file and the archive, and is filled with zeros.
    EXPECT_EQ(zuv::Bytes(sfx.begin() + (long)stub.size(), sfx.begin() + (long)stub.size() + 7), zuv::Bytes(7, 0));
    // The archive starts after the whole stub file, tail included, and the gap. A start worked out
    // from the image size alone would miss the id by 4 bytes.
    std::vector<StoredHeader> h = read_headers(sfx, stub.size() + 7);
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0].name, "SFX.EXE");
    EXPECT_EQ(h[1].name, "A.TXT");
}

// Packing a directory that holds the old output again leaves the old output
// out of the new archive.
TEST(ZuvCli, AnOldOutputInsideAPackedDirectoryIsLeftOut) {
    e2e::TempDir dir;
    mkdir(dir.file("d").c_str(), 0755);
    e2e::write_file(dir.file("d/A.TXT"), std::string("a"));
    // The first run creates d/OUT.ZUV; the second finds it while walking d, and has to skip it
    // without an error. Given directly as an input, the output file is refused instead, as
    // FailuresLeaveTheOldOutputAlone checks.
    for (int run = 0; run < 2; run++) {
        e2e::RunResult result = e2e::run_zuv({"--archive-only", "--keep-case", "d/OUT.ZUV", "d"}, dir.path());
        ASSERT_EQ(result.exit_code, 0) << result.errors;
    }
    std::vector<StoredHeader> h = read_headers(e2e::read_file(dir.file("d/OUT.ZUV")), 0);
    // The main header, d and A.TXT; a fourth entry would be the old output.
    ASSERT_EQ(h.size(), 3u);
    EXPECT_EQ(h[1].name, "d");
    EXPECT_EQ(h[2].name, "d\\A.TXT");
}

// Inside a packed directory, a FIFO and a symbolic link to nothing stand
// for no DOS file: they are left out with a warning and the rest is packed
// (a link to a file is followed). Named as inputs, they stop the run.
TEST(ZuvCli, SpecialFilesInATreeAreLeftOutAndRefusedWhenNamed) {
    e2e::TempDir dir;
    mkdir(dir.file("D").c_str(), 0755);
    e2e::write_file(dir.file("D/A.TXT"), std::string("a"));
    ASSERT_EQ(mkfifo(dir.file("D/PIPE").c_str(), 0644), 0);
    // NOWHERE is never created, so this link dangles. A.TXT in the next link is resolved inside D
    // and does exist.
    ASSERT_EQ(symlink("NOWHERE", dir.file("D/GONE").c_str()), 0);
    ASSERT_EQ(symlink("A.TXT", dir.file("D/LINK.TXT").c_str()), 0);
    e2e::RunResult result = e2e::run_zuv({"--archive-only", "OUT.ZUV", "D"}, dir.path());
    ASSERT_EQ(result.exit_code, 0) << result.errors;
    // The warnings follow the sorted order of the names, GONE before PIPE, not the order of
    // creation. They do not change the exit status, which stays 0.
    EXPECT_EQ(result.errors, "zuv: warning: D/GONE is a symbolic link to nothing; left out\n"
                             "zuv: warning: D/PIPE is neither a file nor a directory; left out\n");
    std::vector<StoredHeader> h = read_headers(e2e::read_file(dir.file("OUT.ZUV")), 0);
    ASSERT_EQ(h.size(), 4u);
    EXPECT_EQ(h[1].name, "D");
    EXPECT_EQ(h[2].name, "D\\A.TXT");
    EXPECT_EQ(h[3].name, "D\\LINK.TXT");
    struct {
        const char *input, *errors;
    } named[] = {
        {"D/PIPE", "zuv: D/PIPE is neither a file nor a directory\n"},
        {"D/GONE", "zuv: cannot read D/GONE: No such file or directory\n"},
    };
    // result is reused, so each round must check its own status, message and missing output before
    // the next run replaces it.
    for (const auto &c : named) {
        result = e2e::run_zuv({"--archive-only", "NAMED.ZUV", c.input}, dir.path());
        EXPECT_EQ(result.exit_code, 1) << c.input;
        EXPECT_EQ(result.errors, c.errors);
        EXPECT_FALSE(e2e::file_exists(dir.file("NAMED.ZUV"))) << c.input;
    }
}

// "--" ends the options: what follows is OUTPUT and the inputs, even
// where it starts with '-'.
TEST(ZuvCli, TwoDashesEndTheOptions) {
    e2e::TempDir dir;
    e2e::write_file(dir.file("-DASH.TXT"), std::string("dash\n"));
    // Without the "--", a name such as -OUT.ZUV would be taken for an unknown option and refused
    // with status 2. --archive-only still counts because it stands before it.
    e2e::RunResult result = e2e::run_zuv({"--archive-only", "--", "-OUT.ZUV", "-DASH.TXT"}, dir.path());
    ASSERT_EQ(result.exit_code, 0) << result.errors;
    std::vector<StoredHeader> h = read_headers(e2e::read_file(dir.file("-OUT.ZUV")), 0);
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[1].name, "-DASH.TXT");
}

// --files-from - takes the paths from standard input, one a line (CR LF
// or LF), after those given; a path met twice is packed once, with a
// warning.
TEST(ZuvCli, PathsFromStandardInputAndTwicePackedOnce) {
    e2e::TempDir dir;
    mkdir(dir.file("SUB").c_str(), 0755);
    e2e::write_file(dir.file("A.TXT"), std::string("a"));
    e2e::write_file(dir.file("SUB/B.TXT"), std::string("b"));
    e2e::RunOptions options;
    // Covers both line ends and a blank line, which is skipped. A.TXT repeats the argument word
    // for word, while ./SUB/B.TXT repeats a file already reached through SUB under another
    // spelling. Both must be recognised as duplicates, and the warnings quote the path as it was
    // given.
    options.input = "SUB\r\n\nA.TXT\n./SUB/B.TXT\n";
    e2e::RunResult result = e2e::run_zuv({"--archive-only", "--files-from", "-", "OUT.ZUV", "A.TXT"}, dir.path(), options);
    ASSERT_EQ(result.exit_code, 0) << result.errors;
    EXPECT_EQ(result.errors, "zuv: warning: A.TXT is given more than once; it is packed once\n"
                             "zuv: warning: ./SUB/B.TXT is given more than once; it is packed once\n");
    std::vector<StoredHeader> h = read_headers(e2e::read_file(dir.file("OUT.ZUV")), 0);
    ASSERT_EQ(h.size(), 4u);
    // A.TXT leads because arguments come before the paths from standard input; the repeated paths
    // add no entries of their own.
    EXPECT_EQ(h[1].name, "A.TXT");
    EXPECT_EQ(h[2].name, "SUB");
    EXPECT_EQ(h[3].name, "SUB\\B.TXT");
}

// --include and --exclude choose by the stored path as given, '/' between
// its components, letters in any case: an exclude leaves out what it
// selects with all a directory holds, includes keep what they select with
// the directories it lies in; an include that selects nothing stops the
// run with status 1 and no output.
TEST(ZuvCli, IncludeAndExcludeChooseByTheStoredPath) {
    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> names;  // stored, in order; empty: refused
        const char *errors;
    };
    const Case cases[] = {
        {{}, {"TREE", "TREE\\A.TXT", "TREE\\B.O", "TREE\\SUB", "TREE\\SUB\\C.TXT", "TREE\\SUB\\D.O"}, ""},
        {{"--exclude", "**/*.o"}, {"TREE", "TREE\\A.TXT", "TREE\\SUB", "TREE\\SUB\\C.TXT"}, ""},
        {{"--exclude", "tree/sub"}, {"TREE", "TREE\\A.TXT", "TREE\\B.O"}, ""},
        {{"--exclude", "TREE/*.O", "--exclude", "TREE\\SUB\\C.*"},
         {"TREE", "TREE\\A.TXT", "TREE\\SUB", "TREE\\SUB\\D.O"}, ""},
        {{"--exclude", "*.O"}, {"TREE", "TREE\\A.TXT", "TREE\\B.O", "TREE\\SUB", "TREE\\SUB\\C.TXT", "TREE\\SUB\\D.O"}, ""},
        {{"--include", "**/C.TXT"}, {"TREE", "TREE\\SUB", "TREE\\SUB\\C.TXT"}, ""},
        {{"--include", "TREE/SUB"}, {"TREE", "TREE\\SUB", "TREE\\SUB\\C.TXT", "TREE\\SUB\\D.O"}, ""},
        {{"--include", "**/*.txt", "--exclude", "tree/a.txt"}, {"TREE", "TREE\\SUB", "TREE\\SUB\\C.TXT"}, ""},
        {{"--include", "**/*.O", "--include", "*.TXT"}, {}, "zuv: --include *.TXT matches nothing to pack\n"},
        {{"--exclude", "TREE"}, {}, "zuv: no FILE or DIR to pack is left by --exclude\n"},
    };
    for (const Case &c : cases) {
        e2e::TempDir dir;
        mkdir(dir.file("tree").c_str(), 0755);
        mkdir(dir.file("tree/sub").c_str(), 0755);
        for (const char *name : {"tree/a.txt", "tree/b.o", "tree/sub/c.txt", "tree/sub/d.o"})
            e2e::write_file(dir.file(name), std::string(name));
        std::vector<std::string> arguments = c.options;
        for (const char *argument : {"--archive-only", "OUT.ZUV", "tree"}) arguments.push_back(argument);
        e2e::RunResult result = e2e::run_zuv(arguments, dir.path());
        // Turns the option list into text, so that a failure shows which case it belongs to.
        std::string label = ::testing::PrintToString(c.options);
        EXPECT_EQ(result.errors, c.errors) << label;
        EXPECT_EQ(result.output, "") << label;
        // A refused run has no OUT.ZUV to read, so the round ends after checking the status and
        // that only the tree is there.
        if (c.names.empty()) {
            EXPECT_EQ(result.exit_code, 1) << label;
            EXPECT_EQ(e2e::list_directory(dir.path()), std::vector<std::string>{"tree"}) << label;
            continue;
        }
        ASSERT_EQ(result.exit_code, 0) << label;
        std::vector<std::string> names;
        std::vector<StoredHeader> h = read_headers(e2e::read_file(dir.file("OUT.ZUV")), 0);
        // Starts at 1 to leave out the main header, whose name is the archive's own.
        for (size_t i = 1; i < h.size(); i++) names.push_back(h[i].name);
        EXPECT_EQ(names, c.names) << label;
    }
}

// Names and comments are stored in code page 852 by default, or in the
// one --codepage names; a character the page lacks in a comment stops the
// run, naming the comment and the character. A comment file's CR LF is LF.
TEST(ZuvCli, NamesAndCommentsInTheCodePage) {
    e2e::TempDir dir;
    // The bytes are UTF-8 written as escapes. A hex escape takes in every hex digit that follows
    // it, so when changing such a string, split the literal before a letter from a to f or a
    // digit.
    e2e::write_file(dir.file("p\xc5\x99\xc3\xadli\xc5\xa1.txt"), std::string("x"));  // příliš.txt
    e2e::write_file(dir.file("COMMENT.TXT"), std::string("\xc5\xbdlu\xc5\xa5ou\xc4\x8dk\xc3\xbd\r\nk\xc5\xaf\xc5\x88\r\n"));
    // The member comment's name has its accented letters in upper case and "p" and "li" in lower
    // case, so it finds its member only if case is ignored beyond ASCII as well.
    e2e::RunResult result = e2e::run_zuv({"--archive-only", "--comment-file", "COMMENT.TXT", "--member-comment",
                                          "p\xc5\x98\xc3\x8dli\xc5\xa0.TXT=\xc3\xa9", "A.ZUV",
                                          "p\xc5\x99\xc3\xadli\xc5\xa1.txt"},
                                         dir.path());
    ASSERT_EQ(result.exit_code, 0) << result.errors;
    std::vector<StoredHeader> h = read_headers(e2e::read_file(dir.file("A.ZUV")), 0);
    ASSERT_EQ(h.size(), 2u);
    // The file already ends in a line end, so no further newline is added, unlike a --comment text
    // that has none.
    EXPECT_EQ(h[0].comment, "\xa6lu\x9cou\x9fk\xec\nk\x85\xe5\n");  // Žluťoučký\nkůň\n
    // Upper-casing is done on the characters, before they become code page bytes: ř turns into Ř,
    // stored as FC.
    EXPECT_EQ(h[1].name, "P\xfc\xd6LI\xe6.TXT");                     // PŘÍLIŠ.TXT
    EXPECT_EQ(h[1].comment, "\x82\n");                                // é
    result = e2e::run_zuv({"--archive-only", "--codepage", "437", "--keep-case", "B.ZUV",
                           "p\xc5\x99\xc3\xadli\xc5\xa1.txt"}, dir.path());
    // Both ř and š are missing from page 437, yet only the first is named and the total is 1:
    // names are counted, not characters.
    EXPECT_EQ(result.errors, "zuv: p\xc5\x99\xc3\xadli\xc5\xa1.txt: 'p\xc5\x99\xc3\xadli\xc5\xa1.txt' cannot be "
                             "stored: '\xc5\x99' (U+0159) is not in code page 437\n"
                             "zuv: 1 name or comment cannot be stored; nothing written (--dos-names gives names "
                             "short ones DOS can hold)\n");
    EXPECT_EQ(result.exit_code, 1);
    result = e2e::run_zuv({"--archive-only", "--codepage", "437", "--dos-names", "--comment", "\xe2\x82\xac 5",
                           "B.ZUV", "COMMENT.TXT"}, dir.path());
    // COMMENT.TXT itself fits the page, so the count of 1 is the comment's alone. The closing hint
    // about --dos-names does not appear this time.
    EXPECT_EQ(result.errors, "zuv: the archive comment cannot be stored: '\xe2\x82\xac' (U+20AC) is not in code page "
                             "437\nzuv: 1 name or comment cannot be stored; nothing written\n");
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_FALSE(e2e::file_exists(dir.file("B.ZUV")));
}

// With SOURCE_DATE_EPOCH the same tree packed from two places, made in
// opposite orders at other times of day, into outputs in other
// directories, gives the same bytes: the archive's date is the epoch and
// newer stamps are clamped to it.
TEST(ZuvCli, SourceDateEpochMakesTheBytesReproducible) {
    e2e::TempDir first, second;
    const std::vector<std::string> files = {"A.TXT", "B.TXT", "C.TXT", "D.TXT"};
    // Pointers are used so that dir can be compared with &second, which picks the reversed order
    // and the other time.
    for (const e2e::TempDir *dir : {&first, &second}) {
        mkdir(dir->file("place").c_str(), 0755);
        mkdir(dir->file("place/TREE").c_str(), 0755);
        mkdir(dir->file("out").c_str(), 0755);
        bool reverse = dir == &second;
        for (size_t i = 0; i < files.size(); i++) {
            const std::string &name = files[reverse ? files.size() - 1 - i : i];
            e2e::write_file(dir->file("place/TREE/" + name), "file " + name + "\n");
            // The two trees get different times, so the bytes can agree only if both are brought
            // down to the epoch.
            set_mtime(dir->file("place/TREE/" + name), reverse ? 2000000000 : 1900000000);  // both after the epoch
        }
    }
    // A time before the epoch is stored unchanged, so it has to be the same in both trees for the
    // outputs to match.
    set_mtime(first.file("place/TREE/A.TXT"), 837624144);  // before it: kept
    set_mtime(second.file("place/TREE/A.TXT"), 837624144);
    e2e::RunOptions options;
    options.env = {"SOURCE_DATE_EPOCH=1000000000"};  // 2001-09-09 01:46:40 UTC
    // One output path is relative and the other absolute, and the two runs start in different
    // directories, so a path that found its way into the bytes would make them differ. The
    // password is the same because it affects the stored data.
    e2e::RunResult one = e2e::run_zuv({"--password", "pw", "../out/SFX.EXE", "TREE"}, first.file("place"), options);
    e2e::RunResult two = e2e::run_zuv({"--password", "pw", second.file("out/SFX.EXE"), "TREE"}, second.file("place"),
                                      options);
    ASSERT_EQ(one.exit_code + two.exit_code, 0) << one.errors << two.errors;
    zuv::Bytes bytes = e2e::read_file(first.file("out/SFX.EXE"));
    EXPECT_EQ(bytes, e2e::read_file(second.file("out/SFX.EXE")));
    // Equal bytes alone would not show that the stamps are right, so one copy is read back. No
    // --gap was given, so the archive starts directly after the default stub.
    std::vector<StoredHeader> h = read_headers(bytes, zuv::default_stub().size());
    ASSERT_EQ(h.size(), 6u);
    uint32_t epoch = zuv::dos_stamp(2001, 9, 9, 1, 46, 40);
    EXPECT_EQ(h[0].date_time, epoch);
    EXPECT_EQ(h[2].name, "TREE\\A.TXT");
    EXPECT_EQ(h[2].date_time, zuv::dos_stamp(1996, 7, 17, 17, 22, 24));
    // Index 1 is TREE itself, whose time is that of its creation during the test and is clamped
    // too; 3 to 5 are B, C and D. Index 2, A.TXT, was checked above.
    for (size_t i : {1, 3, 4, 5}) EXPECT_EQ(h[i].date_time, epoch) << h[i].name;
}

// --verbose: a line per member (the name given where it was renamed),
// then the totals; quiet otherwise.
TEST(ZuvCli, VerboseNamesEveryMemberAndTheTotals) {
    e2e::TempDir dir;
    mkdir(dir.file("docs").c_str(), 0755);
    // A thousand equal bytes compress well, so this member uses method 1; the single byte of B.BIN
    // gains nothing and is stored with method 0.
    e2e::write_file(dir.file("docs/LONGFILENAME.TXT"), std::string(1000, 'a'));
    e2e::write_file(dir.file("docs/B.BIN"), std::string("b"));
    e2e::RunResult result = e2e::run_zuv({"--verbose", "--dos-names", "--name-map", "MAP", "OUT.EXE", "docs"}, dir.path());
    ASSERT_EQ(result.exit_code, 0) << result.errors;
    EXPECT_EQ(result.errors, "");
    std::vector<StoredHeader> h = read_headers(e2e::read_file(dir.file("OUT.EXE")), zuv::default_stub().size());
    ASSERT_EQ(h.size(), 4u);
    // The compressed size is read from the archive and built into the expected text, so the test
    // does not depend on how well the compressor does. Index 3 is the long name, since B.BIN sorts
    // before it.
    uint32_t packed = h[3].compressed_size;
    ASSERT_EQ(h[3].method, 1);
    char ratio[16];
    // Dividing by 10.0 is packed * 100 / 1000, the percentage of the 1000 original bytes: 25
    // packed bytes would print as 2.5%.
    snprintf(ratio, sizeof ratio, "%.1f%%", packed / 10.0);
    char totals[64];
    // B.BIN adds one byte to both sums: 1000 + 1 = 1001 before and packed + 1 after, and 10.01 is
    // 1001 / 100. With 25 packed bytes this gives 26 and 2.6%.
    snprintf(totals, sizeof totals, "3 members, 1001 -> %u bytes (%.1f%%), ", packed + 1, (packed + 1) / 10.01);
    std::string lines = "DOCS: directory\n"
                        "DOCS\\B.BIN: 1 -> 1 bytes (100.0%), method 0\n"
                        "DOCS\\LONGFI~1.TXT <- docs/LONGFILENAME.TXT: 1000 -> " +
                        std::to_string(packed) + " bytes (" + ratio + "), method 1\n" + totals;
    // Only the beginning is compared, up to the comma behind the totals, and then the closing "
    // s". The text between them is left open.
    EXPECT_EQ(result.output.substr(0, lines.size()), lines);
    EXPECT_EQ(result.output.substr(result.output.size() - 3), " s\n");
    // The same command without --verbose, over the output that now exists: it is replaced without
    // a question or a message.
    e2e::RunResult quiet = e2e::run_zuv({"--dos-names", "--name-map", "MAP", "OUT.EXE", "docs"}, dir.path());
    EXPECT_EQ(quiet.output + quiet.errors, "");
}

}  // namespace
