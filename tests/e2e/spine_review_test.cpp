// The run's spine where the native build must behave as the DOS stub does:
// console input read as a DOS text stream, and a module path that names a
// directory. Whole outputs and exit codes compared.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "harness.h"

namespace {

const std::string MODULE = "SETUP.EXE";
const uint32_t CREATED = zuv::dos_stamp(1996, 7, 5, 17, 22, 24);

std::string intro(const std::string &comment) {
    return e2e::banner(MODULE) + "Zpracovavam archiv: " + MODULE + "\nArchiv vytvoren   : 1996-07-05 17:22:24\n" + comment;
}

void write_module(const e2e::TempDir &dir, const std::string &comment) {
    zuv::MainHeader main;
    main.comment = comment;
    main.date_time = CREATED;
    e2e::write_file(dir.file(MODULE), zuv::make_sfx(zuv::minimal_stub(), zuv::build_archive(main, {})));
}

// The DOS text stream drops every carriage return before the program sees
// it, so input that holds only carriage returns up to its end is no line at
// all: the question ends the run as at the end of input, with no re-prompt.
// A carriage return inside a line vanishes as well.
TEST(SpineReview, CarriageReturnsAloneBeforeTheEndOfInputAreNoAnswer) {
    e2e::TempDir dir;
    write_module(dir, "");
    const std::string question = "Pokracovat s rozbalovanim? ";
    const std::string ask = "Kam se maji soubory rozbalit? (ENTER = aktivni adresar): ";
    struct Case {
        std::vector<std::string> arguments;
        std::string input;
        std::string after_intro;
        int exit_code;
    } cases[] = {
        {{}, "\r", question, 1},
        {{}, "\r\r", question, 1},
        {{}, "x\n\r", question + "Ano, Ne, nebo Konec? ", 1},
        {{}, "a\rno\n", question + "    0 soubor(u)\n", 0},
        {{}, "\ra\r\n", question + "    0 soubor(u)\n", 0},
        {{"-bl"}, "\r", ask, 1},
        {{"-bl"}, "\r\n", ask + "    0 soubor(u)\n", 0},
    };
    for (const Case &c : cases) {
        e2e::RunOptions options;
        options.input = c.input;
        e2e::RunResult result = e2e::run_zedevu(MODULE, c.arguments, dir.path(), options);
        std::string label = (c.arguments.empty() ? std::string("(none)") : c.arguments[0]) + " input of " +
                            std::to_string(c.input.size()) + " bytes";
        EXPECT_EQ(result.output, intro("") + c.after_intro) << label;
        EXPECT_EQ(result.exit_code, c.exit_code) << label;
    }
}

// DOS cannot open a directory as a file: a module path naming one gets the
// message for a module file that cannot be opened, not a read error.
TEST(SpineReview, AModulePathNamingADirectoryCannotBeOpened) {
    e2e::TempDir dir;
    ASSERT_EQ(mkdir(dir.file(MODULE).c_str(), 0777), 0);
    e2e::RunResult result = e2e::run_zedevu(MODULE, {"-l"}, dir.path());
    EXPECT_EQ(result.output, e2e::banner(MODULE) + "Zpracovavam archiv: " + MODULE + "\n\nNemohu otevrit " + MODULE + "\n");
    EXPECT_EQ(result.exit_code, 1);
}

}  // namespace
