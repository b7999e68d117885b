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

struct NameTree {
    std::string text;             // every component's bytes, back to back
    std::vector<NameNode> nodes;  // in the order first met
    // Open addressing by parent and name: a node's number plus one, 0 for
    // a free slot; at most half full. Dropped by finish_tree once no
    // more components are looked up.
    std::vector<uint32_t> slots;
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
