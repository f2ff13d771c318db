/*
 * Checks cursor movement over a sum tree against plain arithmetic on the vector the tree was built
 * from. A linear scan gives the index where a seek must stop, and find, slice and suffix are held
 * to the same index. Other cases step item by item, use an empty tree, or seek in one dimension
 * and read the position in another. A cursor keeps its position between calls, so slice,
 * seek_forward, summary and suffix go on from where the last call stopped, and their order
 * matters.
 */
#include "rope/sum_tree/cursor.h"

#include <random>

#include <gtest/gtest.h>

#include "rope/sum_tree/tests/test_items.h"

namespace sum_tree::testing {
namespace {

// Weights with runs of zeros, so several items share one position and the bias decides.
std::vector<int> random_weights(std::mt19937& rng, size_t n) {
    std::vector<int> out;
    for (size_t i = 0; i < n; ++i) {
        out.push_back(rng() % 3 == 0 ? 0 : static_cast<int>(rng() % 5));
    }
    return out;
}

// The index where a seek stops, by scanning: the first item whose end passes the target.
size_t expected_index(const std::vector<int>& weights, long target, Bias bias) {
    long end = 0;
    for (size_t i = 0; i < weights.size(); ++i) {
        end += weights[i];
        // Weights 2, 0, 3 end at 2, 2, 5. For target 2, Left stops at index 0 since 2 <= 2, while
        // Right passes both ends at 2 and stops at index 2.
        if (bias == Bias::Left ? target <= end : target < end) {
            return i;
        }
    }
    return weights.size();
}

TEST(CursorTest, SeekStopsWhereTheBiasSaysAndReportsEveryDimension) {
    std::mt19937 rng(5);
    for (size_t n : { 1, 5, 16, 17, 300, 3000 }) {
        auto weights = random_weights(rng, n);
        auto tree = tree_of(weights);
        long total = tree.summary().sum;
        for (long target = 0; target <= total + 1; target += 1 + static_cast<long>(rng() % 7)) {
            for (Bias bias : { Bias::Left, Bias::Right }) {
                SCOPED_TRACE(::testing::Message() << "n " << n << " target " << target << " bias "
                                                  << (bias == Bias::Left ? "left" : "right"));
                size_t index = expected_index(weights, target, bias);
                auto cursor = tree.cursor<Dimensions<Count, Sum>>();
                cursor.seek(Sum { target }, bias);
                auto found = tree.find<Dimensions<Count, Sum>>(Sum { target }, bias);
                // No end passed the target. There is no current item to check, so the start must
                // cover all n items.
                if (index == n) {
                    EXPECT_EQ(cursor.item(), nullptr);
                    EXPECT_TRUE(cursor.is_at_end());
                    EXPECT_EQ(cursor.start().get<Count>().value, n);
                    EXPECT_EQ(found.item, nullptr);
                    continue;
                }
                ASSERT_NE(cursor.item(), nullptr);
                auto [count, sum] = cursor.start();
                EXPECT_EQ(count.value, index);
                long start = 0;
                for (size_t i = 0; i < index; ++i) {
                    start += weights[i];
                }
                EXPECT_EQ(sum.value, start);
                EXPECT_EQ(cursor.end().get<Sum>().value, start + weights[index]);
                EXPECT_EQ(found.start.get<Count>().value, index);
                // Compares addresses: both lookups must reach the same stored item, not just an
                // equal one.
                EXPECT_EQ(found.item, cursor.item());
            }
        }
    }
}

TEST(CursorTest, SeekForwardContinuesFromTheCurrentItem) {
    auto tree = tree_of(std::vector<int>(1000, 1));
    auto cursor = tree.cursor<Sum>();
    long passed = 0;
    for (long target = 0; target < 1000; target += 37) {
        // Moves the cursor and counts only the items passed by this call: 0 at first, then 37 each
        // time. A skipped or repeated item would throw the running total off the target.
        auto summary = cursor.summary<Count>(Sum { target }, Bias::Right);
        passed += static_cast<long>(summary.value);
        EXPECT_EQ(passed, target);
        EXPECT_EQ(cursor.start().value, target);
    }
    // The loop's last target is 27 * 37 = 999, so the cursor already stands on the last item and
    // this seek must leave it there.
    EXPECT_TRUE(cursor.seek_forward(Sum { 999 }, Bias::Right));
    cursor.next();
    EXPECT_TRUE(cursor.is_at_end());
    EXPECT_EQ(cursor.start().value, 1000);
}

TEST(CursorTest, SliceAndSuffixSplitAtAnyPoint) {
    std::mt19937 rng(9);
    auto weights = random_weights(rng, 2500);
    auto tree = tree_of(weights);
    for (int round = 0; round < 100; ++round) {
        long a = static_cast<long>(rng() % static_cast<unsigned>(tree.summary().sum + 1));
        long b = a + static_cast<long>(rng() % 200);
        Bias bias = rng() % 2 ? Bias::Left : Bias::Right;
        auto cursor = tree.cursor<Sum>();
        // One cursor serves all three calls, so they must stay in this order. Since b is never
        // below a and the bias is the same, j is never below i; b equal to a gives an empty
        // middle, and b beyond the total gives an empty tail.
        auto head = cursor.slice(Sum { a }, bias);
        auto middle = cursor.slice(Sum { b }, bias);
        auto tail = cursor.suffix();
        size_t i = expected_index(weights, a, bias);
        size_t j = expected_index(weights, b, bias);
        ASSERT_EQ(values(head), std::vector<int>(weights.begin(), weights.begin() + static_cast<long>(i)));
        ASSERT_EQ(values(middle), std::vector<int>(weights.begin() + static_cast<long>(i),
                                                   weights.begin() + static_cast<long>(j)));
        ASSERT_EQ(values(tail), std::vector<int>(weights.begin() + static_cast<long>(j), weights.end()));
        check_tree(head);
        check_tree(middle);
        check_tree(tail);
        // Zero-weight items next to a cut must land in exactly one piece, which comparing sums
        // alone would not show.
        head.append(middle);
        head.append(tail);
        ASSERT_EQ(values(head), weights);
    }
}

TEST(CursorTest, NextAndPrevWalkEveryItemBothWays) {
    std::vector<int> items(700);
    for (size_t i = 0; i < items.size(); ++i) {
        items[i] = static_cast<int>(i);
    }
    auto tree = tree_of(items);

    auto forward = tree.cursor<Count>();
    for (size_t i = 0; i < items.size(); ++i) {
        forward.next();
        ASSERT_NE(forward.item(), nullptr);
        EXPECT_EQ(forward.item()->value, items[i]);
        EXPECT_EQ(forward.start().value, i);
    }
    forward.next();
    EXPECT_EQ(forward.item(), nullptr);
    EXPECT_EQ(forward.start().value, items.size());

    auto backward = tree.cursor<Count>();
    // A fresh cursor's first prev lands on the last item. Testing before the decrement gives the
    // body 699 down to 0.
    for (size_t i = items.size(); i-- > 0;) {
        backward.prev();
        ASSERT_NE(backward.item(), nullptr);
        EXPECT_EQ(backward.item()->value, items[i]);
        EXPECT_EQ(backward.start().value, i);
    }
    backward.prev();
    EXPECT_EQ(backward.item(), nullptr);
    EXPECT_EQ(backward.start().value, 0u);
    backward.next();
    EXPECT_EQ(backward.item()->value, 0);

    auto middle = tree.cursor<Count>();
    // Item 299 ends at 300, which Right passes, so this lands on index 300 and two steps back give
    // 298.
    middle.seek(Count { 300 }, Bias::Right);
    middle.prev();
    middle.prev();
    EXPECT_EQ(middle.item()->value, 298);
    EXPECT_EQ(middle.start().value, 298u);
    middle.seek_forward(Count { 400 }, Bias::Right);
    EXPECT_EQ(middle.item()->value, 400);
}

TEST(CursorTest, EmptyTreeHasNoItems) {
    Tree empty;
    auto cursor = empty.cursor<Count>();
    // Either return value is accepted, as long as true does not come with an item.
    EXPECT_FALSE(cursor.seek(Count { 0 }, Bias::Left) && cursor.item());
    EXPECT_EQ(cursor.item(), nullptr);
    EXPECT_TRUE(cursor.slice(Count { 4 }, Bias::Right).is_empty());
    EXPECT_TRUE(cursor.suffix().is_empty());
    cursor.prev();
    cursor.next();
    EXPECT_EQ(cursor.item(), nullptr);
}

// The shape of a soft-wrap table: one item per buffer line, summarised by buffer rows and wrap
// rows, looked up by either.
struct LineSummary {
    size_t buffer_rows { 0 };
    size_t wrap_rows { 0 };
    void add_summary(const LineSummary& other) {
        buffer_rows += other.buffer_rows;
        wrap_rows += other.wrap_rows;
    }
};
struct Line {
    size_t wrap_rows;
    LineSummary summary() const { return { 1, wrap_rows }; }
};
// Reads one field of a summary and doubles as a seek target, which is why it needs an ordering.
struct BufferRows {
    size_t value { 0 };
    void add_summary(const LineSummary& s) { value += s.buffer_rows; }
    auto operator<=>(const BufferRows&) const = default;
};
struct WrapRows {
    size_t value { 0 };
    void add_summary(const LineSummary& s) { value += s.wrap_rows; }
    auto operator<=>(const WrapRows&) const = default;
};

TEST(CursorTest, TwoDimensionsMapRowsBothWays) {
    std::vector<Line> lines;
    for (size_t i = 0; i < 400; ++i) {
        lines.push_back({ 1 + i % 3 });
    }
    auto tree = SumTree<Line>::from_items(lines);
    size_t first_wrap_row = 0;
    for (size_t line = 0; line < lines.size(); ++line) {
        auto cursor = tree.cursor<Dimensions<BufferRows, WrapRows>>();
        cursor.seek(BufferRows { line }, Bias::Right);
        EXPECT_EQ(cursor.item()->wrap_rows, lines[line].wrap_rows);
        EXPECT_EQ(cursor.start().get<WrapRows>().value, first_wrap_row);
        for (size_t k = 0; k < lines[line].wrap_rows; ++k) {
            auto by_wrap = tree.cursor<Dimensions<WrapRows, BufferRows>>();
            by_wrap.seek(WrapRows { first_wrap_row + k }, Bias::Right);
            EXPECT_EQ(by_wrap.start().get<BufferRows>().value, line);
        }
        first_wrap_row += lines[line].wrap_rows;
    }
    // Splicing new lines between a prefix and a suffix, as a re-wrap does.
    auto cursor = tree.cursor<BufferRows>();
    auto spliced = cursor.slice(BufferRows { 10 }, Bias::Right);
    spliced.push({ 5 });
    cursor.seek_forward(BufferRows { 13 }, Bias::Right);
    spliced.append(cursor.suffix());
    EXPECT_EQ(spliced.summary().buffer_rows, 398u);
    EXPECT_EQ(spliced.summary().wrap_rows, tree.summary().wrap_rows - (2 + 3 + 1) + 5);
}

} // namespace
} // namespace sum_tree::testing
