// The help text and switch errors, whole outputs compared.
#include <gtest/gtest.h>

#include "harness.h"

namespace {

// Runs the binary in an empty temporary directory and compares its complete output and exit code,
// so one changed character in the help fails a test. This text is expected right after the banner,
// or after the error line when a switch is unknown. The last test calls the program with no
// arguments and expects neither banner nor help.
const char USAGE[] =
    "Spousteni: ZEDEVU [-prikaz] [-prepinac(e)] [adresar\\] [soubor(y)]\n"
    "\n"
    "Prikazy:\n"
    "e: rozbalit soubory z archivu        v: podrobne vypsat obsah archivu\n"
    "l: vypsat obsah archivu              x: rozbalit soubory do puvodnich adresaru\n"
    "t: zkontrolovat obsah archivu\n"
    "\n"
    "Prepinace:\n"
    "a: zobrazovat ridici sekvence ANSI   m: automaticky zakladat adresare\n"
    "b: vyzadat si cilovy adresar         n: pouze nove (neexistujici) soubory\n"
    "c: neporovnavat datum/cas            o: bez overovani prepisovat soubory\n"
    "d: vyuzit specialni display program  p: porovnavat i cesty k souborum\n"
    "f: jen novejsi (existujici) soubory  s: neoverovat bezpecnostni obalku\n"
    "g: desifrovat pomoci hesla           u: jen novejsi a neexistujici soubory\n"
    "i: nezobrazovat postup rozbalovani   w: preskocit dotaz, zda rozbalit archiv\n"
    "k: nezkracene verze hlaseni          y: predpokladat ANO na vsechny dotazy\n"
    "\n"
    "Dalsi informace o samorozbalovacim modulu tohoto archivu ziskate na adrese:\n"
    "Projekt ZEDEVU, samorozbalovaci modul ZUV archivu (zdroje v repozitari)\n"
    "\n"
    "Distribuce: modul dostavate s archivem od jeho autora.\n"
    "Na autory modulu se prosim neobracejte s dotazy k instalovanemu programu.\n";

// The help never opens the archive, so a missing module file is fine.
TEST(Help, QuestionMarkAndHPrintBannerAndUsage) {
    e2e::TempDir dir;
    // Both switch characters and both cases of H are tried, and the last entry puts the question
    // mark behind a command letter.
    for (const char *argument : {"-?", "/h", "-H", "-e?"}) {
        e2e::RunResult result = e2e::run_zedevu("DIR\\SETUP.EXE", {argument}, dir.path());
        // The module was given as DIR\SETUP.EXE, yet the banner is expected to show only
        // SETUP.EXE.
        EXPECT_EQ(result.output, e2e::banner("SETUP.EXE") + USAGE) << argument;
        EXPECT_EQ(result.exit_code, 0) << argument;
    }
}

TEST(Help, AnUnknownLetterWinsOverTheHelp) {
    e2e::TempDir dir;
    // The bad letter stands alone, after the question mark and after a valid command, so the
    // program has to look past both before it decides.
    for (const char *argument : {"-q", "-?q", "/eq"}) {
        e2e::RunResult result = e2e::run_zedevu("SETUP.EXE", {argument}, dir.path());
        // The letter is given in lower case and reported as a capital Q.
        EXPECT_EQ(result.output, e2e::banner("SETUP.EXE") + "Chybny prepinac nebo prikaz: Q\n\n" + USAGE) << argument;
        // The same help is printed as for a plain request; the exit code 1 tells them apart.
        EXPECT_EQ(result.exit_code, 1) << argument;
    }
}

TEST(Help, WithoutAModuleTheNativeProgramSaysHowToCallIt) {
    e2e::TempDir dir;
    // run_zedevu would put a module name first, so the bare call goes through run.
    e2e::RunResult result = e2e::run(ZEDEVU_BINARY, {}, dir.path());
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors, "usage: zedevu MODULE [ARGUMENT...]\n");
    EXPECT_EQ(result.exit_code, 1);
}

}  // namespace
