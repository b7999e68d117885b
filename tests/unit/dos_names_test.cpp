// The names DOS can hold: the 8.3 rule, short names, the code page, and
// the check of a whole tree of stored paths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_page.h"
#include "dos_names.h"
#include "format/zuv_format.h"
#include "output/dos_names.h"

namespace {

// Each component is a DOS name or fails for the one reason given.
TEST(DosNames, EachComponentFailsForItsReason) {
    struct Case {
        const char *name;
        const char *fault;  // "" when DOS can hold it
    };
    const Case cases[] = {
        {"README", ""},
        {"A", ""},
        {"LONGNAME.TXT", ""},
        {"A.B", ""},
        {"!#$%&'()", ""},
        {"-@^_`{}~.X", ""},
        {"\x9f\xfd.\x82", ""},  // code-page letters above 0x7F
        {"LONGNAME1.TXT", "is not an 8.3 name (1 to 8 characters, optionally a dot and 1 to 3 more)"},
        {"NAME.HTML", "is not an 8.3 name (1 to 8 characters, optionally a dot and 1 to 3 more)"},
        {".PROFILE", "is not an 8.3 name (1 to 8 characters, optionally a dot and 1 to 3 more)"},
        {"TRAILING.", "is not an 8.3 name (1 to 8 characters, optionally a dot and 1 to 3 more)"},
        {"LS.1.GZ", "has a second dot"},
        {"MY FILE", "contains a space, which DOS does not allow in names"},
        {"A\"B", "contains '\"', which DOS does not allow in names"},
        {"A*", "contains '*', which DOS does not allow in names"},
        {"C++", "contains '+', which DOS does not allow in names"},
        {"A,B", "contains ',', which DOS does not allow in names"},
        {"A:B", "contains ':', which DOS does not allow in names"},
        {"A;B", "contains ';', which DOS does not allow in names"},
        {"A<B", "contains '<', which DOS does not allow in names"},
        {"A=B", "contains '=', which DOS does not allow in names"},
        {"A>B", "contains '>', which DOS does not allow in names"},
        {"A?", "contains '?', which DOS does not allow in names"},
        {"[A]", "contains '[', which DOS does not allow in names"},
        {"A|B", "contains '|', which DOS does not allow in names"},
        {"A\\B", "contains '\\', which DOS does not allow in names"},
        {"TAB\tX", "contains the control character 0x09, which DOS does not allow in names"},
        {"DEL\x7f", "contains the control character 0x7F, which DOS does not allow in names"},
        {"CON", "is the DOS device name CON"},
        {"nul.txt", "is the DOS device name NUL"},
        {"PRN.TXT", "is the DOS device name PRN"},
        {"AUX", "is the DOS device name AUX"},
        {"COM4.X", "is the DOS device name COM4"},
        {"LPT3", "is the DOS device name LPT3"},
        {"CLOCK$", "is the DOS device name CLOCK$"},
        {"COM5", ""},
        {"LPT4", ""},
        {"CONFIG", ""},
    };
    for (const Case &c : cases) EXPECT_EQ(zuv::dos_name_fault(c.name), c.fault) << c.name;
}

// The packer stores a name only where the extractor makes it: with each
// byte inside an 8.3 name, and as each device name in either case, with
// and without an extension, the packer refuses the name exactly when the
// extractor does. ('/' and '\\' divide names for the extractor.)
TEST(DosNames, ThePackerRefusesTheNamesTheExtractorRefuses) {
    std::vector<std::string> names;
    for (int c = 1; c < 256; c++)
        if (c != '/' && c != '\\') names.push_back(std::string("A") + (char)c + "B.TXT");
    for (const char *device : {"CON", "prn", "Aux", "nUL", "COM1", "com4", "LPT1", "lpt3", "Clock$", "COM5", "LPT4", "CONS"})
        for (const char *extension : {"", ".TXT"}) names.push_back(std::string(device) + extension);
    for (const std::string &name : names)
        EXPECT_EQ(zuv::dos_name_fault(name).empty(), name_part_dos_can_hold(name.c_str(), TYPE_BINARY)) << name;
}

// Short names keep what fits of the name before its last dot beside the
// "~N", three characters after it, and '_' for what DOS refuses.
TEST(DosNames, ShortNamesInTheFamiliarForm) {
    struct Case {
        const char *name;
        unsigned number;
        const char *short_name;
    };
    const Case cases[] = {
        {"LONGFILENAME1.TXT", 1, "LONGFI~1.TXT"},
        {"LONGFILENAME2.TXT", 2, "LONGFI~2.TXT"},
        {"README", 1, "README~1"},
        {"AB", 3, "AB~3"},
        {"LONGFILENAME.TXT", 10, "LONGF~10.TXT"},
        {"INDEX.HTML", 1, "INDEX~1.HTM"},
        {"BUD-FROGS.COW", 1, "BUD-FR~1.COW"},
        {"LS.1.GZ", 1, "LS_1~1.GZ"},
        {"MY FILE[1].C++", 1, "MY_FIL~1.C__"},
        {".PROFILE", 1, "PROFIL~1"},
        {"..", 1, "~1"},
        {"CON", 1, "CON~1"},
    };
    for (const Case &c : cases) {
        std::string name = zuv::short_name(c.name, c.number);
        EXPECT_EQ(name, c.short_name) << c.name;
        EXPECT_EQ(zuv::dos_name_fault(name), "") << name;
    }
}

struct CodePageTest : ::testing::Test {
    zuv::CodePage page;
    void SetUp() override { ASSERT_TRUE(zuv::open_code_page(page, "852")); }
    void TearDown() override { zuv::close_code_page(page); }

