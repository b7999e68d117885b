// zuv's reading modes from the command line: what is refused, which members
// names and patterns choose, the JSON Lines read back by a JSON parser,
// many files in one run, standard input as the archive, and the names of a
// --dos-names tree given back through the packer's name map.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "name_tree_fixture.h"
#include "read_fixture.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using zuv::Bytes;

// Gives a test the shared sample archive behind the stub, so that zuv has to look for the archive
// header inside an EXE. Its members come in the order README.TXT, DOC, DOC\DATA.BIN, and the
// expected outputs below rely on that order.
void write_sample(const e2e::TempDir &dir, const std::string &name) {
    e2e::write_file(dir.file(name), read_test::sfx_of(read_test::sample_archive()));
}

// A reading command line that cannot be run: status 2, the reason, nothing
// read or made.
TEST(ZuvReadCli, BadCommandLinesAreRefusedWithStatusTwo) {
    // The message is the bare reason. The comparison in the loop adds the "zuv: " prefix and the
    // line pointing to --help, so an extra or missing line on standard error fails the case.
    struct Case {
        std::vector<std::string> arguments;
        const char *message;
    };
    // Position matters here. The mode must be the first argument, so {"A.EXE", "--list"} is
    // refused although both words are valid. What follows "--" is a member name and not a FILE, so
    // {"--test", "--", "A.TXT"} has no file to read.
    const Case cases[] = {
        {{"-l"}, "no FILE to read given"},
        {{"--test", "--", "A.TXT"}, "no FILE to read given"},
        {{"-l", "A.EXE", "-x"}, "--extract comes first, as the mode, and only once"},
        {{"A.EXE", "--list"}, "--list comes first, as the mode"},
        {{"-t", "A.EXE", "--json"}, "--json goes with --list only"},
        {{"-l", "A.EXE", "--quiet"}, "--quiet goes with --test and --extract only"},
        {{"-t", "A.EXE", "-C", "out"}, "--directory goes with --extract only"},
        {{"-l", "A.EXE", "-p"}, "--to-stdout goes with --extract only"},
        {{"-t", "A.EXE", "--crlf"}, "--crlf goes with --extract only"},
        {{"-l", "A.EXE", "--overwrite"}, "--overwrite, --skip-existing or --keep-newer goes with --extract only"},
        {{"-x", "A.EXE", "--overwrite", "--keep-newer"}, "--overwrite, --skip-existing and --keep-newer exclude each other"},
        {{"-x", "A.EXE", "-p", "-C", "out"}, "--to-stdout and --directory do not go together"},
        {{"-x", "A.EXE", "-p", "--skip-existing"}, "--to-stdout writes no file that could be there already"},
        {{"-x", "A.EXE", "-C", ""}, "--directory needs a directory"},
        {{"-l", "-", "-"}, "- is given more than once"},
        {{"-t", "-", "--password-file", "-"}, "--password-file - and - would both read standard input"},
        {{"-l", "A.EXE", "--method", "1"}, "unknown option --method when reading"},
        {{"-l", "A.EXE", "--bogus"}, "unknown option --bogus"},
        {{"-t", "A.EXE", "--jobs", "0"}, "--jobs needs a number from 1 to 256, not '0'"},
        {{"-x", "A.EXE", "--password="}, "--password needs a non-empty password"},
    };
    for (const Case &c : cases) {
        // A new directory for each case keeps one case's leftovers from hiding in the next. The
        // listing at the end must then hold A.EXE alone, which also catches an "out" directory
        // made before the refusal.
        e2e::TempDir dir;
        write_sample(dir, "A.EXE");
        e2e::RunResult result = e2e::run_zuv(c.arguments, dir.path());
        EXPECT_EQ(result.errors, std::string("zuv: ") + c.message + "\nTry 'zuv --help' for more information.\n")
            << ::testing::PrintToString(c.arguments);
        EXPECT_EQ(result.exit_code, 2) << c.message;
        EXPECT_EQ(result.output, "") << c.message;
        EXPECT_EQ(e2e::list_directory(dir.path()), std::vector<std::string>{"A.EXE"}) << c.message;
    }
    e2e::TempDir dir;
    write_sample(dir, "A.EXE");
    // A map line is the stored name, a tab and the original path. No member of the sample is
    // called DOC\A.TXT, so the refusal must come from checking the line itself and not from
    // applying it to a member.
    e2e::write_file(dir.file("MAP"), std::string("DOC\\A.TXT\t../a.txt\n"));
    // NO-MAP is never written, so it stands for a map that cannot be opened. Both failures are
    // found before extraction and end with status 2, but without the hint about --help that the
    // bad command lines get.
    for (const char *map : {"NO-MAP", "MAP"}) {
        e2e::RunResult result = e2e::run_zuv({"-x", "A.EXE", "--name-map", map}, dir.path());
        EXPECT_EQ(result.errors, std::string(map) == "MAP" ? "zuv: MAP: line 1: the original path has a '..' part\n"
                                                           : "zuv: NO-MAP: No such file or directory\n");
        EXPECT_EQ(result.exit_code, 2);
        EXPECT_EQ(result.output, "");
    }
    EXPECT_EQ(e2e::list_directory(dir.path()), (std::vector<std::string>{"A.EXE", "MAP"}));
}

