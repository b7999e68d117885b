// Run control: classifying the arguments, the switch letters, the archive's
// default-switch line and the usage text.
#include <stdlib.h>
#include <string.h>

#include "control/control.h"
#include "output/output.h"
#include "platform/platform.h"

// The default-switch line lives for the whole run: the password and the
// file specs taken from it point into this copy.
static char comment_switches[COMMENT_SWITCH_MAX + 1];

void parse_switch_argument(const char *argument) {
    if (argument[1] == argument[0] && argument[2] == 0) {
        run.options.switches_ended = true;
        return;
    }
    for (const char *p = argument + 1; *p; p++) {
        char letter = upper_ascii(*p);
        int index = switch_index(letter);
        if (index < 0) {
            print_banner();
            // The letter may come from the archive's default-switch line; it
            // is quoted, never shown raw, so -a does not apply.
            printf("Chybny prepinac nebo prikaz: %c\n\n", shown_char((unsigned char)letter, false));
            print_usage();
            dos_exit(1);
        }
        run.options.flag[index] = true;
        if (letter == '?' || letter == 'H') run.options.help_requested = true;
        if (letter == 'G' && p[1]) {
            run.options.password = p + 1;
            return;
        }
    }
}

static bool looks_like_directory(const char *argument) {
    size_t length = strlen(argument);
    if (length == 0) return false;
    char last = argument[length - 1];
    return last == '\\' || last == ':' || dos_host_separator(last);
}

void host_separators_to_dos(char *path) {
    for (; *path; path++)
        if (dos_host_separator(*path)) *path = '\\';
}

void classify_argument(const char *argument) {
    char first = argument[0];
    if (!run.options.switches_ended) {
        if (!run.options.switch_char && (first == '-' || first == '/')) {
            run.options.switch_char = first;
            parse_switch_argument(argument);
            return;
        }
        if (run.options.switch_char && first == run.options.switch_char) {
            parse_switch_argument(argument);
            return;
        }
    }
    if (run.options.raw_spec_count == 0 && !run.options.target_dir[0] && looks_like_directory(argument)) {
        // Longer texts are cut to the 510 characters the buffer holds.
        size_t length = strlen(argument);
        if (length > TARGET_DIR_CAPACITY - 1) length = TARGET_DIR_CAPACITY - 1;
        memcpy(run.options.target_dir, argument, length);
        run.options.target_dir[length] = 0;
        host_separators_to_dos(run.options.target_dir);
        return;
    }
    if (run.options.raw_spec_count >= MAX_FILE_SPECS) fatal_error("Prilis mnoho parametru");
    run.options.raw_specs[run.options.raw_spec_count++] = argument;
}

const char *apply_comment_switches(const char *comment) {
    if (comment[0] != ')' || comment[1] != ')') return comment;
    const char *rest = comment + 2;
    int length = 0;
    while (length < COMMENT_SWITCH_MAX && rest[length] && rest[length] != '\n') {
        comment_switches[length] = rest[length] == ' ' ? 0 : rest[length];
        length++;
    }
    comment_switches[length] = 0;
    int display = switch_index('D');
    bool display_before = run.options.flag[display];
    for (int i = 0; i < length; i++) {
        if (comment_switches[i] && (i == 0 || !comment_switches[i - 1])) classify_argument(comment_switches + i);
    }
    // Where the archive is outside input it must not start a program of its
    // own choosing (it could be one it has just written), nor send the files
    // outside the current directory.
    if (!dos_comment_may_run_programs()) {
        run.options.flag[display] = display_before;
        keep_inside(run.options.target_dir);
    }
    rest += length;
    if (*rest == '\n') rest++;
    return rest;
}

static const char USAGE_LINE[] = "Spousteni: ZEDEVU [-prikaz] [-prepinac(e)] [adresar\\] [soubor(y)]\n";
static const char HELP_TEXT[] =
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

void print_usage(void) { printf("%s%s", USAGE_LINE, HELP_TEXT); }
