// Merging cursors: touching and overlapping ranges join, the active cursor keeps its id and
// direction and is swapped to the front, and the goal column survives only identical merges.

#include <gtest/gtest.h>

#include "velloc/input/selections.h"

namespace velloc::test {
namespace {

// The goal comes last as an argument because most rows leave it out, but it is the first member of
// the struct. A caret is written as an empty range, with start equal to end.
CursorSelection sel(uint64_t id, size_t start, size_t end, bool reversed = false,
                    std::optional<PreferredColumn> goal = std::nullopt) {
    return { goal, id, { start, end }, reversed };
}

// Keeps the stored order and does not sort, so a comparison with its result also checks which
// cursor stands first.
std::vector<std::pair<uint64_t, ByteRange>> listed(const Selections& s) {
    std::vector<std::pair<uint64_t, ByteRange>> out;
    for (const auto& c : s) {
        out.push_back({ c.id, c.range });
    }
    return out;
}

TEST(Selections, MergeJoinsTouchingOverlappingAndEqualRanges) {
    struct Case {
        std::vector<CursorSelection> list;
        std::vector<std::pair<uint64_t, ByteRange>> merged;
    };
    // In the second row the caret at 5 touches the end of 2 to 5 and is absorbed. In the last row
    // the gap between 1 and 3 keeps both cursors.
    std::vector<Case> cases = {
        { { sel(0, 4, 4), sel(1, 4, 4) }, { { 0, { 4, 4 } } } },
        { { sel(0, 2, 5), sel(1, 5, 5) }, { { 0, { 2, 5 } } } },
        { { sel(0, 0, 3), sel(1, 3, 6) }, { { 0, { 0, 6 } } } },
        { { sel(0, 1, 8), sel(1, 3, 4) }, { { 0, { 1, 8 } } } },
        { { sel(0, 0, 1), sel(1, 3, 4) }, { { 0, { 0, 1 } }, { 1, { 3, 4 } } } },
    };
    for (const auto& c : cases) {
        Selections s;
        s.replace_all(c.list);
        s.merge_overlapping();
        EXPECT_EQ(listed(s), c.merged);
    }
}

TEST(Selections, TheActiveCursorMergedIntoAnEarlierOneLendsItsIdAndDirectionAndStandsFirst) {
    Selections s;
    // The first entry is the active one. By start, the cursor at 2 to 6 comes before it, and the
    // two join as 2 to 9. The one at 20 stays apart, which leaves two.
    s.replace_all({ sel(7, 4, 9, true), sel(3, 2, 6, false), sel(5, 20, 21) });
    s.merge_overlapping();
    ASSERT_EQ(s.size(), 2U);
    EXPECT_EQ(s.active().id, 7U);
    EXPECT_EQ(s.active().range, (ByteRange { 2, 9 }));
    EXPECT_TRUE(s.active().reversed);
}

TEST(Selections, TheActiveCursorIsSwappedToTheFrontNotRotated) {
    // A (active) sorts last; B and C sort first: the result is A, C, B.
    Selections s;
    // By start the order is 2, 3, 1. Swapping the first and last gives 1, 3, 2, whereas a rotation
    // would give 1, 2, 3.
    s.replace_all({ sel(1, 20, 20), sel(2, 0, 0), sel(3, 10, 10) });
    s.merge_overlapping();
    EXPECT_EQ(listed(s), (std::vector<std::pair<uint64_t, ByteRange>> {
                             { 1, { 20, 20 } }, { 3, { 10, 10 } }, { 2, { 0, 0 } } }));
}

TEST(Selections, MergingKeepsTheGoalOnlyForIdenticalRanges) {
    PreferredColumn goal { 40, 4 };
    Selections same;
    same.replace_all({ sel(0, 3, 3, false, goal), sel(1, 3, 3) });
    same.merge_overlapping();
    EXPECT_EQ(same.active().preferred_column, goal);

    Selections different;
    // The goal belongs to the active cursor here, so its loss comes from the ranges being
    // different and not from the other cursor having won.
    different.replace_all({ sel(0, 3, 5, false, goal), sel(1, 4, 6) });
    different.merge_overlapping();
    EXPECT_FALSE(different.active().preferred_column.has_value());
}

TEST(Selections, AnEmptyReplacementLeavesTheList) {
    Selections s;
    s.replace_all({ sel(0, 1, 2) });
    // The old cursor has to stay, because active() needs an entry to return.
    s.replace_all({});
    EXPECT_EQ(s.size(), 1U);
    EXPECT_EQ(s.active().range, (ByteRange { 1, 2 }));
}

} // namespace
} // namespace velloc::test
