// Argument classification, switch letters and the default-switch line.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "control/control.h"
#include "output/output.h"

namespace {

// The password is set after the module reset because the tests build a std::string from it, which
// needs a valid pointer even when no -g was given.
void reset_options() {
    reset_module_state();
    run.options.password = "";
}

// An owned copy of what run.options holds after parsing, used both for the wanted and the actual
// result. The strings are copies, so they outlast the next reset.
struct Classified {
    std::string target_dir;
    std::vector<std::string> specs;
    std::string switches;  // the letters that are on, in table order
    std::string password;
};

// Arguments are fed in order into the shared run.options, since the meaning of one depends on
// those before it. The reset comes first so that nothing carries over from an earlier case.
Classified classify(const std::vector<const char *> &arguments) {
    reset_options();
    for (const char *argument : arguments) classify_argument(argument);
    Classified out;
    out.target_dir = run.options.target_dir;
    for (int i = 0; i < run.options.raw_spec_count; i++) out.specs.push_back(run.options.raw_specs[i]);
    // The scan stops at 'H', so the help flag never shows up in this string; it has its own test
    // below.
    for (const char *letter = SWITCH_LETTERS; *letter && *letter != 'H'; letter++)
        if (switch_on(*letter)) out.switches += *letter;
    out.password = run.options.password;
    return out;
}

// The target directory comes before the first file spec and ends in a
// backslash or a colon; the switch character is fixed once.
TEST(ClassifyArgument, SortsTargetDirectoryFileSpecsAndSwitches) {
    // A doubled switch character ends the switches: in "/", "--", "//", "/l" the first argument
    // fixes '/', which makes "--" a file spec, and after "//" even "/l" is one. The letter g takes
    // the rest of its argument as the password with its case kept, so "-gy" gives "y" and leaves Y
    // off, while "-yg" sets both switches and an empty password.
    struct Case {
        std::vector<const char *> arguments;
        Classified want;
    } cases[] = {
        {{"D:\\OUT\\", "*.TXT"}, {"D:\\OUT\\", {"*.TXT"}, "", ""}},
        {{"*.TXT", "D:\\OUT\\"}, {"", {"*.TXT", "D:\\OUT\\"}, "", ""}},
        {{"A:", "B:"}, {"A:", {"B:"}, "", ""}},
        {{"-e", "/y"}, {"", {"/y"}, "E", ""}},
        {{"/e", "-y", "/x"}, {"", {"-y"}, "EX", ""}},
        {{"--", "-t"}, {"", {"-t"}, "", ""}},
        {{"/", "--", "//", "/l"}, {"", {"--", "/l"}, "", ""}},
        {{"-gy"}, {"", {}, "G", "y"}},
        {{"-yg"}, {"", {}, "GY", ""}},
        {{"-eGPass-Word", "x"}, {"", {"x"}, "EG", "Pass-Word"}},
        {{"-abcdfikmnopsuwz*"}, {"", {}, "ABCDFIKMNOPSUWZ*", ""}},
        {{"OUT\\", "-l", "A\\"}, {"OUT\\", {"A\\"}, "L", ""}},
    };
    for (const Case &c : cases) {
        Classified got = classify(c.arguments);
        std::string label = c.arguments[0];
        EXPECT_EQ(got.target_dir, c.want.target_dir) << label;
        EXPECT_EQ(got.specs, c.want.specs) << label;
        EXPECT_EQ(got.switches, c.want.switches) << label;
        EXPECT_EQ(got.password, c.want.password) << label;
    }
}

// '?' and 'H' share one flag, in either case.
TEST(ClassifyArgument, HelpLettersShareAFlag) {
    // Each spelling starts from a fresh reset inside classify, so it has to set the shared flag by
    // itself.
    for (const char *argument : {"-?", "-h", "/H"}) {
        classify({argument});
        EXPECT_TRUE(run.options.help_requested) << argument;
        EXPECT_TRUE(switch_on('?')) << argument;
        EXPECT_TRUE(switch_on('H')) << argument;
    }
}

// The default-switch line: at most 80 characters, words split at blanks
// only, the rest of a longer line shown.
TEST(ApplyCommentSwitches, TakesTheFirstLineAsArguments) {
    // The limit counts the characters after "))". With 78 blanks, "-e" fills places 79 and 80 and
    // is taken, leaving "ABC" to be shown; with 79 blanks only the '-' fits, so no switch is set
    // and the text shown begins with "e". A tab does not split words, hence the single spec
    // "A\tB".
    struct Case {
        std::string comment;
        std::string shown;
        Classified want;
    } cases[] = {
        {"no switches", "no switches", {"", {}, "", ""}},
        // Natively the target directory stays below the current directory.
        {"))-y -x D:\\DEST\\ *.DOC\nrest\n", "rest\n", {"DEST\\", {"*.DOC"}, "XY", ""}},
        {"))A\tB  C\n", "", {"", {"A\tB", "C"}, "", ""}},
        {"))A\tB  C", "", {"", {"A\tB", "C"}, "", ""}},
        {"))" + std::string(78, ' ') + "-e" + "ABC\nD", "ABC\nD", {"", {}, "E", ""}},
        {"))" + std::string(79, ' ') + "-e" + "\nD", "e\nD", {"", {}, "", ""}},
        {"))", "", {"", {}, "", ""}},
        {")) -gSECRET\n", "", {"", {}, "G", "SECRET"}},
    };
    for (const Case &c : cases) {
        reset_options();
        std::string shown = apply_comment_switches(c.comment.c_str());
        Classified got;
        got.target_dir = run.options.target_dir;
        for (int i = 0; i < run.options.raw_spec_count; i++) got.specs.push_back(run.options.raw_specs[i]);
        for (const char *letter = SWITCH_LETTERS; *letter && *letter != 'H'; letter++)
            if (switch_on(*letter)) got.switches += *letter;
        EXPECT_EQ(shown, c.shown) << c.comment;
        EXPECT_EQ(got.target_dir, c.want.target_dir) << c.comment;
        EXPECT_EQ(got.specs, c.want.specs) << c.comment;
        EXPECT_EQ(got.switches, c.want.switches) << c.comment;
        EXPECT_EQ(std::string(run.options.password), c.want.password) << c.comment;
    }
}

// Natively an archive cannot switch on the display program.
TEST(ApplyCommentSwitches, TheDisplayProgramStaysOffNatively) {
    reset_options();
    apply_comment_switches("))-dl\n");
    EXPECT_FALSE(switch_on('D'));
    EXPECT_TRUE(switch_on('L'));
    // A D given on the command line must survive the same letter in the archive's comment.
    reset_options();
    classify_argument("-d");
    apply_comment_switches("))-d\n");
    EXPECT_TRUE(switch_on('D'));
}

TEST(ConsoleText, TrimAndUppercase) {
    struct Case {
        const char *in, *trimmed;
    } cases[] = {{"  \t a b \t", "a b"}, {" \t \t", ""}, {"ab", "ab"}, {"", ""}, {"\tx", "x"}};
    for (const Case &c : cases) {
        // trim_blanks works in place, so each literal is copied first; a new case must fit in 31
        // characters plus the terminator.
        char text[32];
        strcpy(text, c.in);
        trim_blanks(text);
        EXPECT_STREQ(text, c.trimmed) << c.in;
    }
    // Only the letters a to z change: the byte 0xE1 and the '~' stay as they are.
    char text[] = "a:\\out\\\xe1z~";
    to_upper_text(text);
    EXPECT_STREQ(text, "A:\\OUT\\\xe1Z~");
}

}  // namespace

