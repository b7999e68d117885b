// The packer's inputs: the walk over the files and directories given.
#include "input_tree.h"

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <stdexcept>
#include <utility>

namespace fs = std::filesystem;

namespace zuv {

namespace {

struct Walk {
    std::string base;
    std::vector<std::string> excludes;
    bool output_known = false;
    struct stat output_info {};
    std::vector<std::pair<dev_t, ino_t>> open_directories;  // the directories being walked, outermost first
    std::vector<bool> has_entry;                            // by node: a path met twice is taken once
    Inputs inputs;
};

// Where a path to add lies: where its path comes from (as
// InputEntry::found_in) and the node of the directory it was found in
// (NO_NODE for a given one, and for one with no name).
struct Place {
    int32_t found_in;
    uint32_t parent;
};

// The components of a path's stored name: relative to the base, or the
// path as given without its root and "." parts; ".." is refused, since
// the extractor drops such parts and the files would land elsewhere.
std::vector<std::string> name_components(const Walk &walk, const std::string &path) {
    fs::path p = fs::path(path).lexically_normal();
    if (!walk.base.empty()) {
        fs::path base = fs::absolute(walk.base).lexically_normal();
        p = fs::absolute(p).lexically_normal().lexically_relative(base);
        if (p.empty() || *p.begin() == "..") throw std::runtime_error(path + " is not inside the base directory " + walk.base);
    } else {
        p = p.relative_path();
    }
    std::vector<std::string> components;
    for (const fs::path &part : p) {
        std::string s = part.string();
        if (s.empty() || s == ".") continue;
        if (s == "..") throw std::runtime_error(path + " leaves the current directory; use --base");
        components.push_back(s);
    }
    return components;
}

// The stored path as the filter sees it: the parent's, then tail.
std::string joined(const NameTree &names, uint32_t parent, const std::vector<std::string_view> &tail) {
    std::string path = parent == NO_NODE ? "" : joined_path(names, parent);
    for (std::string_view component : tail) {
        if (!path.empty()) path += '/';
        path.append(component);
    }
    return path;
}

// Whether an entry's stored name is parent's, then tail, already.
bool met_before(const Walk &walk, uint32_t parent, const std::vector<std::string_view> &tail) {
    uint32_t node = parent;
    for (std::string_view component : tail)
        if ((node = find_name(walk.inputs.names, node, component)) == NO_NODE) return false;
    return walk.has_entry[node];
}

uint32_t added_node(Walk &walk, uint32_t parent, const std::vector<std::string_view> &tail) {
    uint32_t node = parent;
    for (std::string_view component : tail) node = add_name(walk.inputs.names, node, component);
    walk.has_entry.resize(walk.inputs.names.nodes.size());
    walk.has_entry[node] = true;
    return node;
}

InputEntry entry_of(const Place &place, bool is_given, uint32_t node, const struct stat &info, bool through_link) {
    InputEntry entry;
    entry.node = node;
    entry.found_in = place.found_in;
    entry.is_given = is_given;
    entry.through_link = through_link;
    entry.mode = info.st_mode;
    entry.size = S_ISREG(info.st_mode) ? (uint32_t)info.st_size : 0;
    entry.modified_nanoseconds = (int32_t)info.st_mtim.tv_nsec;
    entry.modified_seconds = info.st_mtim.tv_sec;
    entry.device = info.st_dev;
    entry.inode = info.st_ino;
    return entry;
}

void add(Walk &walk, const std::string &path, const Place &place, bool is_given,
         const std::vector<std::string_view> &tail);

// A directory's names in name order, byte by byte: its own order would
// make the archive depend on the file system. The names lie in one arena.
struct Listing {
    std::string names;
    std::vector<uint32_t> starts;  // of each name, and the end of the last
    std::vector<uint32_t> order;
    std::string_view name(uint32_t i) const {
        return std::string_view(names).substr(starts[i], starts[i + 1] - starts[i]);
    }
};

Listing listing_of(const std::string &path) {
    Listing listing;
    std::error_code error;
    for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
        listing.starts.push_back((uint32_t)listing.names.size());
        listing.names += it->path().filename().string();
    }
    if (error) throw std::runtime_error("cannot read " + path + ": " + error.message());
    listing.starts.push_back((uint32_t)listing.names.size());
    listing.order.resize(listing.starts.size() - 1);
    for (uint32_t i = 0; i < listing.order.size(); i++) listing.order[i] = i;
    std::sort(listing.order.begin(), listing.order.end(),
              [&](uint32_t a, uint32_t b) { return listing.name(a) < listing.name(b); });
    return listing;
}

// What a directory holds, each with its stored name under the directory's.
void add_contents(Walk &walk, const std::string &path, const struct stat &info, const Place &inside) {
    for (const auto &ancestor : walk.open_directories)
        if (ancestor.first == info.st_dev && ancestor.second == info.st_ino)
            throw std::runtime_error(path + " leads back into a directory being packed");
    walk.open_directories.push_back({info.st_dev, info.st_ino});
    Listing listing = listing_of(path);
    std::vector<std::string_view> tail(1);
    for (uint32_t i : listing.order) {
        tail[0] = listing.name(i);
        add(walk, (fs::path(path) / std::string(tail[0])).string(), inside, false, tail);
    }
    walk.open_directories.pop_back();
}

// The path, whose stored name is place's directory's, then tail.
void add(Walk &walk, const std::string &path, const Place &place, bool is_given,
         const std::vector<std::string_view> &tail) {
    bool named = place.parent != NO_NODE || !tail.empty();
    if (named && !walk.excludes.empty()) {
        std::string stored = joined(walk.inputs.names, place.parent, tail);
        for (const std::string &exclude : walk.excludes)
            if (glob_matches(exclude, stored)) return;
    }
    // Inside a directory being packed, what no DOS file can stand for (a
    // FIFO, a socket, a device, a link to nothing) is left out with a
    // warning, as archivers do; named as an input, it is an error.
    bool in_walk = !walk.open_directories.empty();
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        int error = errno;
        struct stat link;
        if (in_walk && error == ENOENT && lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            fprintf(stderr, "zuv: warning: %s is a symbolic link to nothing; left out\n", path.c_str());
            return;
        }
        throw std::runtime_error("cannot read " + path + ": " + strerror(error));
    }
    // An old OUTPUT inside a directory being packed is left out; named as
    // an input itself, it would be replaced by an archive of nothing.
    if (walk.output_known && info.st_dev == walk.output_info.st_dev && info.st_ino == walk.output_info.st_ino) {
        if (walk.open_directories.empty()) throw std::runtime_error(path + " is the output file itself");
        return;
    }
    if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode)) {
        if (!in_walk) throw std::runtime_error(path + " is neither a file nor a directory");
        fprintf(stderr, "zuv: warning: %s is neither a file nor a directory; left out\n", path.c_str());
        return;
    }
    // Sizes are 32-bit fields, and the extractor compares them as signed
    // numbers: from 2^31 bytes on it would extract nothing.
    if (S_ISREG(info.st_mode) && info.st_size > INT32_MAX)
        throw std::runtime_error(path + " is too large for a ZUV archive (2 GiB or more)");
    // The base or current directory itself has no name and is no member.
    if (named && met_before(walk, place.parent, tail)) {
        fprintf(stderr, "zuv: warning: %s is given more than once; it is packed once\n", path.c_str());
        return;
    }
    struct stat link;
    bool through_link = lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    Place inside = place;  // what a directory with no name holds is found right in it
    if (named) {
        inside.parent = added_node(walk, place.parent, tail);
        inside.found_in = (int32_t)walk.inputs.entries.size();
        walk.inputs.entries.push_back(entry_of(place, is_given, inside.parent, info, through_link));
    }
    if (S_ISDIR(info.st_mode)) add_contents(walk, path, info, inside);
}

