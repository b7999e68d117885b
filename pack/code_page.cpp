// The packer's code page: UTF-8 to a DOS code page and back with iconv.
#include "code_page.h"

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <wctype.h>

#include "platform/posix/code_page.h"

namespace zuv {

namespace {

// One UTF-32 character in the code page; false when the page lacks it.
bool page_bytes(CodePage &page, uint32_t character, std::string &out) {
    // The bytes are laid out low byte first by hand to match the "UTF-32LE" that to_page was
    // opened with, whatever the host's byte order: U+00E9 becomes E9 00 00 00.
    unsigned char in[4] = {(unsigned char)character, (unsigned char)(character >> 8),
                           (unsigned char)(character >> 16), (unsigned char)(character >> 24)};
    char buffer[8];
    char *in_at = (char *)in, *out_at = buffer;
    size_t in_left = sizeof in, out_left = sizeof buffer;
    // With null buffers iconv only returns to its initial shift state, so nothing from the
    // previous character, converted or failed, affects this one.
    iconv(page.to_page, nullptr, nullptr, nullptr, nullptr);
    if (iconv(page.to_page, &in_at, &in_left, &out_at, &out_left) == (size_t)-1) return false;
    // A stateful page may need its closing shift.
    if (iconv(page.to_page, nullptr, nullptr, &out_at, &out_left) == (size_t)-1) return false;
    // Appended only once both conversions have succeeded: on false, out is as the caller passed
    // it.
    out.append(buffer, (size_t)(out_at - buffer));
    return true;
}

// utf8 holds just the bytes of the one character. The number has at least four hex digits and
// grows when needed: U+00E9, U+1F600.
std::string describe(const std::string &utf8, uint32_t character, const std::string &page_name) {
    char code[16];
    snprintf(code, sizeof code, "U+%04X", (unsigned)character);
    return "'" + utf8 + "' (" + code + ") is not in code page " + page_name;
}

}  // namespace

bool open_code_page(CodePage &page, const std::string &name) {
    // Closing first lets an open page be reopened under another name without leaking its
    // descriptors.
    close_code_page(page);
    page.name = name;
    char page_name[64];
    if (!iconv_name(name.c_str(), page_name, sizeof page_name)) return false;
    page.from_utf8 = iconv_open("UTF-32LE", "UTF-8");
    page.to_page = iconv_open(page_name, "UTF-32LE");
    page.from_page = iconv_open("UTF-8", page_name);
    // Failure here is not fatal: unicode_case stays 0 and to_code_page falls back to upper-casing
    // ASCII letters alone.
    page.unicode_case = newlocale(LC_CTYPE_MASK, "C.UTF-8", (locale_t)0);
    // One missing direction fails the whole page, and closing releases whichever descriptors did
    // open.
    if (page.from_utf8 == (iconv_t)-1 || page.to_page == (iconv_t)-1 || page.from_page == (iconv_t)-1) {
        close_code_page(page);
        return false;
    }
    return true;
}

void close_code_page(CodePage &page) {
    // Closed descriptors go back to -1, so closing twice, or closing a page that opened only in
    // part, does nothing more.
    for (iconv_t *cd : {&page.from_utf8, &page.to_page, &page.from_page})
        if (*cd != (iconv_t)-1) {
            iconv_close(*cd);
            *cd = (iconv_t)-1;
        }
    if (page.unicode_case) freelocale(page.unicode_case);
    page.unicode_case = (locale_t)0;
}

PageText to_code_page(CodePage &page, const std::string &utf8, bool upper) {
    PageText result;
    char *in_at = const_cast<char *>(utf8.data());
    size_t in_left = utf8.size();
    iconv(page.from_utf8, nullptr, nullptr, nullptr, nullptr);
    while (in_left > 0) {
        // One character at a time: four bytes of room take exactly one.
        unsigned char out[4];
        char *out_at = (char *)out, *start = in_at;
        size_t out_left = sizeof out;
        size_t done = iconv(page.from_utf8, &in_at, &in_left, &out_at, &out_left);
        // A full buffer means a character came out, even if done is -1 because more input is
        // waiting or a bad byte follows it. Such a byte is then met on the next pass, with nothing
        // written.
        if (out_left != 0) {
            // Not UTF-8 here (or a sequence cut off at the end): one byte
            // is passed over.
            if (done == (size_t)-1 && errno != E2BIG) {
                result.utf8 = false;
                if (result.problem.empty()) {
                    char text[48];
                    // On a bad sequence iconv leaves in_at at its start, so this is the offending
                    // byte. Only the first problem is kept.
                    snprintf(text, sizeof text, "byte 0x%02X is not UTF-8", (unsigned char)*in_at);
                    result.problem = text;
                }
                result.text += '_';
                result.key += '_';
                in_at++;
                in_left--;
                iconv(page.from_utf8, nullptr, nullptr, nullptr, nullptr);
            }
            continue;
        }
        uint32_t character = out[0] | out[1] << 8 | out[2] << 16 | (uint32_t)out[3] << 24;
        uint32_t upper_character = character;
        // The mapping is one character to one, so a letter whose upper case would take two, such
        // as ß, stays itself.
        if (page.unicode_case) upper_character = (uint32_t)towupper_l((wint_t)character, page.unicode_case);
        else if (character >= 'a' && character <= 'z') upper_character = character - 'a' + 'A';
        std::string as_given, as_upper;
        // The character as given must be in the page even when upper is set and only its capital
        // would be stored.
        if (!page_bytes(page, character, as_given)) {
            if (result.problem.empty())
                result.problem = describe(std::string(start, (size_t)(in_at - start)), character, page.name);
            result.text += '_';
            result.key += '_';
            continue;
        }
        // A letter whose upper case the page lacks stays as it is.
        if (!page_bytes(page, upper_character, as_upper)) as_upper = as_given;
        // In code page 437, é (0x82) gets the key É (0x90), but à (0x85) keeps 0x85 because that
        // page has no À.
        result.text += upper ? as_upper : as_given;
        result.key += as_upper;
    }
    return result;
}

PagePassword password_in_page(CodePage &page, const std::string &given) {
    PageText text = to_code_page(page, given, false);
    // This test comes first because bad UTF-8 also sets problem, yet for a password it is no
    // error.
    if (!text.utf8) return {given, ""};
    // The text with '_' in it is dropped, so a password is never silently altered.
    if (!text.problem.empty()) return {given, text.problem};
    return {text.text, ""};
}

PagePassword password_in_page(const std::string &page_name, const std::string &given) {
    CodePage page;
    if (!open_code_page(page, page_name)) return {given, "code page " + page_name + " cannot be opened"};
    PagePassword password = password_in_page(page, given);
    close_code_page(page);
    return password;
}

std::string from_code_page(CodePage &page, const std::string &bytes) {
    std::string result;
    char *in_at = const_cast<char *>(bytes.data());
    size_t in_left = bytes.size();
    iconv(page.from_page, nullptr, nullptr, nullptr, nullptr);
    while (in_left > 0) {
        char buffer[256];
        char *out_at = buffer;
        size_t out_left = sizeof buffer;
        size_t done = iconv(page.from_page, &in_at, &in_left, &out_at, &out_left);
        // Appended before the error check: the bytes ahead of a failing one are already converted.
        // A full buffer (E2BIG) just leads to another round.
        result.append(buffer, (size_t)(out_at - buffer));
        if (done == (size_t)-1 && errno != E2BIG) {
            result += '?';
            in_at++;
            in_left--;
            iconv(page.from_page, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return result;
}

std::string upper_ascii(std::string text) {
    // A plain range test, not toupper, keeps the locale out of it: code-page bytes from 0x80 up
    // pass unchanged.
    for (char &c : text)
        if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    return text;
}

}  // namespace zuv
