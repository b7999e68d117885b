// Names DOS can hold: the 8.3 rule, short names, and the check of all the
// stored paths of an archive together.
#include "dos_names.h"

#include <stdio.h>
#include <string.h>

#include <map>
#include <set>

namespace zuv {

namespace {

// Besides '.', which separates the extension, the characters DOS refuses
// in a name; every byte below 0x20 and DEL as well.
const char NOT_IN_NAMES[] = " \"*+,/:;<=>?[\\]|";

bool allowed_in_name(unsigned char c) { return c >= 0x20 && c != 0x7F && !strchr(NOT_IN_NAMES, c) && c != 0; }

// With or without an extension these names open a device, not a file.
const char *const DEVICE_NAMES[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                    "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};

std::string character_named(unsigned char c) {
    char text[48];
    if (c == ' ') return "a space";
    if (c < 0x20 || c == 0x7F) snprintf(text, sizeof text, "the control character 0x%02X", c);
    else snprintf(text, sizeof text, "'%c'", c);
    return text;
}

// One component of a stored path, as the check sees it.
struct Node {
    std::string original;  // as given, UTF-8
    int parent = -1;
    PageText converted;
    std::string fault;     // why DOS cannot hold it; empty when it can
    int holder = -1;       // the sibling whose name it would be, for a fault of that kind
    int request = -1;      // the request to name in messages: one ending here if any
    bool ends_here = false;
    std::string stored;
    bool renamed = false;
};

}  // namespace

std::string dos_name_fault(const std::string &component) {
    if (component.empty()) return "is empty";
    for (unsigned char c : component)
        if (c != '.' && !allowed_in_name(c)) return "contains " + character_named(c) + ", which DOS does not allow in names";
    size_t dot = component.find('.');
    if (dot != std::string::npos && component.find('.', dot + 1) != std::string::npos) return "has a second dot";
    size_t base = dot == std::string::npos ? component.size() : dot;
    size_t extension = dot == std::string::npos ? 0 : component.size() - dot - 1;
    if (base < 1 || base > 8 || (dot != std::string::npos && (extension < 1 || extension > 3)))
        return "is not an 8.3 name (1 to 8 characters, optionally a dot and 1 to 3 more)";
    std::string device = upper_ascii(component.substr(0, base));
    for (const char *name : DEVICE_NAMES)
        if (device == name) return "is the DOS device name " + device;
    return "";
}

std::string short_name(const std::string &component, unsigned number) {
    size_t start = component.find_first_not_of('.');
    std::string name = start == std::string::npos ? "" : component.substr(start);
    size_t dot = name.rfind('.');
    std::string base = name, extension;
    if (dot != std::string::npos) {
        base = name.substr(0, dot);
        extension = name.substr(dot + 1, 3);
    }
    for (std::string *part : {&base, &extension})
        for (char &c : *part)
            if (c == '.' || !allowed_in_name((unsigned char)c)) c = '_';
    std::string tail = "~" + std::to_string(number);
    std::string result = base.substr(0, 8 > tail.size() ? 8 - tail.size() : 0) + tail;
    return extension.empty() ? result : result + "." + extension;
}

namespace {

// The components of all the stored paths, each once, children in the order
// first met.
struct NameTree {
    std::vector<Node> nodes;
    std::map<std::pair<int, std::string>, int> index;  // by parent and component
    std::map<int, std::vector<int>> children;           // by parent; -1 for the top
    std::vector<std::vector<int>> paths;                // each request's components
};

// The node of a component under parent, made when it is first met.
int node_of(CodePage &page, const NameRules &rules, NameTree &tree, int parent, const std::string &component,
            int request) {
    auto found = tree.index.find({parent, component});
    if (found != tree.index.end()) return found->second;
    int at = (int)tree.nodes.size();
    Node node;
    node.original = component;
    node.parent = parent;
    node.request = request;
    node.converted = to_code_page(page, component, !rules.keep_case);
    node.fault = node.converted.problem.empty() ? dos_name_fault(node.converted.key)
                                                : "cannot be stored: " + node.converted.problem;
    tree.nodes.push_back(node);
    tree.index[{parent, component}] = at;
    tree.children[parent].push_back(at);
    return at;
}

NameTree name_tree(CodePage &page, const std::vector<NameRequest> &requests, const NameRules &rules) {
    NameTree tree;
    tree.paths.resize(requests.size());
    for (size_t r = 0; r < requests.size(); r++) {
        int parent = -1;
        const std::vector<std::string> &components = requests[r].components;
        for (size_t i = 0; i < components.size(); i++) {
            int at = node_of(page, rules, tree, parent, components[i], (int)r);
            // Messages name the path that ends at a node, where one does.
            if (i + 1 == components.size() && !tree.nodes[(size_t)at].ends_here) {
                tree.nodes[(size_t)at].ends_here = true;
                tree.nodes[(size_t)at].request = (int)r;
            }
            tree.paths[r].push_back(at);
            parent = at;
        }
    }
    return tree;
}

// Names that DOS can hold keep them, the first of equal ones in a
// directory; holders gets each name taken.
void keep_dos_names(NameTree &tree, const std::vector<int> &siblings, std::map<std::string, int> &holders) {
    for (int child : siblings) {
        Node &node = tree.nodes[(size_t)child];
        if (!node.fault.empty()) continue;
        auto holder = holders.find(node.converted.key);
        if (holder != holders.end()) {
            node.holder = holder->second;
            node.fault = "is the same name for DOS as ";
            continue;
        }
        holders[node.converted.key] = child;
        node.stored = node.converted.text;
    }
}

// Every other sibling gets the first short name not taken.
void give_short_names(NameTree &tree, const std::vector<int> &siblings, std::map<std::string, int> &holders) {
    for (int child : siblings) {
        Node &node = tree.nodes[(size_t)child];
        if (node.fault.empty()) continue;
        for (unsigned number = 1;; number++) {
            std::string candidate = short_name(node.converted.key, number);
            if (holders.count(candidate)) continue;
            holders[candidate] = child;
            node.stored = candidate;
            node.renamed = true;
            break;
        }
    }
}

void choose_stored_names(NameTree &tree, const NameRules &rules) {
    for (auto &group : tree.children) {
        std::map<std::string, int> holders;
        keep_dos_names(tree, group.second, holders);
        if (rules.dos_names) give_short_names(tree, group.second, holders);
    }
}

// "PATH: 'component' why" for each component DOS cannot hold.
void add_name_faults(const NameTree &tree, const std::vector<NameRequest> &requests, std::vector<std::string> &faults) {
    for (const Node &node : tree.nodes) {
        if (node.fault.empty()) continue;
        std::string line = requests[(size_t)node.request].path + ": '" + node.original + "' " + node.fault;
        if (node.holder >= 0) line += requests[(size_t)tree.nodes[(size_t)node.holder].request].path;
        faults.push_back(line);
    }
}

std::string too_deep_fault(const std::string &path, size_t length) {
    return path + ": its directory path takes " + std::to_string(length) + " characters as stored, more than the " +
           std::to_string(STORED_DIRECTORY_LIMIT) + " DOS can open below a target directory (" +
           std::to_string(DOS_DIRECTORY_PATH_LIMIT) + " below the root, less " +
           std::to_string(TARGET_DIRECTORY_ROOM) + " for the target directory)";
}

// Request r's stored name; a directory path too long for DOS is a fault,
// reported once for the directory where it passes the limit, under the
// path that names that directory.
StoredName stored_name(const NameTree &tree, const std::vector<NameRequest> &requests, size_t r,
                       std::set<int> &too_deep, std::vector<std::string> &faults) {
    const NameRequest &request = requests[r];
    const std::vector<int> &path = tree.paths[r];
    StoredName name;
    size_t directories = request.directory ? path.size() : path.size() - 1;
    size_t length = 0;
    bool reported = false;
    for (size_t i = 0; i < path.size(); i++) {
        const Node &node = tree.nodes[(size_t)path[i]];
        name.components.push_back(node.stored);
        name.renamed = name.renamed || node.renamed;
        if (i >= directories || reported) continue;
        // A refused component counts as it would have been stored.
        length += (i ? 1 : 0) + (node.stored.empty() ? node.converted.text : node.stored).size();
        if (length <= STORED_DIRECTORY_LIMIT) continue;
        reported = true;
        if (too_deep.insert(path[i]).second)
            faults.push_back(too_deep_fault(requests[(size_t)node.request].path, length));
    }
    return name;
}

}  // namespace

std::vector<std::string> resolve_names(CodePage &page, const std::vector<NameRequest> &requests,
                                       const NameRules &rules, std::vector<StoredName> &names) {
    NameTree tree = name_tree(page, requests, rules);
    choose_stored_names(tree, rules);
    std::vector<std::string> faults;
    if (!rules.dos_names) add_name_faults(tree, requests, faults);
    names.clear();
    std::set<int> too_deep;
    for (size_t r = 0; r < requests.size(); r++)
        names.push_back(stored_name(tree, requests, r, too_deep, faults));
    return faults;
}

std::string dos_file_size_warning(uint64_t size) {
    const uint64_t fat16_limit = (uint64_t)1 << 31, dos_limit = (uint64_t)1 << 32;
    std::string bytes = std::to_string(size) + " bytes";
    if (size >= dos_limit)
        return bytes + ", more than a DOS drive holds in one file (below 4 GiB on FAT32): only the native zedevu "
                       "can extract it";
    if (size >= fat16_limit) return bytes + ": DOS needs a FAT32 drive for it (FAT16 holds files below 2 GiB)";
    return "";
}

}  // namespace zuv