// Names after "--" and --include choose, --exclude leaves out, as globs on
// the full path in any case, a directory with what it holds; a name or
// include that chooses no member in any of the files is named, with status
// 11, unless a member failed too.
TEST(ZuvReadCli, NamesAndPatternsChooseTheMembers) {
    // Both streams are compared whole, so a member chosen by mistake fails a case just as a
    // missing one does.
    struct Case {
        std::vector<std::string> arguments;  // after -t
        const char *out;
        const char *err;
        int status;
    };
    const Case cases[] = {
        {{"A.EXE", "--", "README.TXT"}, "README.TXT: OK\n", "", 0},
        {{"A.EXE", "--", "readme.txt"}, "README.TXT: OK\n", "", 0},
        {{"A.EXE", "--", "DOC"}, "DOC/: OK\nDOC/DATA.BIN: OK\n", "", 0},
        {{"A.EXE", "--", "doc/"}, "DOC/: OK\nDOC/DATA.BIN: OK\n", "", 0},
        {{"A.EXE", "--", "DOC\\*"}, "DOC/DATA.BIN: OK\n", "", 0},
        {{"A.EXE", "--", "*.TXT"}, "README.TXT: OK\n", "", 0},
        {{"A.EXE", "--", "*.BIN"}, "", "zuv: *.BIN: no member matches\n", 11},
        {{"A.EXE", "--", "**/*.BIN"}, "DOC/DATA.BIN: OK\n", "", 0},
        {{"A.EXE", "--include", "**", "--exclude", "doc"}, "README.TXT: OK\n", "", 0},
        {{"A.EXE", "--exclude", "*.XYZ"}, "README.TXT: OK\nDOC/: OK\nDOC/DATA.BIN: OK\n", "", 0},
        {{"A.EXE", "--include", "*.XYZ", "--", "README.TXT"}, "README.TXT: OK\n", "zuv: --include *.XYZ: no member matches\n", 11},
        {{"A.EXE", "--exclude", "README.TXT", "--", "README.TXT"}, "", "", 0},
        {{"A.EXE", "--", "--exclude"}, "", "zuv: --exclude: no member matches\n", 11},
        {{"A.EXE", "B.EXE", "--", "OTHER.TXT"}, "A.EXE:\n\nB.EXE:\nOTHER.TXT: OK\n", "", 0},
        {{"A.EXE", "BAD.EXE", "--", "README.TXT", "NONE"}, "A.EXE:\nREADME.TXT: OK\n\nBAD.EXE:\n",
         "zuv: BAD.EXE: README.TXT: CRC mismatch: the data are damaged, or the password is wrong\n"
         "zuv: NONE: no member matches\n",
         1},
    };
    // The three archives are built once, because the cases just run -t over them and none depends
    // on what another left behind.
    e2e::TempDir dir;
    write_sample(dir, "A.EXE");
    e2e::write_file(dir.file("B.EXE"), read_test::sfx_of(zuv::build_archive(
                                           read_test::sample_main_header(), {extract_test::text_member("OTHER.TXT", "o\n")})));
    // The call is made for the offsets it stores in layout. Offset member_data[0] is where
    // README.TXT's packed bytes begin, so the flipped byte spoils that member's data and leaves
    // its header readable. The member is still found by name and then fails its CRC.
    zuv::Layout layout;
    read_test::sample_archive(&layout);
    e2e::write_file(dir.file("BAD.EXE"), read_test::sample_with_flipped_byte(layout.member_data[0]));
    for (const Case &c : cases) {
        std::vector<std::string> arguments = {"-t"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        e2e::RunResult result = e2e::run_zuv(arguments, dir.path());
        EXPECT_EQ(result.output, c.out) << ::testing::PrintToString(arguments);
        EXPECT_EQ(result.errors, c.err) << ::testing::PrintToString(arguments);
        EXPECT_EQ(result.exit_code, c.status) << ::testing::PrintToString(arguments);
    }
}

// Splits the text at line feeds and parses each piece alone, so an object spread over two lines
// fails. For "{}\n[]\n" the first end is 2, which gives "{}", and the next search starts at 3.
// Empty text gives an empty vector, and malformed JSON throws, which fails the calling test.
std::vector<json> json_lines(const std::string &text) {
    std::vector<json> objects;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        EXPECT_NE(end, std::string::npos) << "a line without its end";
        // EXPECT_NE records the failure but does not stop the function. Without this break, npos +
        // 1 would wrap to 0 and the loop would start over from the first line without end.
        if (end == std::string::npos) break;
        objects.push_back(json::parse(text.substr(at, end - at)));
        at = end + 1;
    }
    return objects;
}

