// The tree of path components: interned names and their lookup table.
#include "name_tree.h"

#include <algorithm>
#include <stdexcept>

namespace zuv {

// The parent's number goes in first, low byte first, so the same name under two parents starts its
// probe from unrelated slots.
uint32_t name_hash(uint32_t number, std::string_view name) {
    uint32_t hash = 2166136261u;
    for (int shift = 0; shift < 32; shift += 8) hash = (hash ^ ((number >> shift) & 0xFF)) * 16777619u;
    for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
    return hash;
}

namespace {

// The table must have slots already: with none, the probe's mask would wrap around.
size_t slot_of(const NameTree &tree, uint32_t parent, std::string_view name) {
    return table_slot(tree.lookup, name_hash(parent, name),
                      [&](uint32_t node) { return tree.nodes[node].parent == parent && name_of(tree, node) == name; });
}

}  // namespace

uint32_t find_name(const NameTree &tree, uint32_t parent, std::string_view name) {
    // No slots exist before the first add_name or after finish_tree.
    if (tree.lookup.slots.empty()) return NO_NODE;
    uint32_t held = tree.lookup.slots[slot_of(tree, parent, name)];
    return held ? held - 1 : NO_NODE;
}

uint32_t add_name(NameTree &tree, uint32_t parent, std::string_view name) {
    // Growing moves the held numbers to other slots, so it comes before the slot is sought.
    make_room(tree.lookup, [&](uint32_t node) { return name_hash(tree.nodes[node].parent, name_of(tree, node)); });
    size_t at = slot_of(tree, parent, name);
    if (tree.lookup.slots[at]) return tree.lookup.slots[at] - 1;
    // Checked before anything is appended, so a throw leaves nodes and text as they were; node + 1
    // and name_at must both fit 32 bits.
    if (tree.nodes.size() >= NO_NODE - 1 || tree.text.size() + name.size() > UINT32_MAX)
        throw std::runtime_error("too many names to pack");
    uint32_t node = (uint32_t)tree.nodes.size();
    tree.nodes.push_back({parent, (uint32_t)tree.text.size(), (uint32_t)name.size()});
    tree.text.append(name);
    // Node 0 is stored as 1, since 0 marks a free slot.
    tree.lookup.slots[at] = node + 1;
    tree.lookup.count++;
    return node;
}

uint32_t add_path(NameTree &tree, const std::vector<std::string> &components) {
    // An empty list gives NO_NODE, the parent of top components.
    uint32_t node = NO_NODE;
    for (const std::string &component : components) node = add_name(tree, node, component);
    return node;
}

void finish_tree(NameTree &tree) {
    // An add_name after this would start an empty table and give names already held second nodes.
    tree.lookup = NumberTable();
    tree.nodes.shrink_to_fit();
    tree.text.shrink_to_fit();
}

std::vector<uint32_t> path_nodes(const NameTree &tree, uint32_t node) {
    std::vector<uint32_t> path;
    // Climbs by parent links, so the nodes come deepest first until reversed.
    for (; node != NO_NODE; node = tree.nodes[node].parent) path.push_back(node);
    std::reverse(path.begin(), path.end());
    return path;
}

std::string joined_path(const NameTree &tree, uint32_t node) {
    std::string path;
    for (uint32_t at : path_nodes(tree, node)) {
        if (!path.empty()) path += '/';
        path.append(name_of(tree, at));
    }
    return path;
}

}  // namespace zuv
