// The map zuv --dos-names --name-map writes ("STORED<TAB>ORIGINAL" lines),
// read back, so that extraction gives members their original names.
#ifndef ZUV_NAME_MAP_H
#define ZUV_NAME_MAP_H

#include <map>
#include <string>
#include <vector>

namespace zuv {

// Stored path (UTF-8, '/' between components, as listed) to the original
// names of its components. A line names a path and, through its parts,
// every directory it lies in: "TREE\LONGFI~1.TXT<TAB>tree/Long file.txt"
// also gives TREE back as tree.
struct NameMap {
    std::map<std::string, std::vector<std::string>> originals;
};

// Reads path; false with the reason in error (the file and line) when it
// cannot be read or a line is not such a mapping. An original component
// that would lead elsewhere ("..", "." or empty) makes its line a fault.
bool read_name_map(const std::string &path, NameMap &map, std::string &error);

// The path with the original names the map gives it, the longest mapped
// part first; as it is when the map knows none of it.
std::string original_path(const NameMap &map, const std::string &stored);

}  // namespace zuv

#endif