// As a set the keys compare without regard to their order, and a key too many shows up as well as
// one too few.
std::set<std::string> keys_of(const json &object) {
    std::set<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.insert(it.key());
    return keys;
}

// These keys belong to an archive that could be read. One that could not has just type, path and
// error, so this set is not compared with every object of type archive.
const std::set<std::string> ARCHIVE_KEYS = {"type",      "path",    "name",    "created",   "comment",
                                            "sealed",    "seal_intact", "signature", "members", "stub_size"};
// Every member object must have all of these, whatever the member is: a directory or a member
// without a comment still carries the full set.
const std::set<std::string> MEMBER_KEYS = {"type",     "archive",    "path", "stored_name", "size",
                                           "packed",   "method",     "modified", "attributes", "crc32",
                                           "text",     "directory",  "garbled",  "comment",   "host"};

// --list --json: an object per archive, then one per member of it, every
// one a line that a JSON parser reads, with the documented keys and
// values; texts in UTF-8, escaped where JSON needs it.
TEST(ZuvReadCli, JsonLinesReadBackWithTheirKeys) {
    e2e::TempDir dir;
    write_sample(dir, "A.EXE");
    // One member gathers the unusual values: a stored name with forward slashes, a comment with a
    // quote, a backslash and control characters that JSON must escape, a password, and a host
    // other than MS-DOS. The listing is run without the password, so garbled members must be
    // listable without it.
    zuv::Member odd = extract_test::text_member("DIR/ODD.TXT", "x");
    odd.forward_slashes = true;
    odd.comment = "say \"hi\" \\ \t\x1b\n";
    odd.password = "p";
    odd.host_os = 2;
    // The name is in code page 852 bytes: FC, D6 and E6 are Ř, Í and Š. The listing has to turn
    // them into the two-byte UTF-8 sequences expected for objects[6].
    zuv::Member named = extract_test::text_member("P\xfc\xd6LI\xe6.TXT", "y");
    zuv::MainHeader main = read_test::sample_main_header();
    main.comment = "Koment\xa0\xd8\n";  // áě in code page 852
    // Written without sfx_of, so the archive starts at the first byte of the file and its
    // stub_size is expected to be 0.
    e2e::write_file(dir.file("B.ZUV"), zuv::build_archive(main, {odd, named}));
    e2e::write_file(dir.file("SEALED.EXE"),
                    envelope_fixture::sealed_file(envelope_fixture::sample_members(), "Firma XY").bytes);
    e2e::write_file(dir.file("NOTES.TXT"), std::string("just text\n"));
    e2e::RunResult result =
        e2e::run_zuv({"-l", "--json", "A.EXE", "B.ZUV", "SEALED.EXE", "MISSING.EXE", "NOTES.TXT"}, dir.path());
    EXPECT_EQ(result.errors, "zuv: MISSING.EXE: No such file or directory\n"
                             "zuv: NOTES.TXT: not a ZUV archive (no archive header in it)\n");
    EXPECT_EQ(result.exit_code, 3);
    std::vector<json> objects = json_lines(result.output);
    // A.EXE gives 1 + 3 objects, B.ZUV 1 + 2, SEALED.EXE 1 + 2, and the two unreadable files one
    // each: 4 + 3 + 3 + 2 = 12. The archive objects are therefore at 0, 4, 7, 10 and 11. This has
    // to be an ASSERT, because the indexes used below would otherwise run past the end.
    ASSERT_EQ(objects.size(), 12u);
    std::vector<std::string> kinds;
    for (const json &object : objects) {
        std::string kind = object.at("type");
        kinds.push_back(kind);
        if (kind == "member") {
            EXPECT_EQ(keys_of(object), MEMBER_KEYS) << object;
        }
    }
    // An unreadable file keeps its place in the output as an object of type archive, so a consumer
    // can pair objects with the files given without reading standard error.
    EXPECT_EQ(kinds, (std::vector<std::string>{"archive", "member", "member", "member", "archive", "member", "member",
                                               "archive", "member", "member", "archive", "archive"}));
    EXPECT_EQ(keys_of(objects[0]), ARCHIVE_KEYS);
    // Both sides are parsed before they are compared, so the line break inside the raw string is
    // mere white space, while the \n in the comment is a JSON escape. The stub size is computed,
    // so the test follows a change of the stub.
    EXPECT_EQ(objects[0], json::parse(R"({"type":"archive","path":"A.EXE","name":"GOOD.ZUV","created":"2024-05-06T07:08:10",
        "comment":"Ukazka\n","sealed":false,"seal_intact":null,"signature":null,"members":3,"stub_size":)" +
                                      std::to_string(zuv::minimal_stub().size()) + "}"));
    // Stored with method 0, the 3000 bytes take 3000 packed. The stored name keeps the archive's
    // backslash while path has a slash, and crc32 is a string of hex digits and not a number.
    EXPECT_EQ(objects[3], json::parse(R"({"type":"member","archive":"A.EXE","path":"DOC/DATA.BIN",
        "stored_name":"DOC\\DATA.BIN","size":3000,"packed":3000,"method":0,"modified":"2023-01-02T03:04:06",
        "attributes":33,"crc32":")" + read_test::hex(zuv::crc32_of(extract_test::sample_data(3000))) +
                                      R"(","text":false,"directory":false,"garbled":false,"comment":"","host":"MS-DOS"})"));
    EXPECT_EQ(objects[2].at("directory"), true);
    // The path of a directory has no trailing slash in JSON, unlike the "DOC/" that -t prints; the
    // directory key tells it apart.
    EXPECT_EQ(objects[2].at("path"), "DOC");
    EXPECT_EQ(objects[1].at("text"), true);
    EXPECT_EQ(objects[1].at("comment"), "cti me\n");
    EXPECT_EQ(objects[4].at("comment"), "Koment\xc3\xa1\xc4\x9b\n");
    EXPECT_EQ(objects[4].at("stub_size"), 0);
    EXPECT_EQ(objects[5].at("path"), "DIR/ODD.TXT");
    EXPECT_EQ(objects[5].at("stored_name"), "DIR/ODD.TXT");
    EXPECT_EQ(objects[5].at("comment"), "say \"hi\" \\ \t\x1b\n");
    EXPECT_EQ(objects[5].at("garbled"), true);
    EXPECT_EQ(objects[5].at("host"), "UNIX");
    EXPECT_EQ(objects[6].at("path"), "P\xc5\x98\xc3\x8dLI\xc5\xa0.TXT");
    // seal_intact has a third state: it is null for the unsealed A.EXE above, and a boolean once
    // there is a seal to check.
    EXPECT_EQ(objects[7].at("sealed"), true);
    EXPECT_EQ(objects[7].at("seal_intact"), true);
    EXPECT_EQ(objects[7].at("signature"), "Firma XY");
    EXPECT_EQ(objects[10], json::parse(R"({"type":"archive","path":"MISSING.EXE","error":"No such file or directory"})"));
    EXPECT_EQ(objects[11].at("error"), "not a ZUV archive (no archive header in it)");
    EXPECT_EQ(objects[11].at("path"), "NOTES.TXT");

    // A file name that is no UTF-8 still gives JSON: its stray bytes as U+FFFD.
    e2e::write_file(dir.file("A\xff\xc3.EXE"), e2e::read_file(dir.file("A.EXE")));
    e2e::RunResult odd_name = e2e::run_zuv({"-l", "--json", "A\xff\xc3.EXE"}, dir.path());
    std::vector<json> odd_objects = json_lines(odd_name.output);
    ASSERT_EQ(odd_objects.size(), 4u);
    // Each stray byte is replaced by itself, so two bytes give two U+FFFD of three bytes each. C3
    // could begin a two-byte sequence, but the dot after it cannot continue one. Member objects
    // must repeat the archive's path in the same form.
    EXPECT_EQ(odd_objects[0].at("path"), "A\xef\xbf\xbd\xef\xbf\xbd.EXE");
    EXPECT_EQ(odd_objects[1].at("archive"), "A\xef\xbf\xbd\xef\xbf\xbd.EXE");
}

