// A Linux tree with one name of each kind DOS cannot hold, for the packer's
// name checks natively and under DOSBox: what it holds, and what a tree
// extracted from its --dos-names archive must hold, found through the
// name map.
#ifndef ZEDEVU_NAME_TREE_FIXTURE_H
#define ZEDEVU_NAME_TREE_FIXTURE_H

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"

namespace e2e {

// Paths below "tree", each file holding its own path as text.
inline const std::vector<std::string> &name_tree_files() {
    static const std::vector<std::string> files = {
        "README",                     // a name DOS holds
        "readme",                     // the same for DOS
        "LONGFILENAME1.TXT",          // not 8.3, twice alike once short
        "LONGFILENAME2.TXT",
        "bud-frogs.cow",
        "ls.1.gz",                    // a second dot
        "con.txt",                    // a device
        "my file",                    // a space
        "a+b.c",                      // a character DOS refuses
        "\xe6\x97\xa5.txt",           // a character code page 852 lacks
        "long directory/inner.txt",   // a directory renamed with what it holds
    };
    return files;
}

inline void write_name_tree(const std::string &root) {
    mkdir((root + "/tree").c_str(), 0755);
    mkdir((root + "/tree/long directory").c_str(), 0755);
    for (const std::string &file : name_tree_files()) write_file(root + "/tree/" + file, "tree/" + file + "\n");
}

// The extracted tree the originals and the name map ("STORED\tORIGINAL"
// lines) call for: relative paths with '/', directories ending in '/', as
// dosbox::tree_of lists them; a path not in the map is its upper case.
inline std::vector<std::pair<std::string, zuv::Bytes>> expected_name_tree(const std::string &map) {
    std::map<std::string, std::string> stored_of;
    for (size_t at = 0; at < map.size();) {
        size_t tab = map.find('\t', at), end = map.find('\n', at);
        std::string stored = map.substr(at, tab - at);
        std::replace(stored.begin(), stored.end(), '\\', '/');
        stored_of[map.substr(tab + 1, end - tab - 1)] = stored;
        at = end + 1;
    }
    auto stored = [&](const std::string &path) {
        auto found = stored_of.find(path);
        if (found != stored_of.end()) return found->second;
        std::string upper = path;
        for (char &c : upper)
            if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
        return upper;
    };
    std::vector<std::pair<std::string, zuv::Bytes>> tree = {{stored("tree") + "/", {}},
                                                            {stored("tree/long directory") + "/", {}}};
    for (const std::string &file : name_tree_files())
        tree.emplace_back(stored("tree/" + file), bytes_of("tree/" + file + "\n"));
    std::sort(tree.begin(), tree.end());
    return tree;
}

}  // namespace e2e

#endif
