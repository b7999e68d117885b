// What one member can do to the run around it: bytes hidden in its data,
// counts beyond 16 bits, names that would steer the terminal, a directory
// that cannot be made, and the display program written by the run itself.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "extract_fixture.h"

namespace {

using namespace extract_test;

// The frame and the data of a member, as they would follow another one.
Bytes frame_and_data(const zuv::Member &m) {
    Bytes data = zuv::pack_member_data(m);
    Bytes out = zuv::encode_header_frame(zuv::member_fields(m, data));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// A header for HIDDEN.BAT behind README.TXT's codes and inside the data of
// the directory DOC, within their compressed sizes: every command passes
// over it, and all see README.TXT, DOC and SETUP.INF alone.
TEST(MemberData, BytesBehindTheCodesBelongToTheMember) {
    Sfx sfx;
    zuv::Member readme = text_member("README.TXT", "Precti si me.\nPrecti si me.\n", 1);
    Bytes hidden = frame_and_data(text_member("HIDDEN.BAT", "echo pozde\n"));
    Bytes readme_data = zuv::pack_member_data(readme);
    // Behind the two bytes the decoder reads ahead of its last code, where
    // it would stop reading.
    readme_data.insert(readme_data.end(), 2, 0);
    readme_data.insert(readme_data.end(), hidden.begin(), hidden.end());
    readme.packed = readme_data;
    zuv::Member doc = directory_member("DOC");
    doc.packed = hidden;
    sfx.write({readme, doc, text_member("SETUP.INF", "[setup]\n")});

    e2e::RunResult listing = sfx.run({"-l"});
    EXPECT_EQ(listing.output.find("HIDDEN"), std::string::npos) << listing.output;
    EXPECT_NE(listing.output.find("\n     3 files "), std::string::npos) << listing.output;
    EXPECT_EQ(listing.exit_code, 0);
    e2e::RunResult test = sfx.run({"-t", "-i"});
    EXPECT_EQ(test.output, sfx.intro() + "Kontroluji README.TXT\nOK   \nKontroluji DOC\nOK   \n"
                                         "Kontroluji SETUP.INF\nOK   \n" + files_line(3));
    e2e::RunResult extraction = sfx.run({"-x", "-y", "-i"});
    EXPECT_EQ(extraction.output, sfx.intro() + "Rozbaluji README.TXT, OK   \nRozbaluji DOC, OK   \n"
                                               "Rozbaluji SETUP.INF, OK   \n" + files_line(3));
    EXPECT_EQ(extraction.exit_code, 0);
    EXPECT_EQ(e2e::list_directory(sfx.dir.path()),
              (std::vector<std::string>{"DOC", "README.TXT", "SETUP.EXE", "SETUP.INF"}));
}

// A compressed size of 2^31 or more is passed over as the unsigned count
// it is: the data of the next header lies beyond the end of the file, a
// read error, and no header inside the data is taken for a member.
TEST(MemberData, ACompressedSizeOfTwoToTheThirtyFirstIsSkippedForward) {
    Sfx sfx;
    zuv::Member big = text_member("BIG.BIN", "");
    big.packed = frame_and_data(text_member("HIDDEN.TXT", "skryty\n"));
    big.compressed_size = 0x80000010u;
    sfx.write({big});
    for (const std::vector<std::string> &arguments : {std::vector<std::string>{"-l"}, {"-t", "X.*"}}) {
        e2e::RunResult result = sfx.run(arguments);
        EXPECT_EQ(result.output.find("HIDDEN"), std::string::npos) << result.output;
        EXPECT_NE(result.output.find("\nNedokazu precist data z archivu!  Neni archiv poskozen?\n"), std::string::npos)
            << result.output;
        EXPECT_EQ(result.exit_code, 1);
    }
}

// 32768 members with CRC errors: the count goes on past 16 bits in the
// totals and in the error line, and the run fails.
TEST(Counters, ThirtyTwoThousandSevenHundredSixtyEightErrorsFailTheRun) {
    Sfx sfx;
    zuv::Member bad = member("E.BIN", {});
    bad.file_crc = 1;
    sfx.write(std::vector<zuv::Member>(32768, bad));
    e2e::RunResult test = sfx.run({"-t", "-i"});
    std::string rows;
    for (int i = 0; i < 32768; i++) rows += "Kontroluji E.BIN\nChyba v kontrolnim souctu (CRC)!\n";
    EXPECT_TRUE(test.output == sfx.intro() + rows + files_line(32768) + errors_line(32768))
        << test.output.substr(test.output.size() - 80);
    EXPECT_EQ(test.exit_code, 1);
    e2e::RunResult listing = sfx.run({"-l"});
    std::string totals = "------------ ---------- ---------- -----\n 32768 files          0          0 0.000\n";
    ASSERT_GE(listing.output.size(), totals.size());
    EXPECT_EQ(listing.output.substr(listing.output.size() - totals.size()), totals);
    EXPECT_EQ(listing.exit_code, 0);
}

// ESC sequences (colour, window title) and a line feed in a member's name
// reach the terminal as '?' in every listing and message, as in comments;
// -a shows them raw, as it shows comments. DOS holds no such name, so
// extracting it is refused before any question, like a file that cannot be
// opened, and that message shows it too.
TEST(MemberNames, ControlCharactersAreShownAsQuestionMarks) {
    const std::string raw = "A\x1b]0;T\x07\x1b[31mB\nC.TXT";
    const std::string shown = "A?]0;T??[31mB?C.TXT";
    const std::string dir_raw = "D\x1b[2J";
    const std::string dir_shown = "D?[2J";
    struct Case {
        const char *what;
        std::vector<std::string> arguments;
        std::string input;
        bool existing;  // a file of the name is on disk already
        bool garbled;
        std::string output;  // behind the intro
    };
    const std::string listing_row = "         3          3 1.000 23-01-02 03:04:06 352441C2 A--W B 0 \n";
    const std::vector<Case> cases = {
        {"-l", {"-l"}, "", false, false,
         "Soubor         Original    Sbaleny Pomer DatumCas modifik. CRC-32   Atr. TPMG\n"
         "------------ ---------- ---------- ----- ----------------- -------- ---- ----\n" + shown + "\n             " +
             listing_row + "------------ ---------- ---------- -----\n     1 files          3          3 1.000\n"},
        {"-l -a", {"-l", "-a"}, "", false, false,
         "Soubor         Original    Sbaleny Pomer DatumCas modifik. CRC-32   Atr. TPMG\n"
         "------------ ---------- ---------- ----- ----------------- -------- ---- ----\n" + raw + "\n             " +
             listing_row + "------------ ---------- ---------- -----\n     1 files          3          3 1.000\n"},
        {"-v", {"-v"}, "", false, false,
         "Kompletni jmeno souboru/Komentar\nRev Host OS    Original    Sbaleny Pomer DatumCas modifik. CRC-32   Atr. TPMG\n"
         "------------ ---------- ---------- ----- ----------------- -------- ---- ----\n" + shown + "\n11  MS-DOS   " +
             listing_row + "------------ ---------- ---------- -----\n     1 files          3          3 1.000\n"},
        {"-t", {"-t", "-i"}, "", false, false, "Kontroluji " + shown + "\nOK   \n" + files_line(1)},
        {"-x", {"-y", "-i"}, "", false, false,
         "Nemohu otevrit " + shown + "\nPreskakuji " + shown + "\n" + files_line(0) + errors_line(1)},
        {"-x -a", {"-y", "-i", "-a"}, "", false, false,
         "Nemohu otevrit " + raw + "\nPreskakuji " + raw + "\n" + files_line(0) + errors_line(1)},
        {"into a directory", {"-y", "-i", "OUT\\"}, "", false, false,
         "Nemohu otevrit OUT\\" + shown + "\nPreskakuji " + shown + "\n" + files_line(0) + errors_line(1)},
        {"garbled", {"-y"}, "", false, true, "Soubor je zasifrovan. Preskakuji " + shown + "\n" + files_line(0)},
        {"-n", {"-y", "-n"}, "", true, false,
         "Nemohu otevrit " + shown + "\nPreskakuji " + shown + "\n" + files_line(0) + errors_line(1)},
        {"-f", {"-y", "-f"}, "", false, false,
         "Nemohu otevrit " + shown + "\nPreskakuji " + shown + "\n" + files_line(0) + errors_line(1)},
        {"the overwrite question", {"-i"}, "a\nn\n", true, false,
         "Pokracovat s rozbalovanim? Nemohu otevrit " + shown + "\nPreskakuji " + shown + "\n" + files_line(0) +
             errors_line(1)},
    };
    for (const Case &c : cases) {
        Sfx sfx;
        zuv::Member m = text_member(raw, "abc");
        if (c.garbled) m.password = "heslo";
        sfx.write({m});
        if (c.existing) {
            e2e::write_file(sfx.file(raw), "old");
            set_mtime(sfx.file(raw), zuv::dos_stamp(2000, 1, 1, 0, 0, 0));
        }
        e2e::RunResult result = sfx.run(c.arguments, c.input);
        EXPECT_EQ(result.output, sfx.intro() + c.output) << c.what;
    }

    // The paths of the directory messages carry the name too.
    Sfx sfx;
    sfx.write({text_member(dir_raw + "\\" + raw, "abc"), text_member(dir_raw + "\\X\\A.TXT", "abc")});
    e2e::write_file(sfx.file(dir_raw), "a file in the way");
    e2e::RunResult result = sfx.run({"-i"}, "a\nn\n");
    EXPECT_EQ(result.output, sfx.intro() + "Pokracovat s rozbalovanim? Nemohu otevrit " + dir_shown + "\\" + shown +
                                 "\nPreskakuji " + dir_shown + "\\" + shown + "\nNemohu otevrit " + dir_shown +
                                 "\\X\\A.TXT\nPreskakuji " + dir_shown + "\\X\\A.TXT\n" + files_line(0) + errors_line(2));
    remove(sfx.file(dir_raw).c_str());
    sfx.write({text_member(dir_raw + "\\" + raw, "abc")});
    result = sfx.run({"-i"}, "a\nn\n");
    EXPECT_EQ(result.output, sfx.intro() + "Pokracovat s rozbalovanim? Nemohu otevrit " + dir_shown + "\\" + shown +
                                 "\nPreskakuji " + dir_shown + "\\" + shown + "\n" + files_line(0) + errors_line(1));
}

// A directory member whose directory cannot be made (a name too long for
// the file system, a file in the way, a declined question) is refused like
// a file that cannot be opened: one error, and the run fails.
TEST(DirectoryMembers, ADirectoryThatCannotBeMadeIsAnError) {
    const std::string long_name(300, 'L');
    struct Case {
        const char *what;
        std::string name;
        std::string in_the_way;  // a file put there first
        std::vector<std::string> arguments;
        std::string input;
        std::string messages;
        bool asks_for_d1 = false;
    };
    const std::vector<Case> cases = {
        {"name too long", long_name, "", {"-y"}, "",
         "Nemohu vytvorit adresar " + long_name + "\nNemohu otevrit " + long_name + "\nPreskakuji " + long_name + "\n"},
        {"a file in the path", "SUB\\D6", "SUB", {"-y"}, "",
         "Nemohu vytvorit adresar SUB\\D6\nNemohu otevrit SUB\\D6\nPreskakuji SUB\\D6\n"},
        {"a file of its name", "D6", "D6", {"-y"}, "", "Nemohu otevrit D6\nPreskakuji D6\n"},
        {"the question declined", "SUB\\D6", "", {"-w"}, "a\nn\n",
         "SUB\\D6, mam vytvorit adresar? Nemohu otevrit SUB\\D6\nPreskakuji SUB\\D6\n", true},
    };
    for (const Case &c : cases) {
        Sfx sfx;
        sfx.write({directory_member("D1"), directory_member(c.name), text_member("A.TXT", "abc")});
        if (!c.in_the_way.empty()) e2e::write_file(sfx.file(c.in_the_way), "x");
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back("-i");
        e2e::RunResult result = sfx.run(arguments, c.input);
        std::string d1 = std::string(c.asks_for_d1 ? "D1, mam vytvorit adresar? " : "") + "Rozbaluji D1, OK   \n";
        EXPECT_EQ(result.output, sfx.intro() + d1 + c.messages + "Rozbaluji A.TXT, OK   \n" +
                                     files_line(2) + errors_line(1))
            << c.what;
        EXPECT_EQ(result.exit_code, 1) << c.what;
    }
}

// The same with no inodes left: a tmpfs of a few inodes, mounted in a
// mount namespace of the run's own.
TEST(DirectoryMembers, NoInodesLeftIsAnError) {
    Sfx sfx;
    std::vector<zuv::Member> members;
    for (int i = 1; i <= 6; i++) members.push_back(directory_member("D" + std::to_string(i)));
    sfx.write(members);
    mkdir(sfx.file("OUT").c_str(), 0755);
    e2e::RunResult probe = e2e::run("/usr/bin/unshare", {"-m", "true"}, sfx.dir.path());
    if (probe.exit_code != 0) GTEST_SKIP() << "no mount namespace here";
    // The tmpfs takes two of its seven inodes itself.
    e2e::RunResult result =
        e2e::run("/usr/bin/unshare", {"-m", "sh", "-c", "mount -t tmpfs -o nr_inodes=7 tmpfs OUT && exec \"$@\"", "sh",
                                      ZEDEVU_BINARY, "SETUP.EXE", "-y", "-i", "OUT\\"},
                 sfx.dir.path());
    std::string rows;
    for (int i = 1; i <= 5; i++) rows += "Rozbaluji D" + std::to_string(i) + "           do OUT\\D" + std::to_string(i) + ", OK   \n";
    EXPECT_EQ(result.output, sfx.intro() + rows + "Nemohu vytvorit adresar OUT\\D6\nNemohu otevrit OUT\\D6\nPreskakuji D6\n" +
                                 files_line(5) + errors_line(1));
    EXPECT_EQ(result.exit_code, 1);
}

// Logs the member name and mode of every notice; a display program from
// the archive leaves a mark when it runs.
const char LOG_SCRIPT[] = "#!/bin/sh\necho \"$2 $6\" >> NOTICES.LOG\n";
const char ARCHIVE_SCRIPT[] = "#!/bin/sh\necho \"$2 $6\" >> NOTICES.LOG\ntouch RAN.LOG\n";

// While the display program of the current directory is written, in any
// spelling of its name, no notice is sent; natively, once this run has
// written it, no notice is sent to it at all, so the archive's own
// program never runs. A program of that name in another directory is
// another file.
TEST(DisplayProgram, TheProgramBeingWrittenIsNeverRun) {
    struct Case {
        std::string stored;
        std::vector<std::string> arguments;
        std::string notices;
    };
    const std::string before = "+ +\nA.TXT E\nA.TXT E\nA.TXT E\n";
    const std::vector<Case> cases = {
        {"zuv$disp.exe", {"-y", "-d"}, before},
        {".\\ZUV$DISP.EXE", {"-y", "-d"}, before},
        {"SUB\\Zuv$Disp.Exe", {"-e", "-y", "-d"}, before},
        {"..\\ZUV$DISP.EXE", {"-y", "-d"}, before},
        {"SUB\\ZUV$DISP.EXE", {"-x", "-y", "-d"},
         before + "SUB\\ZUV$DISP.EXE E\nSUB\\ZUV$DISP.EXE E\nSUB\\ZUV$DISP.EXE E\nB.TXT E\nB.TXT E\nB.TXT E\nB.TXT -\n"},
    };
    for (const Case &c : cases) {
        Sfx sfx;
        sfx.write({text_member("A.TXT", "abc"), text_member(c.stored, ARCHIVE_SCRIPT), text_member("B.TXT", "def")});
        e2e::write_file(sfx.file("ZUV$DISP.EXE"), LOG_SCRIPT);
        chmod(sfx.file("ZUV$DISP.EXE").c_str(), 0755);
        e2e::RunResult result = sfx.run(c.arguments);
        EXPECT_EQ(result.exit_code, 0) << c.stored << result.output;
        EXPECT_EQ(sfx.content("NOTICES.LOG"), c.notices) << c.stored;
        EXPECT_FALSE(e2e::file_exists(sfx.file("RAN.LOG"))) << c.stored;
        // Where the archive's copy replaced the program, it did not take
        // over the execute bits of the file it replaced.
        if (c.notices == before) {
            struct stat info;
            ASSERT_EQ(stat(sfx.file("ZUV$DISP.EXE").c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0111, 0u) << c.stored;
            EXPECT_EQ(sfx.content("ZUV$DISP.EXE"), ARCHIVE_SCRIPT) << c.stored;
        }
    }
}

// The packer takes a comment file's CR LF line ends as line feeds: the
// default-switch line then works, and the comment shows no carriage return.
TEST(PackerComment, CarriageReturnLineFeedsOfACommentFileAreLineFeeds) {
    e2e::TempDir dir;
    e2e::write_file(dir.file("COMMENT.TXT"), "))-y -i\r\nPrvni radek\r\nDruhy radek\r\n");
    e2e::write_file(dir.file("A.TXT"), "abc");
    ASSERT_EQ(e2e::run_zuv({"--comment-file", "COMMENT.TXT", "SETUP.EXE", "A.TXT"}, dir.path()).exit_code, 0);
    mkdir(dir.file("OUT").c_str(), 0755);
    e2e::RunResult result = e2e::run_zedevu("../SETUP.EXE", {}, dir.file("OUT"));
    EXPECT_NE(result.output.find("Prvni radek\nDruhy radek\nRozbaluji A.TXT, OK   \n"), std::string::npos)
        << result.output;
    EXPECT_EQ(result.output.find('\r'), std::string::npos);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_TRUE(e2e::file_exists(dir.file("OUT/A.TXT")));
}

}  // namespace
