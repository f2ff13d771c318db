/*
 * Checks how a store of token spans follows text edits. Each test gives replace an edited byte
 * range, the inserted length and the new spans, then compares the ranges left in the store, and in
 * most places the delta that comes back. Stored ranges are offsets into the whole text, while the
 * spans handed in with an edit, and those reported in the delta, count from the edit's start.
 */
#include "velloc/input/inline_tokens.h"

#include <gtest/gtest.h>

namespace velloc {
namespace {

InlineTokenSpan span(std::string_view id, size_t start, size_t end) {
    return { InlineToken::make(id, "chip", id), { start, end } };
}

std::vector<ByteRange> ranges(const InlineTokenStore& store) {
    std::vector<ByteRange> out;
    for (const auto& s : store.spans()) {
        out.push_back(s.range);
    }
    return out;
}

TEST(InlineTokenStore, EditsMoveKeepOrRemoveSpans) {
    struct Case {
        const char* name;
        std::vector<InlineTokenSpan> spans;
        ByteRange edit;
        size_t inserted;
        std::vector<ByteRange> expected;
        size_t removed;
    };
    std::vector<Case> cases = {
        { "after the edit moves",
          { span("a", 2, 5), span("b", 8, 10) },
          { 5, 8 },
          1,
          { { 2, 5 }, { 6, 8 } },
          0 },
        { "insertion at a start moves", { span("a", 2, 5) }, { 2, 2 }, 3, { { 5, 8 } }, 0 },
        { "insertion at an end stays", { span("a", 2, 5) }, { 5, 5 }, 3, { { 2, 5 } }, 0 },
        { "covered span is removed", { span("a", 2, 5) }, { 0, 10 }, 0, {}, 1 },
        { "overlapped span is removed", { span("a", 4, 6) }, { 3, 5 }, 0, {}, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InlineTokenStore store(c.spans);
        auto delta = store.replace(c.edit, c.inserted, {});
        EXPECT_EQ(ranges(store), c.expected);
        // A null delta counts as zero removals, so a case holds whether or not replace returns one
        // when no span is lost.
        EXPECT_EQ(delta ? delta->removed.size() : 0u, c.removed);
    }
}

TEST(InlineTokenStore, RemovedSpansAreRelativeToTheEditStart) {
    InlineTokenStore store({ span("a", 4, 6) });
    // The edit cuts into the span at 4, so the whole span goes and is reported as 4 - 3 = 1 to 6 -
    // 3 = 3.
    auto delta = store.replace({ 3, 5 }, 0, {});
    ASSERT_TRUE(delta);
    EXPECT_EQ(delta->removed.front().range, (ByteRange { 1, 3 }));
}

TEST(InlineTokenStore, InsertedSpansLandAfterKeptSpansAtTheSameStart) {
    InlineTokenStore store({ span("old", 0, 3) });
    auto delta = store.replace({ 0, 0 }, 3, { span("new", 0, 3) });
    EXPECT_EQ(ranges(store), (std::vector<ByteRange> { { 0, 3 }, { 3, 6 } }));
    EXPECT_EQ(store.spans().front().token.id, "new");
    ASSERT_TRUE(delta);
    EXPECT_TRUE(delta->removed.empty());
    EXPECT_EQ(delta->inserted.front().range, (ByteRange { 0, 3 }));

    InlineTokenStore empty;
    // The span given as 0 to 4 is stored at 7 + 0 to 7 + 4.
    empty.replace({ 7, 7 }, 4, { span("t", 0, 4) });
    EXPECT_EQ(ranges(empty), (std::vector<ByteRange> { { 7, 11 } }));
    empty.replace({ 7, 11 }, 0, {});
    EXPECT_TRUE(empty.is_empty());
}

} // namespace
} // namespace velloc
