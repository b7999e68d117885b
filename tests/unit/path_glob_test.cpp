// Globs over archive paths: each wildcard, the separator, case, and the
// filter of includes and excludes built on them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "path_glob.h"

namespace {

// Each pattern matches exactly the paths it should, as a whole.
TEST(PathGlob, PatternsMatchWholePaths) {
    struct Case {
        const char *pattern;
        const char *path;
        bool matches;
    };
    const Case cases[] = {
        // Plain text is itself, letters in any case.
        {"README.TXT", "README.TXT", true},
        {"readme.txt", "README.TXT", true},
        {"README.TXT", "readme.txt", true},
        {"README.TXT", "README.TX", false},
        {"README.TX", "README.TXT", false},
        {"", "", true},
        {"", "A", false},
        // '*' stays within one component.
        {"*", "README", true},
        {"*", "A.B.C", true},
        {"*", "", true},
        {"*", "DOC/A.TXT", false},
        {"*.TXT", "A.TXT", true},
        {"*.TXT", ".TXT", true},
        {"*.TXT", "DOC/A.TXT", false},
        {"DOC/*", "DOC/A.TXT", true},
        {"DOC/*", "DOC/SUB/A.TXT", false},
        {"*/*.TXT", "DOC/A.TXT", true},
        {"A*B*C", "AXXBYYC", true},
        {"A*B*C", "AXXBYY", false},
        {"A*B", "A/B", false},
        {"*A*A*A*A*A*B", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", false},
        // '?' is one character, never '/', and one UTF-8 character is one.
        {"?.TXT", "A.TXT", true},
        {"?.TXT", "AB.TXT", false},
        {"?.TXT", ".TXT", false},
        {"DOC?A", "DOC/A", false},
        {"?", "\xc5\xa1", true},          // š, two bytes
        {"??", "\xc5\xa1", false},
        // '**' crosses '/'; as a whole component it may stand for none.
        {"**", "A", true},
        {"**", "DOC/SUB/A.TXT", true},
        {"**/*.TXT", "A.TXT", true},
        {"**/*.TXT", "DOC/A.TXT", true},
        {"**/*.TXT", "DOC/SUB/A.TXT", true},
        {"**/*.TXT", "DOC/SUB/A.BAT", false},
        {"DOC/**/A.TXT", "DOC/A.TXT", true},
        {"DOC/**/A.TXT", "DOC/X/Y/A.TXT", true},
        {"DOC/**/A.TXT", "DOCS/A.TXT", false},
        {"DOC/**", "DOC/X/Y/A.TXT", true},
        {"DOC/**", "DOC", false},
        {"D**T", "DOC/A.TXT", true},
        {"D**T", "DOC/A.TXB", false},
        {"***/A", "A", true},
        // Sets and ranges, in any case, never '/'.
        {"[AB].TXT", "A.TXT", true},
        {"[AB].TXT", "b.TXT", true},
        {"[AB].TXT", "C.TXT", false},
        {"[a-c]1", "B1", true},
        {"[a-c]1", "D1", false},
        {"[!a-c]1", "D1", true},
        {"[^a-c]1", "B1", false},
        {"[]]", "]", true},
        {"[!]]", "]", false},
        {"A[/]B", "A/B", false},
        {"A[!X]B", "A/B", false},
        {"[*]", "*", true},
        {"[*]", "A", false},
        {"[\xc5\xa1]", "\xc5\xa0", true},  // [š] matches Š
        {"[", "[", true},                    // an open set is itself
        {"A[B", "A[B", true},
        // '\' separates as '/' does; a '/' at the end is dropped.
        {"DOC\\*.TXT", "DOC/A.TXT", true},
        {"DOC/", "DOC", true},
        // Letters beyond ASCII in either case.
        {"P\xc5\x98\xc3\x8d\x4c\x49\xc5\xa0.TXT", "p\xc5\x99\xc3\xadli\xc5\xa1.txt", true},  // PŘÍLIŠ / příliš
        {"\xd0\x90*", "\xd0\xb0\xd0\xb1", true},                                          // А* / аб (Cyrillic)
        // A byte that is no UTF-8 is itself.
        {"A\xff", "A\xff", true},
        {"A\xff", "A\xfe", false},
        {"A?", "A\xff", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(zuv::glob_matches(c.pattern, c.path), c.matches) << "'" << c.pattern << "' on '" << c.path << "'";
}

// A pattern that matches a directory selects everything in it.
TEST(PathGlob, SelectingADirectorySelectsWhatItHolds) {
    struct Case {
        const char *pattern;
        const char *path;
        bool selects;
    };
    const Case cases[] = {
        {"DOC", "DOC", true},
        {"DOC", "DOC/A.TXT", true},
        {"DOC", "DOC/SUB/A.TXT", true},
        {"DOC", "DOCS/A.TXT", false},
        {"DOC", "X/DOC/A.TXT", false},
        {"D*", "DOC/A.TXT", true},
        {"DOC/SUB", "DOC/SUB/A.TXT", true},
        {"DOC/SUB", "DOC/A.TXT", false},
        {"*.TXT", "A.TXT", true},
        {"*.TXT", "DOC/A.TXT", false},
        {"**/SUB", "DOC/SUB/A.TXT", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(zuv::glob_selects(c.pattern, c.path), c.selects) << "'" << c.pattern << "' on '" << c.path << "'";
}

// Includes choose, excludes leave out whatever an include chose, and every
// include that selects a path is marked, left out by an exclude or not.
TEST(PathGlob, FilterTakesIncludedPathsThatNoExcludeSelects) {
    zuv::PathFilter none;
    EXPECT_TRUE(zuv::filter_takes(none, "ANY/PATH"));

    zuv::PathFilter filter;
    filter.includes = {"DOC", "*.TXT", "NOTHING"};
    filter.excludes = {"**/*.BAK", "DOC/OLD"};
    struct Case {
        const char *path;
        bool taken;
    };
    const Case cases[] = {
        {"A.TXT", true},        {"A.BAT", false},       {"DOC/A.BAT", true},
        {"DOC/A.BAK", false},   {"DOC/OLD/A.TXT", false}, {"DOC/OLDER", true},
        {"SUB/A.TXT", false},
    };
    std::vector<bool> used(filter.includes.size());
    for (const Case &c : cases) EXPECT_EQ(zuv::filter_takes(filter, c.path, &used), c.taken) << c.path;
    EXPECT_EQ(used, (std::vector<bool>{true, true, false}));

    zuv::PathFilter only_excludes;
    only_excludes.excludes = {"*.BAK"};
    EXPECT_TRUE(zuv::filter_takes(only_excludes, "A.TXT"));
    EXPECT_FALSE(zuv::filter_takes(only_excludes, "a.bak"));
}

}  // namespace
