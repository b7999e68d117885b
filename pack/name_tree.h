// The components of many paths, each kept once: a tree of names whose
// bytes lie back to back in one arena, each node a parent and a place in
// it, found again by parent and name through a table of node numbers.
// A tree of many files costs a few words a component beside its name.
#ifndef ZUV_NAME_TREE_H
#define ZUV_NAME_TREE_H

#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

namespace zuv {

constexpr uint32_t NO_NODE = UINT32_MAX;

struct NameNode {
    uint32_t parent = NO_NODE;  // NO_NODE for a component at the top
    uint32_t name_at = 0;       // in NameTree::text
    uint32_t name_size = 0;
};

// A table of numbers, each found again by a key it stands for: open
// addressing, each slot a number plus one (0 for a free one), at most
// half full. The caller hashes the keys and tells which number stands
// for one.
struct NumberTable {
    std::vector<uint32_t> slots;
    size_t count = 0;
};

// The slot of the number for which held_is tells true, or the free slot
// where it would go; hash is its key's.
template <class HeldIs>
size_t table_slot(const NumberTable &table, uint32_t hash, HeldIs held_is) {
    size_t mask = table.slots.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask)
        if (table.slots[at] == 0 || held_is(table.slots[at] - 1)) return at;
}

// Room for one number more: twice the slots when it would be more than
// half full, every number put in again by the hash of its key.
template <class HashOf>
void make_room(NumberTable &table, HashOf hash_of) {
    if ((table.count + 1) * 2 <= table.slots.size()) return;
    std::vector<uint32_t> old;
    old.swap(table.slots);
    table.slots.assign(old.empty() ? 64 : old.size() * 2, 0);
    for (uint32_t held : old)
        if (held) table.slots[table_slot(table, hash_of(held - 1), [](uint32_t) { return false; })] = held;
}

// FNV-1a over a number (a parent's, say) and bytes.
uint32_t name_hash(uint32_t number, std::string_view name);

struct NameTree {
    std::string text;             // every component's bytes, back to back
    std::vector<NameNode> nodes;  // in the order first met
    // The nodes by parent and name; dropped by finish_tree once no more
    // components are looked up.
    NumberTable lookup;
};

// The node of name under parent, or NO_NODE when there is none.
uint32_t find_name(const NameTree &tree, uint32_t parent, std::string_view name);
// The node of name under parent, made at the end when it is first met.
uint32_t add_name(NameTree &tree, uint32_t parent, std::string_view name);
// The node of a whole path of components from the top, made where missing.
uint32_t add_path(NameTree &tree, const std::vector<std::string> &components);
// Frees the lookup table and the room kept for more names: find_name and
// add_name are not called again.
void finish_tree(NameTree &tree);

inline std::string_view name_of(const NameTree &tree, uint32_t node) {
    const NameNode &n = tree.nodes[node];
    return std::string_view(tree.text).substr(n.name_at, n.name_size);
}

// The nodes from the top down to node.
std::vector<uint32_t> path_nodes(const NameTree &tree, uint32_t node);

// The components of node's path from the top, joined by '/'.
std::string joined_path(const NameTree &tree, uint32_t node);

}  // namespace zuv

#endif
