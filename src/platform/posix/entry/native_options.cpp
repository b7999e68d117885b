// --help and --version of the native program. The module's own help (-?)
// is Czech and DOS-shaped; this is the English text a Linux user looks for
// first, with what the extractor's manual page says at more length.
#include "platform/posix/entry/native_options.h"

#include <stdio.h>
#include <string.h>

#include "project_version.h"

static const char NATIVE_HELP[] =
    "usage: zedevu MODULE [ARGUMENT...]\n"
    "       zedevu --help | --version\n"
    "\n"
    "Runs a ZEDEVU self-extracting DOS file on Linux. MODULE is that file\n"
    "(SETUP.EXE, say): a DOS program with a ZUV archive behind it; a MODULE\n"
    "that does not begin with MZ is read as a plain archive (zuv --archive-only).\n"
    "The ARGUMENTs are the module's own DOS command line, unchanged:\n"
    "\n"
    "  [-command] [-switch(es)] [directory\\] [file(s)]\n"
    "\n"
    "Commands (the first given decides; x when there is none):\n"
    "  e  extract the members under their base names, without paths\n"
    "  l  list the archive\n"
    "  t  test the archive: check every member's CRC, write nothing\n"
    "  v  list the archive in detail\n"
    "  x  extract the members into their stored directories\n"
    "Switches:\n"
    "  a  show ANSI control sequences in names and comments unfiltered\n"
    "  b  ask for the target directory\n"
    "  c  do not compare dates (with f or u)\n"
    "  d  run the display program ZUV$DISP.EXE for the progress\n"
    "  f  freshen: only newer versions of files that exist\n"
    "  g  decrypt with the password that follows the letter (-gSECRET)\n"
    "  i  do not show the progress percentage\n"
    "  k  the long messages, with each member's size\n"
    "  m  create missing directories without asking\n"
    "  n  only new files, that do not exist yet\n"
    "  o  overwrite existing files without asking\n"
    "  p  match the file specs against the stored paths too\n"
    "  s  do not verify the security envelope\n"
    "  u  update: new files and newer versions of existing ones\n"
    "  w  do not ask whether to extract the archive\n"
    "  y  assume Yes to every question\n"
    "  z  accepted, does nothing\n"
    "  *  with y: print nothing at all\n"
    "  ?  or h: the module's own help text, in Czech\n"
    "Switches begin with - or / (the first one used holds for the run), letters\n"
    "may share one argument (-xy), and a doubled switch character (--) ends\n"
    "them. The target directory ends in \\ or, natively, / (out/); file\n"
    "specs take the DOS wildcards * and ?; without one every member\n"
    "is taken.\n"
    "\n"
    "Questions are answered Ano (yes), Ne (no) or Konec (quit), or the\n"
    "beginning of one, in any case. All messages are the module's own, in Czech.\n"
    "\n"
    "Exit status: 0 after a normal run and after a help text; 1 after a fatal\n"
    "message, a bad switch, Ctrl-C, the answer Konec, No to \"Pokracovat s\n"
    "rozbalovanim?\", and a run that counted errors.\n"
    "\n"
    "Environment:\n"
    "  ZEDEVU_DRIVE_X   the Linux directory that the DOS drive X: stands for\n"
    "                   (ZEDEVU_DRIVE_C, ...); without it the drive is /\n"
    "  ZEDEVU_CODEPAGE  the DOS code page of the archive's names and comments,\n"
    "                   shown and written as UTF-8: 852 (the default), 437,\n"
    "                   850 or any other iconv knows; raw for the bytes as they are\n"
    "  TZ               the time zone in which the members' DOS times are local\n"
    "\n"
    "binfmt: with the format registered for the ZDVU marker of the stub (see\n"
    "zedevu(1); the Debian package does it through binfmt-support),\n"
    "./SETUP.EXE -l runs as zedevu ./SETUP.EXE -l.\n"
    "A module file really named --help or --version is given as ./--help.\n";

// Compares the whole argument, case included, and looks at nothing after it: --HELP, --help=x and
// ./--help all give -1, and the last is how a module file of that name gets through. The argument
// must not be null, since strcmp reads it at once. A caller has to test for -1 and not for zero or
// nonzero, because 0 here means that the option was answered.
int answer_native_option(const char *argument) {
    if (strcmp(argument, "--help") == 0) {
        // fputs takes the text as it is, so a percent sign added to the help needs no doubling,
        // and it appends no line feed beyond the text's own last one. The output may still be in
        // stdio's buffer on return, so the process has to end through exit or a return from main
        // for it to appear.
        fputs(NATIVE_HELP, stdout);
        return 0;
    }
    if (strcmp(argument, "--version") == 0) {
        // ZEDEVU_VERSION has to be a character string, as %s reads it through a pointer; a bare
        // number there would not do.
        printf("zedevu (ZEDEVU) %s\n", ZEDEVU_VERSION);
        return 0;
    }
    // Nothing has been printed at this point, and -1 cannot be mistaken for the exit code 0 of an
    // answered option.
    return -1;
}
