// The tree of path components: each component once under its parent, and
// every one found again however large the tree grows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "name_tree.h"

namespace {

// A name is one node under one parent: met again it is the same node, under
// another parent or with other bytes (a prefix, a case, a NUL) another.
TEST(NameTree, EachComponentIsOneNodeUnderItsParent) {
    zuv::NameTree tree;
    uint32_t docs = zuv::add_name(tree, zuv::NO_NODE, "DOCS");
    uint32_t readme = zuv::add_name(tree, docs, "README");
    EXPECT_EQ(zuv::add_name(tree, zuv::NO_NODE, "DOCS"), docs);
    EXPECT_EQ(zuv::add_path(tree, {"DOCS", "README"}), readme);
    struct Case {
        uint32_t parent;
        std::string name;
    };
    const Case others[] = {
        {zuv::NO_NODE, "README"}, {docs, "READ"}, {docs, "READMEE"}, {docs, "readme"},
        {docs, std::string("README\0", 7)}, {readme, "README"}, {docs, ""},
    };
    std::vector<uint32_t> nodes = {docs, readme};
    for (const Case &c : others) {
        EXPECT_EQ(zuv::find_name(tree, c.parent, c.name), zuv::NO_NODE) << c.name;
        uint32_t node = zuv::add_name(tree, c.parent, c.name);
        for (uint32_t earlier : nodes) EXPECT_NE(node, earlier) << c.name;
        nodes.push_back(node);
        EXPECT_EQ(zuv::name_of(tree, node), c.name);
        EXPECT_EQ(tree.nodes[node].parent, c.parent);
    }
    EXPECT_EQ(zuv::joined_path(tree, zuv::find_name(tree, readme, "README")), "DOCS/README/README");
    EXPECT_EQ(zuv::path_nodes(tree, readme), (std::vector<uint32_t>{docs, readme}));
}

// Through many growths of its table every node is found by its parent and
// name, numbered in the order first met, its bytes kept once.
TEST(NameTree, EveryNodeIsFoundAfterTheTableGrows) {
    zuv::NameTree tree;
    std::vector<uint32_t> directories;
    size_t bytes = 0;
    for (int d = 0; d < 50; d++) {
        std::string name = "D" + std::to_string(d);
        directories.push_back(zuv::add_name(tree, zuv::NO_NODE, name));
        bytes += name.size();
        for (int f = 0; f < 200; f++) {
            std::string file = "F" + std::to_string(f);
            EXPECT_EQ(zuv::add_name(tree, directories.back(), file), (uint32_t)(d * 201 + f + 1));
            bytes += file.size();
        }
    }
    EXPECT_EQ(tree.text.size(), bytes);
    for (int d = 0; d < 50; d++) {
        EXPECT_EQ(zuv::find_name(tree, zuv::NO_NODE, "D" + std::to_string(d)), directories[(size_t)d]);
        for (int f = 0; f < 200; f++)
            EXPECT_EQ(zuv::find_name(tree, directories[(size_t)d], "F" + std::to_string(f)), (uint32_t)(d * 201 + f + 1));
    }
    zuv::finish_tree(tree);
    EXPECT_EQ(tree.nodes.size(), 50u * 201);
    EXPECT_EQ(zuv::joined_path(tree, 201 * 49 + 200), "D49/F199");
}

}  // namespace
