// The packer's inputs: the walk over the files and directories given.
#include "input_tree.h"

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <set>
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
    std::set<std::vector<std::string>> seen;
    std::vector<InputEntry> entries;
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

// The stored path as the filter sees it.
std::string joined(const std::vector<std::string> &components) {
    std::string path;
    for (const std::string &component : components) path += (path.empty() ? "" : "/") + component;
    return path;
}

void add(Walk &walk, const std::string &path) {
    std::vector<std::string> components = name_components(walk, path);  // refused before the file is looked at
    for (const std::string &exclude : walk.excludes)
        if (!components.empty() && glob_matches(exclude, joined(components))) return;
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
    if (!components.empty() && !walk.seen.insert(components).second) {
        fprintf(stderr, "zuv: warning: %s is given more than once; it is packed once\n", path.c_str());
        return;
    }
    struct stat link;
    bool through_link = lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    if (!components.empty()) walk.entries.push_back({path, components, info, through_link});
    if (!S_ISDIR(info.st_mode)) return;
    for (const auto &ancestor : walk.open_directories)
        if (ancestor.first == info.st_dev && ancestor.second == info.st_ino)
            throw std::runtime_error(path + " leads back into a directory being packed");
    walk.open_directories.push_back({info.st_dev, info.st_ino});
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    if (error) throw std::runtime_error("cannot read " + path + ": " + error.message());
    // Name order, byte by byte: the directory's own order would make the
    // archive depend on the file system.
    std::sort(names.begin(), names.end());
    for (const std::string &child : names) add(walk, (fs::path(path) / child).string());
    walk.open_directories.pop_back();
}

// The entries the includes take, each with the directories it lies in.
std::vector<InputEntry> included(const std::vector<InputEntry> &entries, const std::vector<std::string> &includes) {
    PathFilter filter;
    filter.includes = includes;
    std::vector<bool> used(includes.size());
    std::set<std::vector<std::string>> kept;
    for (const InputEntry &entry : entries) {
        if (!filter_takes(filter, joined(entry.components), &used)) continue;
        for (size_t length = 1; length <= entry.components.size(); length++)
            kept.insert(std::vector<std::string>(entry.components.begin(), entry.components.begin() + (long)length));
    }
    for (size_t i = 0; i < includes.size(); i++)
        if (!used[i]) throw std::runtime_error("--include " + includes[i] + " matches nothing to pack");
    std::vector<InputEntry> out;
    for (const InputEntry &entry : entries)
        if (kept.count(entry.components)) out.push_back(entry);
    return out;
}

}  // namespace

std::vector<InputEntry> collect_inputs(const std::vector<std::string> &inputs, const std::string &base,
                                       const std::string &output, const PathFilter &filter) {
    Walk walk;
    walk.base = base;
    walk.excludes = filter.excludes;
    walk.output_known = stat(output.c_str(), &walk.output_info) == 0;
    for (const std::string &input : inputs) add(walk, input);
    if (walk.entries.empty() && !filter.excludes.empty())
        throw std::runtime_error("no FILE or DIR to pack is left by --exclude");
    if (filter.includes.empty()) return walk.entries;
    return included(walk.entries, filter.includes);
}

}  // namespace zuv