    // The stored paths of requests, joined with '\', or the faults.
    std::vector<std::string> resolve(const std::vector<zuv::NameRequest> &requests, zuv::NameRules rules,
                                     std::vector<std::string> *faults = nullptr) {
        std::vector<zuv::StoredName> names;
        std::vector<std::string> found = zuv::resolve_names(page, requests, rules, names);
        if (faults) {
            *faults = found;
        } else {
            EXPECT_EQ(found, std::vector<std::string>{});
        }
        std::vector<std::string> paths;
        for (const zuv::StoredName &name : names) {
            std::string path;
            for (const std::string &c : name.components) path += (path.empty() ? "" : "\\") + c;
            paths.push_back(path + (name.renamed ? " (renamed)" : ""));
        }
        return paths;
    }
};

zuv::NameRequest file(std::vector<std::string> components) {
    std::string path;
    for (const std::string &c : components) path += (path.empty() ? "" : "/") + c;
    return {components, false, path};
}

zuv::NameRequest directory(std::vector<std::string> components) {
    zuv::NameRequest request = file(components);
    request.directory = true;
    return request;
}

// UTF-8 goes into code page 852 letter by letter, upper-cased with the
// letters' own upper case; what the page lacks is named and becomes '_'.
TEST_F(CodePageTest, TextIsConvertedAndUpperCased) {
    zuv::PageText text = zuv::to_code_page(page, "ř-é.txt", true);
    EXPECT_EQ(text.text, "\xfc-\x90.TXT");
    EXPECT_EQ(text.problem, "");
    text = zuv::to_code_page(page, "ř-é.txt", false);
    EXPECT_EQ(text.text, "\xfd-\x82.txt");
    EXPECT_EQ(text.key, "\xfc-\x90.TXT");
    EXPECT_EQ(zuv::from_code_page(page, text.text), "ř-é.txt");
    text = zuv::to_code_page(page, "a日b", true);
    EXPECT_EQ(text.text, "A_B");
    EXPECT_EQ(text.problem, "'日' (U+65E5) is not in code page 852");
    text = zuv::to_code_page(page, "caf\xe9!", false);
    EXPECT_EQ(text.text, "caf_!");
    EXPECT_EQ(text.problem, "byte 0xE9 is not UTF-8");
}

// A tree with one failing name of each kind: every one is named with its
// reason, a failing directory once for all it holds.
TEST_F(CodePageTest, EveryFailingNameIsNamed) {
    std::vector<std::string> faults;
    resolve({file({"README"}), file({"readme"}), file({"LONGFILENAME1.TXT"}), file({"con.txt"}), file({"a b"}),
             file({"x.y.z"}), file({"日.txt"}), directory({"long directory"}), file({"long directory", "in.txt"}),
             file({"OK.TXT"})},
            {}, &faults);
    EXPECT_EQ(faults, (std::vector<std::string>{
                          "readme: 'readme' is the same name for DOS as README",
                          "LONGFILENAME1.TXT: 'LONGFILENAME1.TXT' is not an 8.3 name (1 to 8 characters, optionally "
                          "a dot and 1 to 3 more)",
                          "con.txt: 'con.txt' is the DOS device name CON",
                          "a b: 'a b' contains a space, which DOS does not allow in names",
                          "x.y.z: 'x.y.z' has a second dot",
                          "日.txt: '日.txt' cannot be stored: '日' (U+65E5) is not in code page 852",
                          "long directory: 'long directory' contains a space, which DOS does not allow in names",
                      }));
}

// With --dos-names, names DOS can hold keep them, in whatever order they
// come; the others take the first free short name, directories too, and
// what lies in a renamed directory is renamed with it.
TEST_F(CodePageTest, ShortNamesAreUniqueAndDeterministic) {
    zuv::NameRules rules;
    rules.dos_names = true;
    EXPECT_EQ(resolve({file({"LONGFILENAME1.TXT"}), file({"LONGFILENAME2.TXT"}), file({"LONGFI~1.TXT"}),
                       file({"README"}), file({"readme"}), file({"Readme"}), directory({"long directory"}),
                       file({"long directory", "inner.c"}), file({"日.txt"}), file({"sub", "README"})},
                      rules),
              (std::vector<std::string>{"LONGFI~2.TXT (renamed)", "LONGFI~3.TXT (renamed)", "LONGFI~1.TXT", "README",
                                        "README~1 (renamed)", "README~2 (renamed)", "LONG_D~1 (renamed)",
                                        "LONG_D~1\\INNER.C (renamed)", "_~1.TXT (renamed)", "SUB\\README"}));
    rules.keep_case = true;
    EXPECT_EQ(resolve({file({"Sub", "Read.Me"}), file({"příliš.txt"})}, rules),
              (std::vector<std::string>{"Sub\\Read.Me", "p\xfd\xa1li\xe7.txt"}));
}

// The directories of a stored path may take 50 characters (63 below the
// root, less 13 for a target directory); the file's own name comes on top.
TEST_F(CodePageTest, DirectoriesOfAtMostFiftyCharacters) {
    std::vector<std::string> deep;  // 5 directories of 8 and 4 separators: 44 characters
    for (int i = 0; i < 5; i++) deep.push_back("DIRECTRY");
    std::vector<std::string> fits = deep, file_fits = deep, too_deep = deep;
    fits.push_back("ABCDE");             // 44 + 1 + 5 = 50
    file_fits.push_back("ABCDEFGH.TXT");  // a file: its directories take 44
    too_deep.push_back("ABCDEF");         // 51
    too_deep.push_back("F.TXT");
    std::vector<std::string> faults;
    resolve({directory(fits), file(file_fits), file(too_deep)}, {}, &faults);
    EXPECT_EQ(faults, (std::vector<std::string>{
                          "DIRECTRY/DIRECTRY/DIRECTRY/DIRECTRY/DIRECTRY/ABCDEF/F.TXT: its directory path takes 51 "
                          "characters as stored, more than the 50 DOS can open below a target directory (63 below "
                          "the root, less 13 for the target directory)"}));
}

// A self-extracting file of 2 GiB or more needs a FAT32 drive, and one of
// 4 GiB or more no DOS drive holds; below 2 GiB there is nothing to say.
TEST(DosFileSize, WarnsFromTwoAndFourGibibytes) {
    const uint64_t gib = (uint64_t)1 << 30;
    struct {
        uint64_t size;
        const char *expected;
    } cases[] = {
        {0, ""},
        {2 * gib - 1, ""},
        {2 * gib, "2147483648 bytes: DOS needs a FAT32 drive for it (FAT16 holds files below 2 GiB)"},
        {4 * gib - 1, "4294967295 bytes: DOS needs a FAT32 drive for it (FAT16 holds files below 2 GiB)"},
        {4 * gib, "4294967296 bytes, more than a DOS drive holds in one file (below 4 GiB on FAT32): only the native "
                  "zedevu can extract it"},
    };
    for (const auto &c : cases) EXPECT_EQ(zuv::dos_file_size_warning(c.size), c.expected) << c.size;
}

}  // namespace
