// Names DOS can hold: the 8.3 rule, short names, and the check of all the
// stored paths of an archive together.
#include "dos_names.h"

#include <stdio.h>

#include <algorithm>
#include <stdexcept>

// The characters and device names DOS refuses: the extractor's own list.
#include "output/dos_names.h"

namespace zuv {

namespace {

std::string character_named(unsigned char c) {
    char text[48];
    if (c == ' ') return "a space";
    if (c < 0x20 || c == 0x7F) snprintf(text, sizeof text, "the control character 0x%02X", c);
    else snprintf(text, sizeof text, "'%c'", c);
    return text;
}

}  // namespace

std::string dos_name_fault(const std::string &component) {
    if (component.empty()) return "is empty";
    for (unsigned char c : component)
        if (c != '.' && !dos_allows_in_name(c)) return "contains " + character_named(c) + ", which DOS does not allow in names";
    size_t dot = component.find('.');
    if (dot != std::string::npos && component.find('.', dot + 1) != std::string::npos) return "has a second dot";
    size_t base = dot == std::string::npos ? component.size() : dot;
    size_t extension = dot == std::string::npos ? 0 : component.size() - dot - 1;
    if (base < 1 || base > 8 || (dot != std::string::npos && (extension < 1 || extension > 3)))
        return "is not an 8.3 name (1 to 8 characters, optionally a dot and 1 to 3 more)";
    if (is_dos_device_name(component.data(), component.data() + base))
        return "is the DOS device name " + upper_ascii(component.substr(0, base));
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
            if (c == '.' || !dos_allows_in_name((unsigned char)c)) c = '_';
    std::string tail = "~" + std::to_string(number);
    std::string result = base.substr(0, 8 > tail.size() ? 8 - tail.size() : 0) + tail;
    return extension.empty() ? result : result + "." + extension;
}

namespace {

// What the check keeps of a node while it runs.
struct NodeCheck {
    uint32_t request = UINT32_MAX;  // the path to name in messages: one ending here if any, else the first through it
    bool ends_here = false;
    bool too_deep = false;  // its directory path has been named as too long
};

// A component DOS cannot hold, and why.
struct NameFault {
    uint32_t node;
    std::string why;
    uint32_t holder = NO_NODE;  // the sibling whose name it would be, for a fault of that kind
};

// One run of the check: the tree, what it knows of each node, and the faults.
struct NameCheck {
    CodePage &page;
    const NameTree &tree;
    const NameRules &rules;
    StoredNames &names;
    std::vector<NodeCheck> nodes;
    std::vector<NameFault> faults;
};

// Each node's request: the first path through it, or the first that ends
// there. A node met is met with all it lies in, so the climb stops at the
// first node that has one.
void assign_requests(NameCheck &c, const std::vector<NamePath> &paths) {
    for (size_t r = 0; r < paths.size(); r++) {
        uint32_t end = paths[r].node;
        if (end == NO_NODE) continue;
        for (uint32_t n = end; n != NO_NODE && c.nodes[n].request == UINT32_MAX; n = c.tree.nodes[n].parent)
            c.nodes[n].request = (uint32_t)r;
        // Messages name the path that ends at a node, where one does.
        if (!c.nodes[end].ends_here) {
            c.nodes[end].ends_here = true;
            c.nodes[end].request = (uint32_t)r;
        }
    }
}

// Every node's number, the children of each parent together in the order
// first met: group 0 the top components, group p + 1 the children of node
// p, group g from start[g] to start[g + 1].
std::vector<uint32_t> nodes_by_parent(const NameTree &tree, std::vector<uint32_t> &start) {
    auto group_of = [](const NameNode &node) { return node.parent == NO_NODE ? 0 : node.parent + 1; };
    start.assign(tree.nodes.size() + 2, 0);
    for (const NameNode &node : tree.nodes) start[group_of(node) + 1]++;
    for (size_t g = 1; g < start.size(); g++) start[g] += start[g - 1];
    std::vector<uint32_t> next(start.begin(), start.end() - 1);
    std::vector<uint32_t> order(tree.nodes.size());
    for (uint32_t n = 0; n < tree.nodes.size(); n++) order[next[group_of(tree.nodes[n])]++] = n;
    return order;
}

// The names taken in one directory: a table of the siblings that hold
// them, found by the key DOS compares names by, which is what each holds
// in names.text while its directory is checked.
using TakenNames = NumberTable;

std::string_view stored_text(const StoredNames &names, uint32_t node) {
    const StoredNames::Name &name = names.of_node[node];
    return std::string_view(names.text).substr(name.at, name.size);
}

void store_name(NameCheck &c, uint32_t node, std::string_view text, bool renamed, bool refused) {
    // A component is at most NAME_MAX bytes, and a character takes a few
    // bytes in any code page.
    if (text.size() > UINT16_MAX) throw std::runtime_error("a name too long to store: " + std::string(text));
    StoredNames::Name &name = c.names.of_node[node];
    name.at = (uint32_t)c.names.text.size();
    name.size = (uint16_t)text.size();
    name.renamed = renamed;
    name.refused = refused;
    c.names.text.append(text);
}

// Stores key as node's name and takes it; returns NO_NODE, or the sibling
// that holds it already, and then stores nothing.
uint32_t take_name(NameCheck &c, TakenNames &taken, std::string_view key, uint32_t node, bool renamed) {
    make_room(taken, [&](uint32_t held) { return name_hash(0, stored_text(c.names, held)); });
    size_t at = table_slot(taken, name_hash(0, key), [&](uint32_t held) { return stored_text(c.names, held) == key; });
    if (taken.slots[at]) return taken.slots[at] - 1;
    store_name(c, node, key, renamed, false);
    taken.slots[at] = node + 1;
    taken.count++;
    return NO_NODE;
}

PageText converted_name(NameCheck &c, uint32_t node) {
    return to_code_page(c.page, std::string(name_of(c.tree, node)), !c.rules.keep_case);
}

// Names that DOS can hold keep them, the first of equal ones in a
// directory; the others are marked refused until short names are given.
void keep_dos_names(NameCheck &c, const uint32_t *children, size_t count, TakenNames &taken) {
    for (size_t i = 0; i < count; i++) {
        uint32_t node = children[i];
        PageText converted = converted_name(c, node);
        std::string why = converted.problem.empty() ? dos_name_fault(converted.key)
                                                    : "cannot be stored: " + converted.problem;
        uint32_t holder = why.empty() ? take_name(c, taken, converted.key, node, false) : NO_NODE;
        if (why.empty() && holder == NO_NODE) continue;
        c.names.of_node[node].refused = true;
        if (!c.rules.dos_names) c.faults.push_back({node, why.empty() ? "is the same name for DOS as " : why, holder});
    }
}

// Every refused sibling gets the first short name not taken, from its
// name converted once more.
void give_short_names(NameCheck &c, const uint32_t *children, size_t count, TakenNames &taken) {
    for (size_t i = 0; i < count; i++) {
        uint32_t node = children[i];
        if (!c.names.of_node[node].refused) continue;
        std::string key = converted_name(c, node).key;
        unsigned number = 1;
        while (take_name(c, taken, short_name(key, number), node, true) != NO_NODE) number++;
    }
}

// A refused name keeps its converted form only to count it in the length
// of the paths through it.
void refuse_faulty_names(NameCheck &c, const uint32_t *children, size_t count) {
    for (size_t i = 0; i < count; i++)
        if (c.names.of_node[children[i]].refused) store_name(c, children[i], converted_name(c, children[i]).text, false, true);
}

// With --keep-case a name kept is stored as given, not as its key: in the
// key's place, or behind when it differs in length.
void keep_case_of_names(NameCheck &c, const uint32_t *children, size_t count) {
    for (size_t i = 0; i < count; i++) {
        StoredNames::Name &name = c.names.of_node[children[i]];
        if (name.renamed || name.refused) continue;
        std::string text = converted_name(c, children[i]).text;
        if (text.size() == name.size) c.names.text.replace(name.at, name.size, text);
        else store_name(c, children[i], text, false, false);
    }
}

void check_directory(NameCheck &c, const uint32_t *children, size_t count) {
    TakenNames taken;
    keep_dos_names(c, children, count, taken);
    if (c.rules.dos_names) give_short_names(c, children, count, taken);
    else refuse_faulty_names(c, children, count);
    if (c.rules.keep_case) keep_case_of_names(c, children, count);
}

void choose_stored_names(NameCheck &c) {
    std::vector<uint32_t> start;
    std::vector<uint32_t> order = nodes_by_parent(c.tree, start);
    for (size_t g = 0; g + 1 < start.size(); g++)
        if (start[g + 1] > start[g]) check_directory(c, order.data() + start[g], start[g + 1] - start[g]);
}

// "PATH: 'component' why" for each component DOS cannot hold, in the
// order the components were first met.
void add_name_faults(NameCheck &c, const PathNamer &path_of, std::vector<std::string> &faults) {
    std::stable_sort(c.faults.begin(), c.faults.end(),
                     [](const NameFault &a, const NameFault &b) { return a.node < b.node; });
    for (const NameFault &fault : c.faults) {
        std::string line = path_of(c.nodes[fault.node].request) + ": '" + std::string(name_of(c.tree, fault.node)) +
                           "' " + fault.why;
        if (fault.holder != NO_NODE) line += path_of(c.nodes[fault.holder].request);
        faults.push_back(line);
    }
}

std::string too_deep_fault(const std::string &path, size_t length) {
    return path + ": its directory path takes " + std::to_string(length) + " characters as stored, more than the " +
           std::to_string(STORED_DIRECTORY_LIMIT) + " DOS can open below a target directory (" +
           std::to_string(DOS_DIRECTORY_PATH_LIMIT) + " below the root, less " +
           std::to_string(TARGET_DIRECTORY_ROOM) + " for the target directory)";
}

// A directory path too long for DOS is a fault, reported once for the
// directory where it passes the limit, under the path that names that
// directory. A refused component counts as it would have been stored.
void add_too_deep_faults(NameCheck &c, const std::vector<NamePath> &paths, const PathNamer &path_of,
                         std::vector<std::string> &faults) {
    for (const NamePath &path : paths) {
        if (path.node == NO_NODE) continue;
        std::vector<uint32_t> nodes = path_nodes(c.tree, path.node);
        size_t directories = path.directory ? nodes.size() : nodes.size() - 1;
        size_t length = 0;
        for (size_t i = 0; i < directories; i++) {
            length += (i ? 1 : 0) + c.names.of_node[nodes[i]].size;
            if (length <= STORED_DIRECTORY_LIMIT) continue;
            NodeCheck &node = c.nodes[nodes[i]];
            if (!node.too_deep) faults.push_back(too_deep_fault(path_of(node.request), length));
            node.too_deep = true;
            break;
        }
    }
}

}  // namespace

std::vector<std::string> check_stored_names(CodePage &page, const NameTree &tree, const std::vector<NamePath> &paths,
                                            const NameRules &rules, const PathNamer &path_of, StoredNames &names) {
    // Stored names are about as long as the names given, and kept for the
    // whole run: no room for more is kept.
    names.text.clear();
    names.text.reserve(tree.text.size());
    names.of_node.assign(tree.nodes.size(), StoredNames::Name());
    NameCheck c{page, tree, rules, names, std::vector<NodeCheck>(tree.nodes.size()), {}};
    assign_requests(c, paths);
    choose_stored_names(c);
    std::vector<std::string> faults;
    add_name_faults(c, path_of, faults);
    add_too_deep_faults(c, paths, path_of, faults);
    names.text.shrink_to_fit();
    return faults;
}

std::string stored_path(const NameTree &tree, const StoredNames &names, uint32_t node, char separator,
                        bool *renamed) {
    std::string path;
    bool any_renamed = false;
    for (uint32_t at : path_nodes(tree, node)) {
        const StoredNames::Name &name = names.of_node[at];
        if (!path.empty()) path += separator;
        if (!name.refused) path.append(names.text, name.at, name.size);
        any_renamed = any_renamed || name.renamed;
    }
    if (renamed) *renamed = any_renamed;
    return path;
}

std::vector<std::string> resolve_names(CodePage &page, const std::vector<NameRequest> &requests,
                                       const NameRules &rules, std::vector<StoredName> &names) {
    NameTree tree;
    std::vector<NamePath> paths;
    for (const NameRequest &request : requests) paths.push_back({add_path(tree, request.components), request.directory});
    StoredNames stored;
    std::vector<std::string> faults = check_stored_names(
        page, tree, paths, rules, [&](size_t r) { return requests[r].path; }, stored);
    names.clear();
    for (const NamePath &path : paths) {
        StoredName name;
        for (uint32_t at : path_nodes(tree, path.node)) {
            const StoredNames::Name &stored_name = stored.of_node[at];
            name.components.push_back(stored_name.refused ? "" : stored.text.substr(stored_name.at, stored_name.size));
            name.renamed = name.renamed || stored_name.renamed;
        }
        names.push_back(name);
    }
    return faults;
}

// Both limits are themselves too large: 2147483647 bytes give no warning, 2147483648 the FAT32
// one. The larger limit is tested first because such a size exceeds both.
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
