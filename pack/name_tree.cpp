// The tree of path components: interned names and their lookup table.
#include "name_tree.h"

#include <algorithm>
#include <stdexcept>

namespace zuv {

namespace {

// FNV-1a over the parent's number and the name's bytes.
uint32_t slot_hash(uint32_t parent, std::string_view name) {
    uint32_t hash = 2166136261u;
    for (int shift = 0; shift < 32; shift += 8) hash = (hash ^ ((parent >> shift) & 0xFF)) * 16777619u;
    for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
    return hash;
}

// The slot that holds the node of name under parent, or the free slot
// where it would go; the table has a free slot, since it is at most half
// full.
size_t slot_of(const NameTree &tree, uint32_t parent, std::string_view name) {
    size_t mask = tree.slots.size() - 1;
    for (size_t at = slot_hash(parent, name) & mask;; at = (at + 1) & mask) {
        uint32_t held = tree.slots[at];
        if (held == 0) return at;
        const NameNode &node = tree.nodes[held - 1];
        if (node.parent == parent && name_of(tree, held - 1) == name) return at;
    }
}

// Twice the slots, every node put in again.
void grow_slots(NameTree &tree) {
    std::vector<uint32_t> old;
    old.swap(tree.slots);
    tree.slots.assign(old.empty() ? 64 : old.size() * 2, 0);
    for (uint32_t held : old)
        if (held) tree.slots[slot_of(tree, tree.nodes[held - 1].parent, name_of(tree, held - 1))] = held;
}

}  // namespace

uint32_t find_name(const NameTree &tree, uint32_t parent, std::string_view name) {
    if (tree.slots.empty()) return NO_NODE;
    uint32_t held = tree.slots[slot_of(tree, parent, name)];
    return held ? held - 1 : NO_NODE;
}

uint32_t add_name(NameTree &tree, uint32_t parent, std::string_view name) {
    if ((tree.nodes.size() + 1) * 2 > tree.slots.size()) grow_slots(tree);
    size_t at = slot_of(tree, parent, name);
    if (tree.slots[at]) return tree.slots[at] - 1;
    if (tree.nodes.size() >= NO_NODE - 1 || tree.text.size() + name.size() > UINT32_MAX)
        throw std::runtime_error("too many names to pack");
    uint32_t node = (uint32_t)tree.nodes.size();
    tree.nodes.push_back({parent, (uint32_t)tree.text.size(), (uint32_t)name.size()});
    tree.text.append(name);
    tree.slots[at] = node + 1;
    return node;
}

uint32_t add_path(NameTree &tree, const std::vector<std::string> &components) {
    uint32_t node = NO_NODE;
    for (const std::string &component : components) node = add_name(tree, node, component);
    return node;
}

void finish_tree(NameTree &tree) {
    std::vector<uint32_t>().swap(tree.slots);
    tree.nodes.shrink_to_fit();
    tree.text.shrink_to_fit();
}

std::vector<uint32_t> path_nodes(const NameTree &tree, uint32_t node) {
    std::vector<uint32_t> path;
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
