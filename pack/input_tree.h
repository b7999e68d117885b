// The packer's inputs: the files and directories given, walked in name
// order, each with the components of its name as given.
#ifndef ZUV_INPUT_TREE_H
#define ZUV_INPUT_TREE_H

#include <sys/stat.h>

#include <string>
#include <vector>

#include "path_glob.h"

namespace zuv {

struct InputEntry {
    std::string path;                     // on this machine, as given or walked
    std::vector<std::string> components;  // of the name to store, relative to the base
    struct stat info;                     // of the file itself, links followed
    bool through_link = false;            // the path names a symbolic link
};

// Every path of inputs, each directory followed by all it holds in name
// order. Names are relative to base when it is not empty, else the paths
// without their root and "." parts; ".." is refused. The file output, when
// it exists, is left out of directories and refused as an input. A path
// met twice is taken once, with a warning on standard error. filter is
// asked about each stored path, its components joined by '/': what it
// excludes is left out with all it holds (and never looked at); with
// includes, the paths they take are kept with the directories they lie in.
// Throws std::runtime_error for a path that cannot be packed, for an
// include that takes nothing, and when the excludes leave nothing.
std::vector<InputEntry> collect_inputs(const std::vector<std::string> &inputs, const std::string &base,
                                       const std::string &output, const PathFilter &filter = PathFilter());

}  // namespace zuv

#endif
