// The native extractor's Linux habits beside its DOS command line: target
// directories written with '/', plain archives without a stub, --help and
// --version, and names in the DOS code page shown and written as UTF-8.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "extract_fixture.h"

namespace {

using namespace extract_test;

// Every file below root, as "path=content" lines, sorted.
std::string tree(const std::string &root, const std::string &relative = "") {
    std::string out;
    for (const std::string &name : e2e::list_directory(root + "/" + relative)) {
        std::string path = relative.empty() ? name : relative + "/" + name;
        struct stat info;
        stat((root + "/" + path).c_str(), &info);
        if (S_ISDIR(info.st_mode)) {
            out += path + "/\n" + tree(root, path);
        } else {
            zuv::Bytes data = e2e::read_file(root + "/" + path);
            out += path + "=" + std::string(data.begin(), data.end()) + "\n";
        }
    }
    return out;
}

// An argument ending in '/' is a target directory exactly as one ending
// in '\': the same output and the same files, whether the directory is
// there (in another case) or still to be made, and as the answer to -b.
TEST(NativeHabits, ATargetDirectoryMayEndInASlash) {
    struct Case {
        std::vector<std::string> dos, linux_style;
        const char *existing;  // a directory made before the run, or null
        const char *input;
    } cases[] = {
        {{"-x", "-y", "out\\"}, {"-x", "-y", "out/"}, nullptr, ""},
        {{"-x", "-y", "out\\"}, {"-x", "-y", "out/"}, "out", ""},
        {{"-e", "-y", "a\\b\\"}, {"-e", "-y", "a/b/"}, "A", ""},
        {{"-x", "-w", "-m", "out\\"}, {"-x", "-w", "-m", "out/"}, nullptr, ""},
        {{"-x", "-y", "-b"}, {"-x", "-y", "-b"}, nullptr, "deep\\er\\\n"},
    };
    const char *linux_inputs[] = {"", "", "", "", "deep/er/\n"};
    int index = 0;
    for (const Case &c : cases) {
        std::string runs[2], trees[2];
        int codes[2];
        for (int linux_spelling = 0; linux_spelling < 2; linux_spelling++) {
            Sfx sfx;
            sfx.write({text_member("A.TXT", "abc"), text_member("SUB\\B.TXT", "bcd")});
            if (c.existing) mkdir(sfx.file(c.existing).c_str(), 0777);
            e2e::RunResult result = sfx.run(linux_spelling ? c.linux_style : c.dos,
                                            linux_spelling ? linux_inputs[index] : c.input);
            runs[linux_spelling] = result.output;
            codes[linux_spelling] = result.exit_code;
            trees[linux_spelling] = tree(sfx.dir.path());
        }
        EXPECT_EQ(runs[1], runs[0]) << index;
        EXPECT_EQ(codes[1], 0) << index << runs[1];
        EXPECT_EQ(trees[1], trees[0]) << index;
        EXPECT_NE(trees[1].find("B.TXT=bcd"), std::string::npos) << index << trees[1];
        index++;
    }
}

}  // namespace
