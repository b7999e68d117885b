// Shell-style globs over archive paths: a pattern becomes a row of tokens,
// and the path is run through them as through a small automaton (the set
// of tokens reached so far, moved on one character at a time), so that a
// pattern of many stars costs its length times the path's, never more.
#include "path_glob.h"

#include <locale.h>
#include <stdint.h>
#include <wctype.h>

#include <algorithm>

namespace zuv {

namespace {

// A byte that begins no UTF-8 character stands for itself in this range,
// which no character of a valid text reaches.
const uint32_t LONE_BYTE_BASE = 0x110000;

// The characters of a UTF-8 text.
std::vector<uint32_t> characters_of(const std::string &text) {
    std::vector<uint32_t> out;
    const unsigned char *at = (const unsigned char *)text.data(), *end = at + text.size();
    while (at < end) {
        unsigned char lead = *at;
        int length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
        uint32_t character = length == 1 ? lead : length == 2 ? lead & 0x1Fu : length == 3 ? lead & 0x0Fu : lead & 0x07u;
        bool whole = length > 0 && end - at >= length;
        for (int i = 1; whole && i < length; i++) {
            whole = (at[i] & 0xC0) == 0x80;
            character = character << 6 | (at[i] & 0x3Fu);
        }
        if (!whole) {
            out.push_back(LONE_BYTE_BASE + lead);
            at++;
            continue;
        }
        out.push_back(character);
        at += length;
    }
    return out;
}

// Unicode's lower case, whatever the user's locale is.
uint32_t folded(uint32_t character) {
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", (locale_t)0);
    if (character >= LONE_BYTE_BASE) return character;
    if (unicode) return (uint32_t)towlower_l((wint_t)character, unicode);
    return character >= 'A' && character <= 'Z' ? character - 'A' + 'a' : character;
}

enum TokenKind { LITERAL, ANY_ONE, SET, STAR, GLOBSTAR };

struct Range {
    uint32_t low, high;
};

struct Token {
    TokenKind kind;
    uint32_t character;         // LITERAL: folded
    std::vector<Range> ranges;  // SET
    bool negated;               // SET
    bool may_be_no_component;   // GLOBSTAR as a whole component before a '/': may skip that '/' too
};

bool in_set(const Token &token, uint32_t character) {
    uint32_t lower = folded(character);
    bool found = false;
    for (const Range &range : token.ranges)
        found = found || (character >= range.low && character <= range.high) ||
                (lower >= folded(range.low) && lower <= folded(range.high));
    return found != token.negated;
}

// A set from the '[' at pattern[at]; false when it is never closed, and the
// '[' is then itself.
bool read_set(const std::vector<uint32_t> &pattern, size_t &at, Token &token) {
    size_t i = at + 1;
    token.kind = SET;
    token.negated = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
    if (token.negated) i++;
    size_t first = i;
    for (; i < pattern.size() && (pattern[i] != ']' || i == first); i++) {
        uint32_t low = pattern[i], high = low;
        if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
            high = pattern[i + 2];
            i += 2;
        }
        token.ranges.push_back({low, high});
    }
    if (i >= pattern.size()) return false;
    at = i;
    return true;
}

std::vector<Token> tokens_of(const std::string &text) {
    std::vector<uint32_t> pattern = characters_of(text);
    for (uint32_t &c : pattern)
        if (c == '\\') c = '/';
    if (!pattern.empty() && pattern.back() == '/') pattern.pop_back();
    std::vector<Token> tokens;
    for (size_t at = 0; at < pattern.size(); at++) {
        Token token{LITERAL, 0, {}, false, false};
        uint32_t c = pattern[at];
        if (c == '*') {
            size_t first = at;
            while (at + 1 < pattern.size() && pattern[at + 1] == '*') at++;
            token.kind = at > first ? GLOBSTAR : STAR;
            bool starts_component = first == 0 || pattern[first - 1] == '/';
            token.may_be_no_component =
                token.kind == GLOBSTAR && starts_component && at + 1 < pattern.size() && pattern[at + 1] == '/';
        } else if (c == '?') {
            token.kind = ANY_ONE;
        } else if (c != '[' || !read_set(pattern, at, token)) {
            token = Token{LITERAL, folded(c), {}, false, false};
        }
        tokens.push_back(token);
    }
    return tokens;
}

// Adds what each reached token reaches without taking a character: a star
// may take none, and a whole-component "**/" none with its '/'.
void close_over_empty(const std::vector<Token> &tokens, std::vector<char> &reached) {
    for (size_t i = 0; i < tokens.size(); i++) {
        if (!reached[i]) continue;
        if (tokens[i].kind == STAR || tokens[i].kind == GLOBSTAR) reached[i + 1] = 1;
        if (tokens[i].may_be_no_component) reached[i + 2] = 1;
    }
}

bool tokens_match(const std::vector<Token> &tokens, const std::vector<uint32_t> &path) {
    std::vector<char> reached(tokens.size() + 1), next(tokens.size() + 1);
    reached[0] = 1;
    close_over_empty(tokens, reached);
    for (uint32_t c : path) {
        std::fill(next.begin(), next.end(), 0);
        bool any = false;
        for (size_t i = 0; i < tokens.size(); i++) {
            if (!reached[i]) continue;
            const Token &token = tokens[i];
            bool slash = c == '/';
            switch (token.kind) {
            case LITERAL: next[i + 1] |= token.character == folded(c); break;
            case ANY_ONE: next[i + 1] |= !slash; break;
            case SET: next[i + 1] |= !slash && in_set(token, c); break;
            case STAR: next[i] |= !slash; break;
            case GLOBSTAR: next[i] = 1; break;
            }
            any = any || next[i] || next[i + 1];
        }
        if (!any) return false;
        close_over_empty(tokens, next);
        reached.swap(next);
    }
    return reached[tokens.size()] != 0;
}

}  // namespace

bool glob_matches(const std::string &pattern, const std::string &path) {
    return tokens_match(tokens_of(pattern), characters_of(path));
}

bool glob_selects(const std::string &pattern, const std::string &path) {
    std::vector<Token> tokens = tokens_of(pattern);
    std::vector<uint32_t> characters = characters_of(path);
    for (size_t end = 0; end <= characters.size(); end++) {
        if (end < characters.size() && characters[end] != '/') continue;
        std::vector<uint32_t> leading(characters.begin(), characters.begin() + (long)end);
        if (tokens_match(tokens, leading)) return true;
    }
    return false;
}

bool filter_takes(const PathFilter &filter, const std::string &path, std::vector<bool> *used) {
    bool included = filter.includes.empty();
    for (size_t i = 0; i < filter.includes.size(); i++) {
        if (!glob_selects(filter.includes[i], path)) continue;
        included = true;
        if (used) (*used)[i] = true;
    }
    if (!included) return false;
    for (const std::string &exclude : filter.excludes)
        if (glob_selects(exclude, path)) return false;
    return true;
}

}  // namespace zuv
