// Shell-style globs over archive paths, for choosing what to pack and which
// members to list, test or extract.
//
// A path's components are separated by '/'; in a pattern '\' separates as
// well, since DOS paths are written so (no DOS name holds a '\').
//   *        any run of characters within one component
//   ?        one character other than '/'
//   [...]    one character of the set ('a-z' a range, '[!...]' or '[^...]'
//            one not in it; a ']' first in the set is itself)
//   **       any run of characters, '/' included; as a whole component
//            ("**/", "/**/") also none at all, so that "**/X" finds X at
//            every depth, the top one included
// Anything else is itself. Letters match whatever their case, in all of
// Unicode, as DOS names do; the texts are UTF-8 (a byte that is no UTF-8
// matches only itself). A '/' at a pattern's end is dropped.
#ifndef ZUV_PATH_GLOB_H
#define ZUV_PATH_GLOB_H

#include <string>
#include <vector>

namespace zuv {

// Whether pattern matches the whole of path.
bool glob_matches(const std::string &pattern, const std::string &path);

// Whether pattern matches path or a directory path lies in: "DOC" and
// "D*" select DOC/A.TXT as they select DOC.
bool glob_selects(const std::string &pattern, const std::string &path);

// Which paths a run takes: those selected by one of includes, or every
// path when there are none, and by none of excludes.
struct PathFilter {
    std::vector<std::string> includes;
    std::vector<std::string> excludes;
};

// Whether filter takes path. With used (one flag per include), also marks
// every include that selects path, taken or not, so that the caller can
// name the ones that selected nothing.
bool filter_takes(const PathFilter &filter, const std::string &path, std::vector<bool> *used = nullptr);

}  // namespace zuv

#endif
