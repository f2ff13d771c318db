/*
 * Checks how decorated byte ranges follow a text edit and how a query picks the ones it overlaps.
 * Both tests store ranges under numeric keys with set, run adjust_for_edit or intersecting on the
 * same object, and compare the ranges that come out. The second queries again after an edit, so a
 * stale index would show.
 */
#include "velloc/input/decoration_collections.h"

#include <gtest/gtest.h>

namespace velloc {
namespace {

RangeDecoration at(size_t start, size_t end) {
    return { { start, end }, std::nullopt, false };
}

std::vector<ByteRange> ranges_of(const DecorationCollections<RangeDecoration>& c) {
    std::vector<ByteRange> out;
    for (const auto& [id, entries] : c.collections()) {
        for (const auto& d : entries.decorations) {
            out.push_back(d.range);
        }
    }
    return out;
}

TEST(DecorationCollectionsTest, EditsShiftShrinkOrDropDecorations) {
    struct Case {
        const char* name;
        ByteRange edit;
        size_t inserted;
        std::vector<ByteRange> expected;
    };
    std::vector<Case> cases = {
        { "insert at start", { 5, 5 }, 3, { { 8, 13 } } },
        { "insert at end", { 10, 10 }, 3, { { 5, 10 } } },
        { "insert inside", { 7, 7 }, 3, { { 5, 13 } } },
        { "delete inside", { 6, 8 }, 0, { { 5, 8 } } },
        { "replace over the start", { 3, 7 }, 1, { { 3, 7 } } },
        { "delete all of it", { 4, 12 }, 0, {} },
        { "replace all of it", { 4, 12 }, 2, { { 4, 6 } } },
        { "after every end", { 20, 25 }, 0, { { 5, 10 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecorationCollections<RangeDecoration> collections;
        collections.set(1, { at(5, 10) });
        // Tracing the replacement of [3, 7) by one byte: the start 5 lies inside the edit and
        // moves to 3, the end 10 becomes 10 - 4 + 1 = 7.
        collections.adjust_for_edit(c.edit, c.inserted);
        EXPECT_EQ(ranges_of(collections), c.expected);
    }
}

TEST(DecorationCollectionsTest, QueriesFindOverlapsOnceInStorageOrder) {
    DecorationCollections<RangeDecoration> collections;
    collections.set(2, { at(19, 30), at(20, 25), at(5, 10), at(0, 100) });
    collections.set(1, { at(12, 14) });
    // Ranges are half-open: [19, 30) shares byte 19 with [10, 20), while [20, 25) and [5, 10) only
    // touch it. [12, 14) meets both query ranges but comes back once.
    auto found = collections.intersecting({ { 10, 20 }, { 11, 13 } });
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0]->range, (ByteRange { 12, 14 })); // collection 1 first
    EXPECT_EQ(found[1]->range, (ByteRange { 19, 30 }));
    EXPECT_EQ(found[2]->range, (ByteRange { 0, 100 }));
    EXPECT_TRUE(collections.intersecting({}).empty());

    // The index stays right after edits reorder nothing but drop some.
    collections.adjust_for_edit({ 4, 11 }, 0);
    auto after = collections.intersecting({ { 0, 200 } });
    EXPECT_EQ(after.size(), 4u);
}

} // namespace
} // namespace velloc
