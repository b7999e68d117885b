// The packer's code page: names and comments come from Linux in UTF-8 and
// are stored in the DOS code page the archive is meant for, converted by
// glibc's iconv.
#ifndef ZUV_CODE_PAGE_H
#define ZUV_CODE_PAGE_H

#include <iconv.h>
#include <locale.h>

#include <string>

namespace zuv {

// One open code page: the two iconv directions through UTF-32 (so that
// each character is converted, and can fail, on its own) and the locale
// whose case mapping covers all of Unicode whatever the user's locale is.
struct CodePage {
    std::string name;               // as given: "852", "CP437", "IBM866"...
    iconv_t from_utf8 = (iconv_t)-1;  // UTF-8 to UTF-32
    iconv_t to_page = (iconv_t)-1;    // UTF-32 to the code page
    iconv_t from_page = (iconv_t)-1;  // the code page to UTF-8, for messages and the name map
    locale_t unicode_case = (locale_t)0;
};

// Opens name ("852" and the like, or any name iconv knows); false when
// iconv does not know it.
bool open_code_page(CodePage &page, const std::string &name);
void close_code_page(CodePage &page);

// A text converted to the code page.
struct PageText {
    std::string text;     // as stored: upper case when asked for
    std::string key;      // upper case always: what DOS compares names by
    std::string problem;  // the first character that could not be converted, described; empty when none
    bool utf8 = true;     // false: a byte of the text is no UTF-8
};

// Converts utf8. A character the code page lacks, or a byte that is no
// UTF-8, is described in problem and becomes '_'. upper: letters in upper
// case where the code page has the upper-case letter.
PageText to_code_page(CodePage &page, const std::string &utf8, bool upper);

// A password as DOS has it: DOS users type it in the code page, and the
// key is made of those bytes, so zuv makes it of the same ones, as zedevu
// does with a password typed on its command line. Text that is no UTF-8 is
// taken as the page's bytes already and stays as given.
struct PagePassword {
    std::string bytes;    // the password in the page; as given when problem is set
    std::string problem;  // the first character the page lacks, described; empty when none
};
PagePassword password_in_page(CodePage &page, const std::string &given);
// The same for the page named page_name, which must be one iconv knows.
PagePassword password_in_page(const std::string &page_name, const std::string &given);

// Code-page bytes back in UTF-8 (a byte iconv cannot take becomes '?').
std::string from_code_page(CodePage &page, const std::string &bytes);

// ASCII letters in upper case, every other byte as it is.
std::string upper_ascii(std::string text);

}  // namespace zuv

#endif