// Many files in one run: with any number of jobs each file's part comes in
// the order given, as with one, a damaged file among them.
TEST(ZuvReadCli, ManyFilesKeepTheirOrderWithAnyNumberOfJobs) {
    e2e::TempDir dir;
    std::vector<std::string> files;
    zuv::Layout layout;
    read_test::sample_archive(&layout);
    // The name is added before the file is made or skipped, so the missing ones are still on the
    // command line. The missing test comes first: F17 meets both conditions and is missing, not
    // damaged. That leaves 6 missing, 7 damaged and 27 whole files.
    for (int i = 0; i < 40; i++) {
        std::string name = "F" + std::to_string(i) + ".EXE";
        files.push_back(name);
        if (i % 7 == 3) continue;  // missing
        if (i % 5 == 2) {
            // Here the flipped byte is in the third member's header and not in its data, so the
            // damage lies in what a listing has to read too.
            e2e::write_file(dir.file(name), read_test::sample_with_flipped_byte(layout.member_headers[2] + 8));
            continue;
        }
        std::vector<zuv::Member> members;
        // The number and sizes of the members vary with i, so that output put in the wrong place
        // would show. F6 has three members of 6, 7 and 8 bytes; F0 has a single empty one.
        for (int m = 0; m <= i % 4; m++)
            members.push_back(extract_test::text_member("M" + std::to_string(m) + ".TXT", std::string((size_t)(i + m), 'x')));
        e2e::write_file(dir.file(name), read_test::sfx_of(zuv::build_archive(read_test::sample_main_header(), members)));
    }
    // The first element spells out its type because the loop deduces the element type of the list
    // from it; a bare {"-l"} gives nothing to deduce from.
    for (std::vector<std::string> mode : {std::vector<std::string>{"-l", "--json"}, {"-l"}, {"-t"}}) {
        std::vector<std::string> arguments = mode;
        arguments.insert(arguments.end(), files.begin(), files.end());
        // The option goes after the files so that the number is the last argument: back() can then
        // change 1 to 7, and two pop_back calls remove the option for the run with the default
        // number of jobs.
        arguments.push_back("--jobs");
        arguments.push_back("1");
        e2e::RunResult one = e2e::run_zuv(arguments, dir.path());
        arguments.back() = "7";
        e2e::RunResult seven = e2e::run_zuv(arguments, dir.path());
        EXPECT_EQ(seven.output, one.output) << mode[0];
        EXPECT_EQ(seven.errors, one.errors) << mode[0];
        EXPECT_EQ(one.exit_code, 3);
        EXPECT_EQ(seven.exit_code, 3);
        arguments.pop_back();
        arguments.pop_back();
        e2e::RunResult chosen = e2e::run_zuv(arguments, dir.path());
        EXPECT_EQ(chosen.output, one.output) << mode[0];
    }
    // The order given is deliberately not the numeric one: F3, which is missing, comes before F2,
    // which is damaged. Both must still yield an archive object in their places, with more jobs
    // allowed than there are files.
    e2e::RunResult listed = e2e::run_zuv({"-l", "--json", "--jobs", "5", "F0.EXE", "F1.EXE", "F3.EXE", "F2.EXE"}, dir.path());
    std::vector<std::string> archives;
    for (const json &object : json_lines(listed.output))
        if (object.at("type") == "archive") archives.push_back(object.at("path"));
    EXPECT_EQ(archives, (std::vector<std::string>{"F0.EXE", "F1.EXE", "F3.EXE", "F2.EXE"}));
}

