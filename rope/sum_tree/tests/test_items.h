#pragma once

// Items for the summary tree tests: numbers with a count, a sum and a maximum, and the checks
// every structural test runs over a whole tree.

#include <algorithm>
#include <compare>
#include <cstddef>
#include <vector>

#include <gtest/gtest.h>

#include "rope/sum_tree/sum_tree.h"

namespace sum_tree::testing {

struct NumberSummary {
    size_t count { 0 };
    long sum { 0 };
    int max { 0 };

    void add_summary(const NumberSummary& other) {
        count += other.count;
        sum += other.sum;
        max = std::max(max, other.max);
    }
};

// The key of a tree sorted by value: the largest value summarised.
struct MaxValue {
    int value { 0 };
    void add_summary(const NumberSummary& s) { value = std::max(value, s.max); }
    auto operator<=>(const MaxValue&) const = default;
};

struct Number {
    int value { 0 };
    NumberSummary summary() const { return { 1, value, value }; }
    MaxValue key() const { return { value }; }
    bool operator==(const Number&) const = default;
};

struct Count {
    size_t value { 0 };
    void add_summary(const NumberSummary& s) { value += s.count; }
    auto operator<=>(const Count&) const = default;
};

struct Sum {
    long value { 0 };
    void add_summary(const NumberSummary& s) { value += s.sum; }
    auto operator<=>(const Sum&) const = default;
};

using Tree = SumTree<Number>;

inline std::vector<int> values(const Tree& tree) {
    std::vector<int> out;
    for (const auto& item : tree) {
        out.push_back(item.value);
    }
    return out;
}

inline Tree tree_of(const std::vector<int>& values) {
    std::vector<Number> items;
    for (int v : values) {
        items.push_back({ v });
    }
    return Tree::from_items(items);
}

// Every leaf at the same depth, no node over capacity or empty, and every stored summary equal
// to the sum of what it covers. Returns the node's summary.
inline NumberSummary check_node(const Tree::Node* node, size_t expected_height) {
    EXPECT_EQ(node->height, expected_height);
    EXPECT_GE(node->count(), 1u);
    EXPECT_LE(node->count(), max_children);
    NumberSummary total;
    if (node->is_leaf()) {
        const auto* leaf = detail::as_leaf(node);
        EXPECT_EQ(leaf->items.size(), node->count());
        for (size_t i = 0; i < node->count(); ++i) {
            auto expected = leaf->items[i].summary();
            EXPECT_EQ(node->summaries[i].count, expected.count);
            EXPECT_EQ(node->summaries[i].sum, expected.sum);
            total.add_summary(expected);
        }
    } else {
        const auto* internal = detail::as_internal(node);
        EXPECT_EQ(internal->children.size(), node->count());
        for (size_t i = 0; i < node->count(); ++i) {
            auto child = check_node(internal->children[i].get(), expected_height - 1);
            EXPECT_EQ(node->summaries[i].count, child.count);
            EXPECT_EQ(node->summaries[i].sum, child.sum);
            EXPECT_EQ(node->summaries[i].max, child.max);
            total.add_summary(child);
        }
    }
    EXPECT_EQ(node->summary.count, total.count);
    EXPECT_EQ(node->summary.sum, total.sum);
    EXPECT_EQ(node->summary.max, total.max);
    return total;
}

inline void check_tree(const Tree& tree) {
    if (tree.root()) {
        check_node(tree.root(), tree.height());
        // Balanced: a tree of n items is at most about log_2(n) high.
        size_t n = tree.summary().count;
        size_t bound = 1;
        for (size_t reach = 2; reach < n; reach *= 2) {
            ++bound;
        }
        EXPECT_LE(tree.height(), bound);
    }
}

} // namespace sum_tree::testing
