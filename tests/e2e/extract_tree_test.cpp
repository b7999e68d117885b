// A tree of members in nested directories extracted into a target named
// by an absolute host path: into a fresh directory, and again over the
// tree that run left, as an installer is run a second time.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <filesystem>

#include "extract_fixture.h"

namespace {

using namespace extract_test;

// The host path as the module shows a target directory: upper case, with
// backslashes.
std::string dos_form(const std::string &host) {
    std::string dos = host;
    for (char &c : dos) c = c == '/' ? '\\' : (char)toupper((unsigned char)c);
    return dos;
}

std::string stored_attributes_of(const std::string &path) {
    char text[16] = {};
    return getxattr(path.c_str(), "user.DOSATTRIB", text, sizeof text - 1) > 0 ? text : "";
}

// Every member lands at its stored path below the target, with its
// contents, stamp and DOS attributes, and the second run over the tree
// (the directories and files all there) overwrites all but the read-only
// file and leaves the same tree: nothing of an earlier member's walk
// stands in for a later one's.
TEST(ExtractTree, AnAbsoluteTargetFreshAndOverTheTreeItLeft) {
    Sfx sfx;
    zuv::Member hidden = text_member("G0\\D1\\H.TXT", "hidden", 1);
    hidden.access_mode = 0x22;
    zuv::Member read_only = text_member("G1\\D0\\R.TXT", "read only");
    read_only.access_mode = 0x21;
    sfx.write({directory_member("G0"), directory_member("G0\\D0"), text_member("G0\\D0\\A.TXT", "a"),
               text_member("G0\\D0\\B.TXT", "b", 1), hidden, text_member("G0\\C.TXT", "c"), read_only,
               text_member("G1\\D0\\S.TXT", "s")});
    std::string target = dos_form(sfx.file("OUT")) + "\\";
    const std::string one = progress({0, 100, 100}) + "OK   \n", packed = progress({0, 100}) + "OK   \n";
    auto extracted = [&](const char *name, const std::string &end) {
        char padded[64];
        snprintf(padded, sizeof padded, "Rozbaluji %-12s do ", name);
        return padded + target + name + ", " + end;
    };
    std::string before = sfx.intro() + extracted("G0", "OK   \n") + extracted("G0\\D0", "OK   \n") +
                         extracted("G0\\D0\\A.TXT", one) + extracted("G0\\D0\\B.TXT", packed) +
                         extracted("G0\\D1\\H.TXT", packed) + extracted("G0\\C.TXT", one);
    std::string after = extracted("G1\\D0\\S.TXT", one);
    // DOS writes no read-only file: the second run refuses the one the
    // first made, as a file it cannot open.
    struct Run {
        const char *what;
        std::string output;
        int exit_code;
    } runs[] = {
        {"fresh", before + extracted("G1\\D0\\R.TXT", one) + after + files_line(8), 0},
        {"over the tree", before + "Nemohu otevrit " + target + "G1\\D0\\R.TXT\nPreskakuji G1\\D0\\R.TXT\n" + after +
                              files_line(7) + errors_line(1), 1},
    };
    for (const Run &r : runs) {
        const char *run = r.what;
        e2e::RunResult result = sfx.run({"-x", "-y", sfx.file("OUT") + "/"});
        EXPECT_EQ(result.output, r.output) << run;
        EXPECT_EQ(result.exit_code, r.exit_code) << run;
        struct Written {
            const char *path, *content;
        } written[] = {{"G0/D0/A.TXT", "a"}, {"G0/D0/B.TXT", "b"}, {"G0/D1/H.TXT", "hidden"},
                       {"G0/C.TXT", "c"},    {"G1/D0/R.TXT", "read only"}, {"G1/D0/S.TXT", "s"}};
        for (const Written &w : written) {
            EXPECT_EQ(sfx.content(std::string("OUT/") + w.path), w.content) << run << " " << w.path;
            EXPECT_EQ(mtime_of(sfx.file(std::string("OUT/") + w.path)), stamp_seconds(MEMBER_STAMP)) << run << " " << w.path;
        }
        struct stat info;
        ASSERT_EQ(stat(sfx.file("OUT/G1/D0/R.TXT").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0222, 0u) << run;
        if (!stored_attributes_of(sfx.file("OUT/G0/D0/A.TXT")).empty()) {
            EXPECT_EQ(stored_attributes_of(sfx.file("OUT/G0/D1/H.TXT")), "0x22") << run;
            EXPECT_EQ(stored_attributes_of(sfx.file("OUT/G1/D0/R.TXT")), "0x21") << run;
        }
        EXPECT_EQ(e2e::list_directory(sfx.file("OUT")), (std::vector<std::string>{"G0", "G1"})) << run;
        EXPECT_EQ(e2e::list_directory(sfx.file("OUT/G0")), (std::vector<std::string>{"C.TXT", "D0", "D1"})) << run;
        EXPECT_EQ(e2e::list_directory(sfx.file("OUT/G0/D0")), (std::vector<std::string>{"A.TXT", "B.TXT"})) << run;
        EXPECT_EQ(e2e::list_directory(sfx.file("OUT/G1/D0")), (std::vector<std::string>{"R.TXT", "S.TXT"})) << run;
    }
}

}  // namespace

namespace {

// The display program used as a clock: at the first notice of
// SUB\X\B.TXT (after its questions, before it is moved into place) it
// moves SUB aside and puts a symlink to another directory in its place.
const char SWAP_SCRIPT[] =
    "#!/bin/sh\n"
    "if [ \"$2\" = 'SUB\\X\\B.TXT' ] && [ \"$4\" = 0 ]; then\n"
    "  mv OUT/SUB OUT/OLD && mkdir -p ELSEWHERE/X && ln -s ../ELSEWHERE OUT/SUB\n"
    "fi\n";

// The directories a member's walk went through are held for the next
// ones; swapped for a symlink between two members, they lead neither the
// member being written nor a later one elsewhere, nor into the directory
// moved aside: both fail as files that cannot be opened.
TEST(ExtractTree, ADirectorySwappedBetweenMembersLeadsNothingElsewhere) {
    Sfx sfx;
    sfx.write({text_member("SUB\\X\\A.TXT", "a"), text_member("SUB\\X\\B.TXT", "b"), text_member("SUB\\X\\C.TXT", "c")});
    e2e::write_file(sfx.file("ZUV$DISP.EXE"), SWAP_SCRIPT);
    chmod(sfx.file("ZUV$DISP.EXE").c_str(), 0755);
    e2e::RunResult result = sfx.run({"-x", "-y", "-d", "OUT\\"});
    EXPECT_EQ(result.output, sfx.intro() + "Rozbaluji SUB\\X\\A.TXT  do OUT\\SUB\\X\\A.TXT, OK   \n" +
                                 "Rozbaluji SUB\\X\\B.TXT  do OUT\\SUB\\X\\B.TXT, OK   \n" +
                                 "Nemohu otevrit OUT\\SUB\\X\\B.TXT\n" + "Nemohu vytvorit adresar OUT\\SUB\\X\\C.TXT\n" +
                                 "Nemohu otevrit OUT\\SUB\\X\\C.TXT\n" + "Preskakuji SUB\\X\\C.TXT\n" + files_line(1) +
                                 errors_line(2));
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(e2e::list_directory(sfx.file("OUT/OLD/X")), std::vector<std::string>{"A.TXT"});
    EXPECT_EQ(e2e::list_directory(sfx.file("ELSEWHERE/X")), std::vector<std::string>{});
}

}  // namespace
