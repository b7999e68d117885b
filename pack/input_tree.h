// The packer's inputs: the files and directories given, walked in name
// order, each with the components of its name as given, in one tree.
#ifndef ZUV_INPUT_TREE_H
#define ZUV_INPUT_TREE_H

#include <stdint.h>
#include <sys/types.h>

#include <deque>
#include <string>
#include <vector>

#include "name_tree.h"
#include "path_glob.h"

namespace zuv {

// One file or directory to pack: what the packer needs of it later, and
// no more, since a tree may hold a great many.
struct InputEntry {
    uint32_t node;  // the last component of its stored name, in Inputs::names
    // Where its path comes from: the entry of the directory it was found
    // in, or -1 - g for input given number g, when it is that input
    // (is_given) or was found right in it, a directory with no name.
    int32_t found_in;
    mode_t mode;    // of the file itself, links followed
    uint32_t size;  // of a file: below 2 GiB
    int32_t modified_nanoseconds;
    bool is_given;      // named as an input itself
    bool through_link;  // its path names a symbolic link
    int64_t modified_seconds;
    uint64_t device, inode;
};

struct Inputs {
    NameTree names;                  // the stored names' components, as given
    std::vector<std::string> given;  // the inputs' paths, as given
    std::deque<InputEntry> entries;  // in blocks: a growing list is never copied whole
};

// The entry's path on this machine, as given or walked.
std::string input_path(const Inputs &inputs, size_t entry);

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
Inputs collect_inputs(const std::vector<std::string> &inputs, const std::string &base, const std::string &output,
                      const PathFilter &filter = PathFilter());

}  // namespace zuv

#endif
