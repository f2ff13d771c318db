/*
 * Tests building, appending, splicing and keyed editing of a sum tree against standard containers.
 * The randomised cases keep a vector or map beside the tree, apply the same changes to both, then
 * compare the flattened tree with it and pass the tree to check_tree. Trees can share nodes after
 * a copy or an append, so several cases hold on to an older tree and check that it still has its
 * old values. A small letter type near the end makes the summary depend on the order of the items.
 */
#include "rope/sum_tree/sum_tree.h"

#include <map>
#include <numeric>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "rope/sum_tree/tests/test_items.h"

namespace sum_tree::testing {
namespace {

// Gives the values from the first bound up to but not including the second. The second must not be
// the smaller one, since a negative difference would turn into a huge size.
std::vector<int> iota(int from, int to) {
    std::vector<int> out(static_cast<size_t>(to - from));
    std::iota(out.begin(), out.end(), from);
    return out;
}

TEST(SumTreeTest, BuildsBalancedTreesOfAnySize) {
    for (int n : { 0, 1, 15, 16, 17, 256, 257, 1000, 20000 }) {
        SCOPED_TRACE(n);
        auto tree = tree_of(iota(0, n));
        EXPECT_EQ(values(tree), iota(0, n));
        EXPECT_EQ(tree.summary().count, static_cast<size_t>(n));
        EXPECT_EQ(tree.extent<Sum>().value, static_cast<long>(n) * (n - 1) / 2);
        EXPECT_EQ(tree.is_empty(), n == 0);
        check_tree(tree);
    }
    // Filled sixteen at a time, 20000 items need 1250 leaves, then 79, 5 and 1 nodes above them,
    // so the root is three levels over the leaves.
    EXPECT_EQ(tree_of(iota(0, 20000)).height(), 3u);
}

TEST(SumTreeTest, AppendKeepsOrderAndBalanceForEverySizeMix) {
    std::mt19937 rng(7);
    for (int round = 0; round < 80; ++round) {
        Tree tree;
        std::vector<int> expected;
        int pieces = 1 + static_cast<int>(rng() % 6);
        for (int p = 0; p < pieces; ++p) {
            // Sizes from a single item to trees several levels high, in any order.
            int size = std::vector<int> { 0, 1, 3, 9, 17, 70, 300, 2000 }[rng() % 8];
            // Values go on from the current size, so each item equals its index and a misplaced
            // piece shows.
            int from = static_cast<int>(expected.size());
            auto piece = iota(from, from + size);
            if (rng() % 2 == 0) {
                tree.append(tree_of(piece));
            } else {
                for (int v : piece) {
                    tree.push({ v });
                }
            }
            expected.insert(expected.end(), piece.begin(), piece.end());
        }
        ASSERT_EQ(values(tree), expected);
        check_tree(tree);
    }
}

TEST(SumTreeTest, AppendingATreeToItselfSharesItsNodes) {
    auto tree = tree_of(iota(0, 500));
    auto doubled = tree;
    doubled.append(tree);
    auto expected = iota(0, 500);
    expected.insert(expected.end(), expected.begin(), expected.end());
    EXPECT_EQ(values(doubled), expected);
    EXPECT_EQ(values(tree), iota(0, 500));
    check_tree(doubled);
}

TEST(SumTreeTest, CopiesAreIndependent) {
    auto original = tree_of(iota(0, 3000));
    auto copy = original;
    EXPECT_TRUE(copy.ptr_eq(original));

    // From here the copy differs: 3000 items, one pushed and one net from the splice give 3002,
    // and the suffix from index 10 holds 2992. The original must not change.
    copy.push({ -1 });
    copy.splice_item<Count>(Count { 1500 }, Bias::Right, [](const Number&, const Count&, auto& replacement) {
        replacement.push_back({ 42 });
        replacement.push_back({ 43 });
        return true;
    });
    auto tail = copy.cursor<Count>();
    tail.seek(Count { 10 }, Bias::Right);
    auto moved = tail.suffix();

    EXPECT_EQ(values(original), iota(0, 3000));
    check_tree(original);
    EXPECT_EQ(copy.summary().count, 3002u);
    EXPECT_EQ(copy.find<Count>(Count { 1500 }, Bias::Right).item->value, 42);
    EXPECT_EQ(moved.summary().count, 2992u);
}

// splice_item against a vector: replacements of 0 to 16 items anywhere, so leaves empty out,
// overflow and split, and the splits climb to the root.
TEST(SumTreeTest, SpliceItemMatchesAVector) {
    std::mt19937 rng(11);
    std::vector<int> expected = iota(0, 40);
    auto tree = tree_of(expected);
    int next_value = 1000;
    for (int step = 0; step < 1200; ++step) {
        // This copy shares nodes with the tree, so a splice that wrote into them in place would
        // alter it too.
        Tree before = tree;
        auto before_values = expected;
        size_t index = rng() % expected.size();
        size_t count = std::vector<size_t> { 0, 0, 1, 1, 2, 3, 16 }[rng() % 7];
        // Keeps the tree from running empty. A step shrinks it by at most one item, and at 19
        // items the next step removes one and adds at least two, so the size never falls below 19.
        if (expected.size() < 20) {
            count = 2 + rng() % 3;
        }
        std::vector<int> inserted;
        for (size_t i = 0; i < count; ++i) {
            inserted.push_back(next_value++);
        }
        // The callback runs before the vector is changed, so expected still holds the old item at
        // index. Returning true with nothing added deletes the item.
        bool replaced = tree.splice_item<Count>(
            Count { index }, Bias::Right, [&](const Number& item, const Count& start, auto& replacement) {
                EXPECT_EQ(item.value, expected[index]);
                EXPECT_EQ(start.value, index);
                for (int v : inserted) {
                    replacement.push_back({ v });
                }
                return true;
            });
        ASSERT_TRUE(replaced);
        expected.erase(expected.begin() + static_cast<long>(index));
        expected.insert(expected.begin() + static_cast<long>(index), inserted.begin(), inserted.end());
        ASSERT_EQ(values(tree), expected) << "step " << step;
        check_tree(tree);
        if (step % 100 == 0) {
            EXPECT_EQ(values(before), before_values);
        }
    }
}

TEST(SumTreeTest, SpliceItemPastTheEndOrDeclinedChangesNothing) {
    auto tree = tree_of(iota(0, 10));
    // Accepts the replacement but adds nothing, which deletes the item found. At index 10 of 10
    // items there is none to find, so the result is false.
    auto none = [](const Number&, const Count&, auto&) { return true; };
    EXPECT_FALSE(tree.splice_item<Count>(Count { 10 }, Bias::Right, none));
    EXPECT_FALSE(tree.splice_item<Count>(Count { 3 }, Bias::Right,
                                         [](const Number&, const Count&, auto&) { return false; }));
    EXPECT_EQ(values(tree), iota(0, 10));

    Tree single(Number { 5 });
    EXPECT_TRUE(single.splice_item<Count>(Count { 0 }, Bias::Right, none));
    EXPECT_TRUE(single.is_empty());
}

TEST(SumTreeTest, KeyedEditMatchesAMap) {
    std::mt19937 rng(3);
    Tree tree;
    std::map<int, int> expected;
    for (int round = 0; round < 300; ++round) {
        std::vector<Edit<Number>> edits;
        for (int i = 0; i < 1 + static_cast<int>(rng() % 20); ++i) {
            // With only 500 keys, later rounds often insert keys already present, which must not
            // duplicate them, and remove absent ones, which must change nothing.
            int key = static_cast<int>(rng() % 500);
            if (rng() % 3 == 0) {
                edits.push_back(Edit<Number>::remove({ key }));
            } else {
                edits.push_back(Edit<Number>::insert({ key }));
            }
        }
        // Applied in order, so a later edit of the same key wins.
        for (const auto& edit : edits) {
            if (edit.item) {
                expected[edit.key.value] = edit.key.value;
            } else {
                expected.erase(edit.key.value);
            }
        }
        // The edits are moved away here, so the map has to be updated first.
        tree.edit(std::move(edits));
        std::vector<int> keys;
        for (const auto& [key, value] : expected) {
            keys.push_back(key);
        }
        ASSERT_EQ(values(tree), keys);
        check_tree(tree);
    }
    for (int key = 0; key < 500; ++key) {
        const Number* found = tree.get(MaxValue { key });
        EXPECT_EQ(found != nullptr, expected.contains(key));
    }
}

// A summary that depends on order: the concatenation of the items' letters.
struct Letters {
    std::string text;
    void add_summary(const Letters& other) { text += other.text; }
};
struct Letter {
    char value;
    Letters summary() const { return { std::string(1, value) }; }
};
struct LetterCount {
    size_t value { 0 };
    void add_summary(const Letters& s) { value += s.text.size(); }
    auto operator<=>(const LetterCount&) const = default;
};

TEST(SumTreeTest, OrderSensitiveSummariesSurviveSlicesAndAppends) {
    std::string text;
    for (int i = 0; i < 2000; ++i) {
        // 7 and 26 share no factor, so all 26 letters appear before the pattern repeats (a, h, o,
        // v, c and so on) and swapped neighbours would show.
        text += static_cast<char>('a' + (i * 7) % 26);
    }
    std::vector<Letter> letters;
    for (char c : text) {
        letters.push_back({ c });
    }
    auto tree = SumTree<Letter>::from_items(letters);
    EXPECT_EQ(tree.summary().text, text);

    auto cursor = tree.cursor<LetterCount>();
    auto head = cursor.slice(LetterCount { 1234 }, Bias::Right);
    auto tail = cursor.suffix();
    EXPECT_EQ(head.summary().text, text.substr(0, 1234));
    EXPECT_EQ(tail.summary().text, text.substr(1234));
    // Joining in reverse order shows that the appended tree's summary goes after the existing one:
    // the last 766 letters now come first.
    tail.append(head);
    EXPECT_EQ(tail.summary().text, text.substr(1234) + text.substr(0, 1234));
}

TEST(SumTreeTest, MemoryUsageCountsEveryNode) {
    Tree empty;
    EXPECT_EQ(empty.memory_usage(), 0u);
    auto tree = tree_of(iota(0, 16 * 16));
    // 256 items fill 16 leaves of 16 items each, under a single internal node.
    EXPECT_EQ(tree.memory_usage(), sizeof(Tree::Internal) + 16 * sizeof(Tree::Leaf));
}

} // namespace
} // namespace sum_tree::testing