// The input given as number g.
void add_given(Walk &walk, uint32_t g) {
    const std::string &path = walk.inputs.given[g];
    std::vector<std::string> components = name_components(walk, path);  // refused before the file is looked at
    std::vector<std::string_view> tail(components.begin(), components.end());
    add(walk, path, Place{-1 - (int32_t)g, NO_NODE}, true, tail);
}

// The entries the includes take, each with the directories it lies in, in
// a tree of their names alone.
Inputs included(const Inputs &all, const std::vector<std::string> &includes) {
    PathFilter filter;
    filter.includes = includes;
    std::vector<bool> used(includes.size());
    std::vector<bool> kept(all.names.nodes.size());
    for (const InputEntry &entry : all.entries) {
        if (!filter_takes(filter, joined_path(all.names, entry.node), &used)) continue;
        // What a kept node lies in is kept already.
        for (uint32_t n = entry.node; n != NO_NODE && !kept[n]; n = all.names.nodes[n].parent) kept[n] = true;
    }
    for (size_t i = 0; i < includes.size(); i++)
        if (!used[i]) throw std::runtime_error("--include " + includes[i] + " matches nothing to pack");
    Inputs out;
    out.given = all.given;
    std::vector<int32_t> kept_as(all.entries.size(), -1);
    for (size_t i = 0; i < all.entries.size(); i++) {
        InputEntry entry = all.entries[i];
        if (!kept[entry.node]) continue;
        uint32_t node = NO_NODE;
        for (uint32_t n : path_nodes(all.names, entry.node)) node = add_name(out.names, node, name_of(all.names, n));
        entry.node = node;
        // The directory a kept entry was found in holds it, so it is kept.
        if (entry.found_in >= 0) entry.found_in = kept_as[(size_t)entry.found_in];
        kept_as[i] = (int32_t)out.entries.size();
        out.entries.push_back(entry);
    }
    return out;
}

}  // namespace

std::string input_path(const Inputs &inputs, size_t entry) {
    const InputEntry &e = inputs.entries[entry];
    if (e.is_given) return inputs.given[(size_t)(-1 - e.found_in)];
    std::string directory =
        e.found_in >= 0 ? input_path(inputs, (size_t)e.found_in) : inputs.given[(size_t)(-1 - e.found_in)];
    return (fs::path(directory) / std::string(name_of(inputs.names, e.node))).string();
}

Inputs collect_inputs(const std::vector<std::string> &inputs, const std::string &base, const std::string &output,
                      const PathFilter &filter) {
    Walk walk;
    walk.base = base;
    walk.excludes = filter.excludes;
    walk.output_known = stat(output.c_str(), &walk.output_info) == 0;
    walk.inputs.given = inputs;
    for (uint32_t g = 0; g < inputs.size(); g++) add_given(walk, g);
    if (walk.inputs.entries.empty() && !filter.excludes.empty())
        throw std::runtime_error("no FILE or DIR to pack is left by --exclude");
    if (!filter.includes.empty()) walk.inputs = included(walk.inputs, filter.includes);
    finish_tree(walk.inputs.names);
    return std::move(walk.inputs);
}

}  // namespace zuv
