// Wildcard matching, path parts, the file spec list and the selection
// of members by it; the attribute text of the listing.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "base/run_state.h"
#include "runner_engine.h"
#include "select/select.h"

namespace {

struct MatchCase {
    const char *name;
    const char *pattern;
    int result;
};

// Every pattern rule: '*' ends at a dot, '?' matches nothing at a dot or the
// end, a dot matches the end of a name, only the first dot splits a name,
// and only ASCII letters compare without regard to case.
TEST(WildcardMatch, FollowsTheTwoComponentRules) {
    const MatchCase cases[] = {
        // "*.*" is everything, even a name without a dot and the empty name.
        {"FILE.TXT", "*.*", 1},
        {"README", "*.*", 1},
        {"", "*.*", 1},
        {"A.B.C", "*.*", 1},
        // '*' alone and '*.' only take names without a dot.
        {"README", "*", 1},
        {"FILE.TXT", "*", 0},
        {"", "*", 1},
        {"README", "*.", 1},
        {"FILE.TXT", "*.", 0},
        // A dot in the pattern matches the end of the name.
        {"FILE", "FILE.*", 1},
        {"FILE.TXT", "FILE.*", 1},
        {"FILES.TXT", "FILE.*", 0},
        {"FIL", "FILE.*", 0},
        {"FILE", "FILE.", 1},
        {"FILE.", "FILE.", 1},
        {"FILE.", "FILE", 0},
        // Only the first dot of a name separates its two parts.
        {"FILE.TXT", "*.TXT", 1},
        {"FILE.TX", "*.TXT", 0},
        {"FILE.TXTX", "*.TXT", 0},
        {"A.B.TXT", "*.TXT", 0},
        {"A.B.TXT", "*.B.TXT", 1},
        {"A..B", "A.*", 0},
        // '?' takes one character, and nothing at a dot or the end.
        {"A.B", "???.???", 1},
        {"ABC.DEF", "???.???", 1},
        {"ABCD.E", "???.???", 0},
        {"ABC.DEFG", "???.???", 0},
        {"", "???.???", 1},
        {"A", "?", 1},
        {"AB", "?", 0},
        {"FILE.TXT", "FILE.?", 0},
        {"FILE.T", "FILE.?", 1},
        // Characters between a '*' and the next dot are passed over unused.
        {"AXB.TXT", "A*B.TXT", 1},
        {"AXC.TXT", "A*B.TXT", 1},
        {"A.TXT", "A*B.TXT", 1},
        {"B.TXT", "A*B.TXT", 0},
        {"FILE.TXT", "*.*X", 1},
        {"FILE.TXT", "F*.T*", 1},
        {"FILE.DOC", "F*.T*", 0},
        {"README", "*.*.*", 1},
        // Letters without regard to case, every other byte exactly.
        {"file.txt", "FILE.TXT", 1},
        {"FILE.TXT", "file.txt", 1},
        {"FiLe.TxT", "fIlE.tXt", 1},
        {"@", "`", 0},
        {"[", "{", 0},
        {"\xE1.TXT", "\xC1.TXT", 0},
        {"\xE1.TXT", "\xE1.TXT", 1},
        // Plain names and the empty pattern.
        {"FILE.TXT", "FILE.TXT", 1},
        {"FILE.TXT", "FILE", 0},
        {"FILE", "FILE.TXT", 0},
        {"FILE.TXT", "", 0},
        {"", "", 1},
    };
    for (const MatchCase &c : cases)
        EXPECT_EQ(wildcard_match(c.name, c.pattern), c.result)
            << "name '" << c.name << "' pattern '" << c.pattern << "'";
}

// The path part ends at the later of the last backslash and the last colon.
TEST(PathPartLength, CountsUpToTheLastBackslashOrColon) {
    const struct {
        const char *text;
        int length;
    } cases[] = {
        {"", 0},           {"A.TXT", 0},          {"DOC\\A.TXT", 4},  {"X\\DOC\\A.TXT", 6},
        {"C:A.TXT", 2},    {"C:\\DOC\\A.TXT", 7}, {"DOC\\C:A", 6},    {"DOC\\", 4},
        {"\\", 1},         {"A:B\\C", 4},
    };
    for (const auto &c : cases) EXPECT_EQ(path_part_length(c.text), c.length) << c.text;
}

class SpecList : public ::testing::Test {
  protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }

