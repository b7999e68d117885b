// Extraction with e and x: target paths, target directories, paths that
// try to leave the target directory, directory members, stamps and
// attributes, text members, -k, testing and garbled members.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "extract_fixture.h"

namespace {

using namespace extract_test;

const std::string STORED_3 = progress({0, 100, 100});  // a stored member of one block

// e writes the base name and says where to; x writes the stored path.
TEST(ExtractPaths, CommandEWritesBaseNamesAndXStoredPaths) {
    struct Case {
        const char *command;
        const char *line;
        const char *written;
    } cases[] = {
        {"-e", "Rozbaluji DOC\\A.TXT    do A.TXT, ", "A.TXT"},
        {"-x", "Rozbaluji DOC\\A.TXT, ", "DOC/A.TXT"},
    };
    for (const Case &c : cases) {
        Sfx sfx;
        sfx.write({text_member("DOC\\A.TXT", "abc")});
        e2e::RunResult result = sfx.run({c.command, "-y"});
        EXPECT_EQ(result.output, sfx.intro() + c.line + STORED_3 + "OK   \n" + files_line(1)) << c.command;
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(sfx.content(c.written), "abc") << c.command;
    }
}

// A target directory with a drive goes in front of every path; the drive
// maps to a host directory through ZEDEVU_DRIVE_C.
TEST(ExtractPaths, ATargetDirectoryWithADriveGoesInFront) {
    Sfx sfx;
    sfx.write({text_member("A.TXT", "abc"), text_member("SUB\\B.TXT", "bcd", 1)});
    e2e::RunOptions options;
    options.env = {"ZEDEVU_DRIVE_C=" + sfx.dir.path()};
    e2e::RunResult result = sfx.run({"-x", "-y", "c:\\out\\"}, options);
    EXPECT_EQ(result.output, sfx.intro() + "Rozbaluji A.TXT        do C:\\OUT\\A.TXT, " + STORED_3 + "OK   \n" +
                                 "Rozbaluji SUB\\B.TXT    do C:\\OUT\\SUB\\B.TXT, " + progress({0, 100}) + "OK   \n" +
                                 files_line(2));
    EXPECT_EQ(sfx.content("OUT/A.TXT"), "abc");
    EXPECT_EQ(sfx.content("OUT/SUB/B.TXT"), "bcd");
}

// Drive prefixes, leading separators and every ".." component are dropped
// from stored names, so nothing lands outside the target directory.
TEST(ExtractPaths, StoredNamesNeverLeaveTheTargetDirectory) {
    Sfx sfx;
    sfx.write({text_member("..\\SUB\\X.TXT", "1"), text_member("C:\\Y.TXT", "2"), text_member("\\\\Z.TXT", "3"),
               text_member("A\\..\\..\\W.TXT", "4"), text_member("../V.TXT", "5"), text_member("D:..\\..", "6")});
    mkdir(sfx.file("IN").c_str(), 0777);
    e2e::RunResult result = sfx.run({"-x", "-y", "IN\\"});
    std::string one = progress({0, 100, 100}) + "OK   \n";
    EXPECT_EQ(result.output, sfx.intro() + "Rozbaluji ..\\SUB\\X.TXT do IN\\SUB\\X.TXT, " + one +
                                 "Rozbaluji C:\\Y.TXT     do IN\\Y.TXT, " + one + "Rozbaluji \\\\Z.TXT      do IN\\Z.TXT, " +
                                 one + "Rozbaluji A\\..\\..\\W.TXT do IN\\A\\W.TXT, " + one +
                                 "Rozbaluji ../V.TXT     do IN\\V.TXT, " + one +
                                 "Nemohu otevrit IN\\\nPreskakuji D:..\\..\n" +
                                 files_line(5) + errors_line(1));
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(e2e::list_directory(sfx.dir.path()), (std::vector<std::string>{"IN", "SETUP.EXE"}));
    EXPECT_EQ(e2e::list_directory(sfx.file("IN")), (std::vector<std::string>{"A", "SUB", "V.TXT", "Y.TXT", "Z.TXT"}));
    EXPECT_EQ(sfx.content("IN/A/W.TXT"), "4");
}

// A target path beyond 511 characters cannot be created: the member is
// refused like a file that cannot be opened, shown whole, one error.
TEST(ExtractPaths, ATargetPathTooLongIsRefusedLikeAnUnopenableFile) {
    Sfx sfx;
    std::string name(200, 'N');
    sfx.write({text_member(name, "x"), text_member("OK.TXT", "y")});
    std::string target = std::string(200, 'T') + "\\" + std::string(200, 'U') + "\\";
    e2e::RunResult result = sfx.run({"-x", "-y", target});
    EXPECT_EQ(result.output, sfx.intro() + "Nemohu otevrit " + target + name + "\nPreskakuji " + name + "\n" +
                                 "Rozbaluji OK.TXT       do " + target +
                                 "OK.TXT, " + STORED_3 + "OK   \n" + files_line(1) + errors_line(1));
    EXPECT_EQ(result.exit_code, 1);
}

// The module file itself is never written, even when a member names it
// and -y says yes to everything.
TEST(ExtractPaths, TheModuleFileIsNeverAnOutputFile) {
    Sfx sfx;
    sfx.write({text_member("setup.exe", "overwritten"), text_member("B.TXT", "b")});
    Bytes before = e2e::read_file(sfx.file("SETUP.EXE"));
    e2e::RunResult result = sfx.run({"-y"});
    EXPECT_EQ(result.output, sfx.intro() + "Nemohu otevrit setup.exe\nPreskakuji setup.exe\n" + "Rozbaluji B.TXT, " +
                                 STORED_3 + "OK   \n" + files_line(1) + errors_line(1));
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(e2e::read_file(sfx.file("SETUP.EXE")) == before);
}

// Directory members create their directory with all missing parents; one
// that exists already is an existing target.
TEST(ExtractPaths, DirectoryMembersCreateTheirDirectories) {
    Sfx sfx;
    sfx.write({directory_member("DOC\\SUB"), directory_member("DOC")});
    e2e::RunResult result = sfx.run({"-x", "-w"}, "a\nn\n");
    EXPECT_EQ(result.output, sfx.intro() + "DOC\\SUB, mam vytvorit adresar? Rozbaluji DOC\\SUB, OK   \n" +
                                 "DOC          jiz na disku existuje. Prepsat? Preskakuji DOC\n" + files_line(1));
    EXPECT_EQ(result.exit_code, 0);
    struct stat info;
    EXPECT_EQ(stat(sfx.file("DOC/SUB").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
}

// Files get the member's stamp; DOS members also their attributes, set
// after the stamp (a read-only file can still be stamped first); members
// of other hosts keep the default attributes.
TEST(ExtractPaths, StampsAndDosAttributesAreRestored) {
    Sfx sfx;
    zuv::Member read_only = text_member("RO.TXT", "r", 1);
    read_only.access_mode = 0x21;
    zuv::Member foreign = text_member("UNIX.TXT", "u");
    foreign.host_os = 2;
    foreign.access_mode = 0x01;
    sfx.write({read_only, foreign});
    e2e::RunResult result = sfx.run({"-y"});
    EXPECT_EQ(result.exit_code, 0) << result.output;
    for (const char *name : {"RO.TXT", "UNIX.TXT"}) EXPECT_EQ(mtime_of(sfx.file(name)), stamp_seconds(MEMBER_STAMP)) << name;
    struct stat info;
    ASSERT_EQ(stat(sfx.file("RO.TXT").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0222, 0u);
    ASSERT_EQ(stat(sfx.file("UNIX.TXT").c_str(), &info), 0);
    EXPECT_NE(info.st_mode & 0200, 0u);
}

// Text from another host loses bit 7 on the way to disk, binary data does
// not; text gets CR LF line ends; -k names the binary one and adds the
// size line.
TEST(ExtractPaths, TextFromAnotherHostIsMaskedAndKSaysSo) {
    Sfx sfx;
    Bytes high = {'a', 0xE1, '\n', 0xC2};
    zuv::Member text = member("T.TXT", high, 1);
    text.file_type = zuv::TYPE_TEXT;
    text.host_os = 2;
    zuv::Member binary = member("B.BIN", high);
    binary.host_os = 2;
    zuv::Member dos_text = member("D.TXT", high);
    dos_text.file_type = zuv::TYPE_TEXT;
    sfx.write({text, binary, dos_text});
    e2e::RunResult result = sfx.run({"-y", "-k"});
    EXPECT_EQ(result.output, sfx.intro() + "Rozbaluji T.TXT, \nRozbaluji              4 bajtu, " + progress({0, 100}) +
                                 "OK   \n" + "Rozbaluji B.BIN, , binarni soubor z jineho OS!\nRozbaluji              4 bajtu, " +
                                 STORED_3 + "OK   \n" + "Rozbaluji D.TXT, \nRozbaluji              4 bajtu, " + STORED_3 +
                                 "OK   \n" + files_line(3));
    EXPECT_TRUE(e2e::read_file(sfx.file("T.TXT")) == Bytes({'a', 0x61, '\r', '\n', 0x42}));
    EXPECT_TRUE(e2e::read_file(sfx.file("B.BIN")) == high);
    EXPECT_TRUE(e2e::read_file(sfx.file("D.TXT")) == Bytes({'a', 0xE1, '\r', '\n', 0xC2}));
}

// t checks every member and writes nothing; a garbled member without -g is
// passed over in t and e alike and is no error.
TEST(ExtractPaths, TestingWritesNothingAndGarbledMembersNeedAPassword) {
    Sfx sfx;
    zuv::Member secret = member("S.BIN", sample_data(5000), 1);
    secret.password = "Heslo";
    secret.password_modifier = 0x5A;
    sfx.write({text_member("A.TXT", "abc"), secret});
    e2e::RunResult tested = sfx.run({"-t"});
    EXPECT_EQ(tested.output, sfx.intro() + "Kontroluji A.TXT\n" + STORED_3 + "OK   \n" +
                                 "Soubor je zasifrovan. Preskakuji S.BIN\n" + files_line(1));
    EXPECT_EQ(tested.exit_code, 0);
    EXPECT_EQ(e2e::list_directory(sfx.dir.path()), std::vector<std::string>{"SETUP.EXE"});
    sfx.write({secret});
    e2e::RunResult plain = sfx.run({"-y"});
    EXPECT_EQ(plain.output, sfx.intro() + "Soubor je zasifrovan. Preskakuji S.BIN\n" + files_line(0));
    e2e::RunResult decrypted = sfx.run({"-y", "-gHeslo"});
    EXPECT_EQ(decrypted.output, sfx.intro() + "Rozbaluji S.BIN, " + progress({0, 100}) + "OK   \n" + files_line(1));
    EXPECT_TRUE(e2e::read_file(sfx.file("S.BIN")) == sample_data(5000));
}

// A garbled stored member read with the wrong password fails its CRC.
TEST(ExtractPaths, AWrongPasswordGivesACrcError) {
    Sfx sfx;
    zuv::Member secret = text_member("S.TXT", "secret text");
    secret.password = "right";
    sfx.write({secret});
    e2e::RunResult result = sfx.run({"-y", "-gwrong"});
    EXPECT_EQ(result.output, sfx.intro() + "Rozbaluji S.TXT, " + STORED_3 + "Chyba v kontrolnim souctu (CRC)!\n" +
                                 files_line(1) + errors_line(1));
    EXPECT_EQ(result.exit_code, 1);
}

}  // namespace