// "-" reads the archive from standard input, a pipe that cannot be sought.
TEST(ZuvReadCli, StandardInputIsAnArchive) {
    e2e::TempDir dir;
    e2e::RunOptions piped;
    Bytes archive = read_test::sfx_of(read_test::sample_archive());
    piped.input = read_test::text_of(archive);
    e2e::RunResult tested = e2e::run_zuv({"-t", "-"}, dir.path(), piped);
    EXPECT_EQ(tested.output, "README.TXT: OK\nDOC/: OK\nDOC/DATA.BIN: OK\n");
    EXPECT_EQ(tested.errors, "");
    EXPECT_EQ(tested.exit_code, 0);
    // With -p the member's bytes are all that reaches standard output. A name or status line among
    // them would spoil what a pipe receives.
    e2e::RunResult printed = e2e::run_zuv({"-x", "-", "-p", "--", "README.TXT"}, dir.path(), piped);
    EXPECT_EQ(printed.output, "Ahoj\nsvete\n");
    EXPECT_EQ(printed.exit_code, 0);
    piped.input = "no archive";
    e2e::RunResult refused = e2e::run_zuv({"-l", "-"}, dir.path(), piped);
    EXPECT_EQ(refused.errors, "zuv: -: not a ZUV archive (no archive header in it)\n");
    EXPECT_EQ(refused.exit_code, 3);
    // The archive came through the pipe alone, so an empty directory shows that no temporary copy
    // of it was left there.
    EXPECT_TRUE(e2e::list_directory(dir.path()).empty());
}

