// The DOS code page of the native build. Names and comments in an archive
// are bytes of a DOS code page; Linux names files and shows text in UTF-8.
// glibc's iconv converts at the edges of the DOS personality, so that the
// module itself (matching, upper case, the password) keeps working on DOS
// bytes: the arguments come in converted to the page, names of paths go to
// the file system and everything printed goes to the console converted
// back. The page is 852 (Czech DOS) unless ZEDEVU_CODEPAGE names another;
// "raw" converts nothing, the way DOS emulators write names.
#ifndef ZEDEVU_CODE_PAGE_H
#define ZEDEVU_CODE_PAGE_H

#include <stddef.h>
#include <stdint.h>

// Opens the page and puts standard output behind the conversion; each of
// arguments[0..count-1] (the module's path first) is replaced by its form
// in the page. A character the page cannot spell apart from ASCII is
// marked in it (see typed_spellings); an argument that is no UTF-8, and a
// password the page cannot spell, stay as given. False, after a line on
// standard error, when iconv does not know the page or the page could turn
// a name into another path.
bool start_code_page(int count, char **arguments);

// A component of a path (length bytes) that holds such a marked character,
// typed on the command line or at the console, stands for a host name of
// exactly the typed bytes: those are put in spellings (at most capacity),
// each once, whatever case the module gave the ASCII letters. 0 for any
// other component. The console shows a marked character as typed.
size_t typed_spellings(const char *component, size_t length, const char **spellings, size_t capacity);

// iconv's name of a page given as a number ("852" is "CP852": iconv knows
// most pages as "852" as well, but not every one); any other name goes to
// iconv as it is. The packer names its pages so too. False when the name
// does not fit.
bool iconv_name(const char *name, char *out, size_t capacity);

// One component of a path, length bytes of the page, as the host spells it
// (NUL-terminated in host, capacity bytes); false when it does not fit or
// would not stay one component of its directory.
bool host_spelling(const char *component, size_t length, char *host, size_t capacity);
// Whether a component's host spelling (host_length bytes, converted from
// the DOS bytes dos) stays one component of its directory: no '/' and no
// NUL in it, and "." or ".." only where the DOS bytes are those very dots.
bool host_component_is_sound(const char *dos, size_t dos_length, const char *host, size_t host_length);

// Whether two host names are the same without regard to case: the letters
// of all of Unicode where both are UTF-8, ASCII letters otherwise.
bool same_name_ignoring_case(const char *a, const char *b);
// A hash that names equal without regard to case share (the same case
// mapping as above), for finding a name among many without comparing it
// with each.
uint64_t name_case_hash(const char *name);

// The next byte of console input in the page, read_host_char giving the
// bytes as typed. ASCII comes through as it is; from a line's first other
// byte up to its end (or any control character) the text is converted
// whole, as an argument is, and stays as typed where the page cannot spell
// it. Under raw every byte comes through as it is.
int console_char_in_page(int (*read_host_char)(void));

#endif