    // The run never frees its entries; the tests do, between runs.
    static void clear() {
        for (int i = 0; i < run.file_specs.count; i++) free(run.file_specs.entries[i]);
        run.file_specs.count = 0;
        run.options.flag[switch_index('P')] = false;
    }

    static void add_all(const std::vector<const char *> &specs) {
        for (const char *spec : specs) spec_list_add(spec);
    }

    // The member last read, as the header reader leaves it.
    static void set_member(const char *name, uint16_t base_name_offset) {
        strcpy(member_header.name, name);
        member_header.base_name_offset = base_name_offset;
        size_t length = strlen(name);
        member_header.base_name = member_header.name + (base_name_offset < length ? base_name_offset : length);
    }
};

// An exact duplicate is dropped, and the copies keep the order of arrival.
TEST_F(SpecList, DropsExactDuplicatesAndKeepsOrder) {
    char spec[] = "A.TXT";
    add_all({spec, "B.*", "A.TXT", "B.*", "a.txt"});
    spec[0] = 'X';  // the list holds copies, not the caller's text
    ASSERT_EQ(run.file_specs.count, 3);
    EXPECT_STREQ(run.file_specs.entries[0], "A.TXT");
    EXPECT_STREQ(run.file_specs.entries[1], "B.*");
    EXPECT_STREQ(run.file_specs.entries[2], "a.txt");
    EXPECT_EQ(spec_list_find("A.TXT"), 1);
    EXPECT_EQ(spec_list_find("B.*"), 2);
    EXPECT_EQ(spec_list_find("a.txt"), 3);
    EXPECT_EQ(spec_list_find("A.TX"), 0);
    EXPECT_EQ(spec_list_find("A.TXT "), 0);
    EXPECT_EQ(spec_list_find(""), 0);
}

// All 64 places hold distinct entries.
TEST_F(SpecList, HoldsSixtyFourEntries) {
    std::vector<std::string> specs;
    for (int i = 0; i < MAX_FILE_SPECS; i++) specs.push_back("F" + std::to_string(i) + ".TXT");
    for (const std::string &spec : specs) spec_list_add(spec.c_str());
    for (const std::string &spec : specs) spec_list_add(spec.c_str());
    ASSERT_EQ(run.file_specs.count, MAX_FILE_SPECS);
    EXPECT_EQ(spec_list_find("F63.TXT"), 64);
}

#if !defined(__SANITIZE_ADDRESS__)
// In a death-test child: stdout to a file, then an entry added with the
// address space too small for its copy.
void add_without_memory(const std::string &output_path) {
    if (!freopen(output_path.c_str(), "w", stdout)) _exit(2);
    run.state.banner_shown = true;
    std::string huge(64u << 20, 'A');
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    // Room for small allocations, none for a second copy of huge.
    rlim_t limit = (rlim_t)pages * 4096 + (16u << 20);
    struct rlimit address_space = {limit, limit};
    setrlimit(RLIMIT_AS, &address_space);
    spec_list_add(huge.c_str());
    _exit(3);
}
#endif

// A copy that cannot be allocated ends the run with "Nedostatek pameti".
TEST_F(SpecList, NoMemoryForACopyIsFatal) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer aborts on a failed allocation instead of returning null";
#else
    std::string output_path = ::testing::TempDir() + "select_no_memory.txt";
    EXPECT_EXIT(add_without_memory(output_path), ::testing::ExitedWithCode(1), "");
    std::ifstream file(output_path);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str(), "\nNedostatek pameti\n");
    remove(output_path.c_str());
#endif
}

struct SelectCase {
    const char *comment;
    std::vector<const char *> entries;  // as the driver adds them: uppercased
    bool full_paths;                    // -p
    const char *name;                   // the member's stored name
    uint16_t base_name_offset;
    int result;
};