// A tree packed with --dos-names and --name-map comes back byte for byte
// with its names through --extract --name-map: every renamed path from its
// line, the directories they lie in from those lines too, and names only
// put in upper case kept as given with --keep-case. The listing shows the
// original names, the stored ones in the JSON's stored_name.
TEST(ZuvReadCli, DosNamesComeBackThroughTheNameMap) {
    // The extra files go with --keep-case alone. Without that option notes.txt would merely be put
    // in upper case, and such a change gets no line in the map to undo it.
    struct Case {
        std::vector<std::string> packing;
        bool lower_case_tree;
    };
    const Case cases[] = {{{"--dos-names"}, false}, {{"--dos-names", "--keep-case"}, true}};
    for (const Case &c : cases) {
        e2e::TempDir dir;
        e2e::write_name_tree(dir.path());
        if (c.lower_case_tree) {
            // The space makes "Sub dir" need a short name even with --keep-case, so Mixed.Txt
            // tests a mixed-case name below a renamed directory, beside notes.txt, which needs no
            // renaming.
            fs::create_directories(dir.file("tree/Sub dir"));
            e2e::write_file(dir.file("tree/notes.txt"), std::string("notes\n"));
            e2e::write_file(dir.file("tree/Sub dir/Mixed.Txt"), std::string("mixed\n"));
        }
        std::vector<std::string> packing = c.packing;
        for (const char *argument : {"--name-map", "MAP.TXT", "SETUP.EXE", "tree"}) packing.push_back(argument);
        e2e::RunResult packed = e2e::run_zuv(packing, dir.path());
        ASSERT_EQ(packed.exit_code, 0) << packed.errors;
        e2e::RunResult extracted = e2e::run_zuv({"-x", "SETUP.EXE", "--name-map", "MAP.TXT", "-C", "out", "--quiet"}, dir.path());
        EXPECT_EQ(extracted.output + extracted.errors, "");
        EXPECT_EQ(extracted.exit_code, 0);
        // The packed paths begin with the tree's own directory, so the originals reappear one
        // level down, in out/tree. Comparing both maps whole catches extra, missing and misnamed
        // files as well as wrong contents.
        EXPECT_EQ(read_test::tree_of(dir.file("out/tree")), read_test::tree_of(dir.file("tree")))
            << ::testing::PrintToString(c.packing);
        // The pattern is written with the original name, so the map must be applied before members
        // are chosen. As with DOC\* above, the directory itself is not matched, which leaves one
        // archive object and one member.
        e2e::RunResult listed = e2e::run_zuv({"-l", "--json", "SETUP.EXE", "--name-map", "MAP.TXT", "--", "tree/long directory/*"},
                                             dir.path());
        std::vector<json> objects = json_lines(listed.output);
        ASSERT_EQ(objects.size(), 2u) << listed.output << listed.errors;
        EXPECT_EQ(objects[1].at("path"), "tree/long directory/inner.txt");
        // With --keep-case just the part that DOS cannot hold is replaced: "long directory"
        // becomes LONG_D~1, while tree and inner.txt stay in lower case.
        EXPECT_EQ(objects[1].at("stored_name"), c.lower_case_tree ? "tree\\LONG_D~1\\inner.txt" : "TREE\\LONG_D~1\\INNER.TXT");
    }
}