namespace {

// Paths confined below their start: drive, root and parent parts go.
TEST(KeepInside, DropsEveryPartThatLeadsOut) {
    // A ".." part is dropped without cancelling the part before it, so "A\..\..\B" becomes "A\B"
    // and not "B". Only a part that is exactly ".." counts, which is why "A..B" and "..C" stay.
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"D:\\DEST\\", "DEST\\"}, {"\\\\X.TXT", "X.TXT"},   {"..\\SUB\\X.TXT", "SUB\\X.TXT"},
        {"A\\..\\..\\B", "A\\B"}, {"C:..\\..\\", ""},       {"A..B\\..C\\", "A..B\\..C\\"},
        {"OUT\\", "OUT\\"},       {"A\\\\B", "A\\B"},       {"..", ""},
        {"C:", ""},               {"A\\..", "A\\"},         {"", ""},
    };
    for (const Case &c : cases) {
        char path[64];
        strcpy(path, c.in);
        keep_inside(path);
        EXPECT_STREQ(path, c.out) << c.in;
    }
}

// Natively the default-switch line cannot send the files out of the
// current directory.
TEST(ApplyCommentSwitches, TheTargetDirectoryStaysInsideNatively) {
    reset_options();
    // The drive, the root backslash and the ".." all go, leaving "ETC\", whose final backslash
    // still marks it as the target directory.
    apply_comment_switches("))-y C:\\..\\ETC\\\n");
    EXPECT_STREQ(run.options.target_dir, "ETC\\");
}

}  // namespace
