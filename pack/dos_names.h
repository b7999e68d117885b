// Names DOS can hold: the rules a stored name must meet, the short names
// --dos-names gives a name that fails them, and the check of a whole list
// of stored paths. Names here are code-page bytes.
#ifndef ZUV_DOS_NAMES_H
#define ZUV_DOS_NAMES_H

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "code_page.h"
#include "name_tree.h"

namespace zuv {

// DOS keeps a directory's path below the root, without the drive and the
// leading '\', in at most 63 characters: 64 bytes with its NUL, the buffer
// of INT 21h function 47h and of the current-directory table. A stored
// path is extracted below a target directory, so 13 of them are left for
// one: a '\' and one full 8.3 name (or two short ones, GAMES\APP). The
// directories of a stored path may thus take 50 characters; a file's own
// 8.3 name comes on top, as DOS allows (80-byte full paths).
constexpr size_t DOS_DIRECTORY_PATH_LIMIT = 63;
constexpr size_t TARGET_DIRECTORY_ROOM = 13;
constexpr size_t STORED_DIRECTORY_LIMIT = DOS_DIRECTORY_PATH_LIMIT - TARGET_DIRECTORY_ROOM;

// Why one component is no DOS name, or "" when it is one: not 8.3, a
// character DOS does not allow, a second dot, a device name.
std::string dos_name_fault(const std::string &component);

// The short name number of a component, in the familiar form: what can
// be kept of the name before its last dot (up to 8 characters with the
// "~N"), then up to 3 characters of what follows it; leading dots are
// dropped and every character DOS does not allow becomes '_'.
// short_name("LONGFILENAME1.TXT", 1) is "LONGFI~1.TXT".
std::string short_name(const std::string &component, unsigned number);

struct NameRules {
    bool keep_case = false;  // else every name in upper case, as DOS writes them
    bool dos_names = false;  // give failing components short names instead of refusing them
};

// One stored path to check, as a node of the tree of all of them (its
// last component; the components are as given, UTF-8), and whether it is
// a directory.
struct NamePath {
    uint32_t node = NO_NODE;
    bool directory = false;
};

// The path to name in messages for stored path number r: as given or
// walked on this machine.
using PathNamer = std::function<std::string(size_t r)>;

// What the check gives each node of the tree: its name as the archive
// will hold it, in the code page, in one arena.
struct StoredNames {
    struct Name {
        uint32_t at = 0;  // in text
        uint16_t size = 0;
        bool renamed = false;  // a short name took its place
        bool refused = false;  // DOS cannot hold it: no name is stored
    };
    std::string text;
    std::vector<Name> of_node;
};

// Checks every path of tree as DOS will see it and gives each node its
// stored name. Returns the faults, one line per offending path ("PATH:
// why"); the names are only meaningful when there are none.
std::vector<std::string> check_stored_names(CodePage &page, const NameTree &tree, const std::vector<NamePath> &paths,
                                            const NameRules &rules, const PathNamer &path_of, StoredNames &names);

// The stored path that ends at node, its components joined by separator;
// renamed, when given, tells whether a short name took the place of one.
std::string stored_path(const NameTree &tree, const StoredNames &names, uint32_t node, char separator,
                        bool *renamed = nullptr);

// The same check for a list of whole paths: each its components, whether
// it is a directory, and the path to name in messages.
struct NameRequest {
    std::vector<std::string> components;
    bool directory = false;
    std::string path;
};

// A stored path as the archive will hold it, its components in the code
// page; renamed when a short name took the place of one of them.
struct StoredName {
    std::vector<std::string> components;
    bool renamed = false;
};

std::vector<std::string> resolve_names(CodePage &page, const std::vector<NameRequest> &requests,
                                       const NameRules &rules, std::vector<StoredName> &names);

// DOS counts a file's size in 32 bits, and a FAT16 drive holds files below
// 2 GiB, a FAT32 drive below 4 GiB: what a DOS user should know of a
// self-extracting file of `size` bytes, or "" when any DOS drive holds it.
std::string dos_file_size_warning(uint64_t size);

}  // namespace zuv

#endif