// --help names the reading modes and options and their exit status.
TEST(ZuvReadCli, HelpDocumentsTheReadingModes) {
    e2e::TempDir dir;
    e2e::RunResult result = e2e::run_zuv({"--help"}, dir.path());
    EXPECT_EQ(result.exit_code, 0);
    // The line feeds in the searched text tie it to whole lines, so the same words in the middle
    // of a paragraph would not satisfy the test.
    EXPECT_NE(result.output.find("\n   or: zuv --list|--test|--extract [OPTION]... FILE... [-- NAME...]\n"), std::string::npos);
    EXPECT_NE(result.output.find("\nReading (the mode is the first argument):\n"), std::string::npos);
    for (const char *option : {"--list, -l", "--test, -t", "--extract, -x", "--json", "--directory DIR, -C",
                               "--to-stdout, -p", "--overwrite", "--skip-existing", "--keep-newer", "--crlf",
                               "--quiet"})
        EXPECT_NE(result.output.find(std::string("\n  ") + option), std::string::npos) << option;
    EXPECT_NE(result.output.find("11 a NAME or --include matched no member"), std::string::npos);
    // --help wins over the mode before it: -x without a FILE would otherwise be refused with
    // status 2.
    e2e::RunResult from_a_mode = e2e::run_zuv({"-x", "--help"}, dir.path());
    EXPECT_EQ(from_a_mode.output, result.output);
    EXPECT_EQ(from_a_mode.exit_code, 0);
}

}  // namespace
