// The packer's name map read back.
#include "read/name_map.h"

#include <errno.h>
#include <string.h>

#include <fstream>

namespace zuv {

namespace {

// Reads a name map into a table from stored paths to original components, then uses it to rename
// paths. Each line is split at its tab, both sides are cut into components, and the original's
// last ones are paired with the stored ones, with an entry for every leading part of the stored
// path. A lookup tries the longest leading part first. Splitting keeps empty parts ("a//b" gives
// three), so that the checks on a line can see them.
std::vector<std::string> components_of(const std::string &path, bool backslash_too) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '/' || (backslash_too && c == '\\')) {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    return parts;
}

// Joins the first count parts with '/'; count must not exceed the number of parts.
std::string joined(const std::vector<std::string> &parts, size_t count) {
    std::string path;
    for (size_t i = 0; i < count; i++) path += (i ? "/" : "") + parts[i];
    return path;
}

// The original of each stored component: the packer stores a path's last
// components (relative to its base, or without the root and "." parts),
// so they are the original path's last ones once "." and empty parts are
// gone.
bool add_line(NameMap &map, const std::string &line, std::string &fault) {
    size_t tab = line.find('\t');
    if (tab == std::string::npos || tab == 0 || tab + 1 == line.size()) {
        fault = "not a STORED<TAB>ORIGINAL line";
        return false;
    }
    // '\' separates in the stored name alone; in the original it is an ordinary character of a
    // name.
    std::vector<std::string> stored = components_of(line.substr(0, tab), true);
    std::vector<std::string> original;
    for (const std::string &part : components_of(line.substr(tab + 1), false))
        if (!part.empty() && part != ".") original.push_back(part);
    for (const std::string &part : stored)
        if (part.empty() || part == "." || part == "..") {
            fault = "the stored name has an empty, '.' or '..' part";
            return false;
        }
    if (original.size() < stored.size()) {
        fault = "the original path has fewer parts than the stored name";
        return false;
    }
    // Drops the leading parts that were not stored: for TREE\A.TXT, "tmp/./tree/a.txt" is reduced
    // to tree and a.txt. A ".." among the dropped parts does no harm, so the check comes after
    // this.
    original.erase(original.begin(), original.end() - (long)stored.size());
    for (const std::string &part : original)
        if (part == "..") {
            fault = "the original path has a '..' part";
            return false;
        }
    // The map is touched only once the line has passed all checks. Where two lines share a
    // directory, the later one sets its name.
    for (size_t length = 1; length <= stored.size(); length++)
        map.originals[joined(stored, length)] =
            std::vector<std::string>(original.begin(), original.begin() + (long)length);
    return true;
}

}  // namespace

bool read_name_map(const std::string &path, NameMap &map, std::string &error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": " + strerror(errno);
        return false;
    }
    size_t number = 0;
    for (std::string line; std::getline(in, line);) {
        number++;
        // The file is opened as binary, so a CR LF ending leaves its CR here. Blank lines are
        // skipped but still counted, to keep the number in a message right.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        std::string fault;
        if (!add_line(map, line, fault)) {
            error = path + ": line " + std::to_string(number) + ": " + fault;
            return false;
        }
    }
    // The loop also ends at the end of the file; bad() singles out a read error.
    if (in.bad()) {
        error = path + ": " + strerror(errno);
        return false;
    }
    return true;
}

std::string original_path(const NameMap &map, const std::string &stored) {
    if (map.originals.empty()) return stored;
    std::vector<std::string> parts = components_of(stored, false);
    // With only TREE mapped to tree, TREE/B.TXT is not found at length 2 but is at length 1, and
    // becomes tree/B.TXT. An entry holds as many names as its key has parts, so the remaining
    // parts start at length. Keys are compared exactly, case included.
    for (size_t length = parts.size(); length > 0; length--) {
        auto found = map.originals.find(joined(parts, length));
        if (found == map.originals.end()) continue;
        std::vector<std::string> restored = found->second;
        restored.insert(restored.end(), parts.begin() + (long)length, parts.end());
        return joined(restored, restored.size());
    }
    return stored;
}

}  // namespace zuv