// Without -p a name-only entry matches in every directory and an entry with
// a path matches exactly that stored path; with -p a name-only entry takes
// only members stored without a path. Paths compare exactly.
TEST_F(SpecList, SelectMemberByNameAndPath) {
    const SelectCase cases[] = {
        {"the default selects all", {"*.*"}, false, "X\\DOC\\README", 6, 1},
        {"name only, no path", {"*.TXT"}, false, "A.TXT", 0, 1},
        {"name only, one directory", {"*.TXT"}, false, "DOC\\A.TXT", 4, 1},
        {"name only, two directories", {"*.TXT"}, false, "X\\DOC\\A.TXT", 6, 1},
        {"name only, name differs", {"*.TXT"}, false, "DOC\\A.DOC", 4, 0},
        {"path entry, same path", {"DOC\\*.TXT"}, false, "DOC\\A.TXT", 4, 1},
        {"path entry, no path", {"DOC\\*.TXT"}, false, "A.TXT", 0, 0},
        {"path entry, deeper path", {"DOC\\*.TXT"}, false, "X\\DOC\\A.TXT", 6, 0},
        {"path entry, other path of the same length", {"DOC\\*.TXT"}, false, "DOX\\A.TXT", 4, 0},
        {"path entry, name differs", {"DOC\\*.TXT"}, false, "DOC\\A.DOC", 4, 0},
        {"-p, name only, no path", {"*.TXT"}, true, "A.TXT", 0, 1},
        {"-p, name only, one directory", {"*.TXT"}, true, "DOC\\A.TXT", 4, 0},
        {"-p, path entry, same path", {"DOC\\*.TXT"}, true, "DOC\\A.TXT", 4, 1},
        {"-p, default, with path", {"*.*"}, true, "DOC\\A.TXT", 4, 0},
        {"lower-case entry typed, uppercased", {"FILE.TXT"}, false, "file.txt", 0, 1},
        {"lower-case stored path never matches a path", {"DOC\\A.TXT"}, false, "doc\\a.txt", 4, 0},
        {"lower-case stored path, name only", {"A.TXT"}, false, "doc\\a.txt", 4, 1},
        {"lower-case stored path, -p", {"DOC\\A.TXT"}, true, "doc\\a.txt", 4, 0},
        {"path part with a drive colon", {"C:A.TXT"}, false, "C:A.TXT", 2, 1},
        {"path part compared on the whole path", {"C:\\DOC\\*.*"}, false, "C:\\DOC\\A", 7, 1},
        {"empty name part, empty base name", {"DOC\\"}, false, "DOC\\", 4, 1},
        {"empty name part, a member in that path", {"DOC\\"}, false, "DOC\\A.TXT", 4, 0},
        {"offset must equal the path length", {"DOC\\A.TXT"}, false, "DOC\\A.TXT", 0, 0},
        {"first selecting entry wins", {"*.DOC", "A.*", "*.*"}, false, "A.TXT", 0, 2},
        {"no entry selects", {"*.DOC", "B.*"}, false, "A.TXT", 0, 0},
        {"later path entry selects", {"X\\*.*", "DOC\\*.*"}, true, "DOC\\A.TXT", 4, 2},
    };
    for (const SelectCase &c : cases) {
        clear();
        add_all(c.entries);
        run.options.flag[switch_index('P')] = c.full_paths;
        set_member(c.name, c.base_name_offset);
        EXPECT_EQ(select_member(), c.result) << c.comment;
    }
}

// The four letters: archive, system, hidden, read-only (in place of W).
TEST(AttributeText, ShowsTheFourDosBits) {
    const struct {
        unsigned attributes;
        const char *text;
    } cases[] = {
        {0x00, "---W"}, {0x20, "A--W"}, {0x04, "-S-W"}, {0x02, "--HW"}, {0x01, "---R"},
        {0x27, "ASHR"}, {0x10, "---W"}, {0x08, "---W"}, {0xFFFF, "ASHR"}, {0xFFD8, "---W"},
    };
    for (const auto &c : cases) {
        char buffer[5];
        memset(buffer, 'x', sizeof buffer);
        attribute_text(buffer, c.attributes);
        EXPECT_STREQ(buffer, c.text) << std::hex << c.attributes;
    }
}

}  // namespace
