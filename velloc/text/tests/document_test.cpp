#include <gtest/gtest.h>

#include "velloc/text/block_node.h"
#include "velloc/text/format/markdown.h"
#include "velloc/text/parsed_document.h"
#include "velloc/text/segment_list.h"

namespace velloc {
namespace {

TEST(Document, CompactsNestedSingleChildRoots) {
    BlockNode::Root inner;
    inner.children.emplace_back(Paragraph("x"));
    BlockNode::Root outer;
    outer.children.emplace_back(std::move(inner));
    BlockNode compacted = BlockNode(std::move(outer)).compact();
    ASSERT_NE(compacted.get<Paragraph>(), nullptr);
}

TEST(Document, SlicesOfASharedStringKeepTheirBytes) {
    SharedString whole(std::string("hello world"));
    SharedString word = whole.slice(6, 5);
    whole = SharedString();
    EXPECT_EQ(word, "world");
    EXPECT_EQ(word.slice(1, 3), "orl");
    // Ranges past the end give the empty string.
    EXPECT_TRUE(word.slice(3, 3).empty());
    EXPECT_TRUE(word.slice(6, 1).empty());
    EXPECT_TRUE(SharedString().slice(0, 0).empty());
}

// Texts written in the source as themselves point into it: a paragraph kept after its document
// is gone still reads them.
TEST(Document, ImportedTextsOutliveTheirDocument) {
    Paragraph kept;
    {
        NodeContext context;
        auto document = markdown::parse("Some *marked* text and `code`\n\n", context);
        ASSERT_TRUE(document.has_value());
        kept = *(*document->blocks)[0].get<Paragraph>();
    }
    EXPECT_EQ(kept.text(), "Some marked text and code");
}

// The inline nodes that the importer makes straight from a text of many math spans each have
// their own selection state and flag, a clone shares them, and they outlive the import and the
// other nodes of their paragraph.
TEST(Document, InlineNodesOfMathSpansKeepSelectionStateOfTheirOwn) {
    std::string text;
    for (int i = 0; i < 300; ++i) {
        text += "$a" + std::to_string(i) + "$ b ";
    }
    Paragraph kept;
    InlineNode clone;
    {
        NodeContext context;
        auto document = markdown::parse(text, context);
        ASSERT_TRUE(document.has_value());
        kept = *(*document->blocks)[0].get<Paragraph>();
        ASSERT_GT(kept.inlines.size(), 500u);
        clone = kept.inlines[401];
        // Only the first and the last node of the paragraph stay.
        kept.inlines.erase(kept.inlines.begin() + 1, kept.inlines.end() - 1);
    }
    ASSERT_EQ(kept.inlines.size(), 2u);
    EXPECT_NE(kept.inlines[0].state.get(), kept.inlines[1].state.get());
    EXPECT_NE(kept.inlines[0].selected.get(), kept.inlines[1].selected.get());

    kept.inlines[1].state->with([](InlineState& s) { s.selection = ByteRange { 0, 1 }; });
    kept.inlines[1].selected->set(true);
    EXPECT_FALSE(kept.inlines[0].state->get().selection);
    EXPECT_FALSE(kept.inlines[0].selected->get());
    EXPECT_FALSE(clone.state->get().selection);

    InlineNode copy = kept.inlines[1];
    EXPECT_EQ(copy.state->get().selection, (ByteRange { 0, 1 }));
    EXPECT_TRUE(copy.selected->get());
    clone.state->with([](InlineState& s) { s.selection = ByteRange { 1, 2 }; });
    EXPECT_EQ(kept.inlines[1].state->get().selection, (ByteRange { 0, 1 }));
    kept.clear_selection();
    EXPECT_FALSE(copy.state->get().selection);
    EXPECT_FALSE(copy.selected->get());
    EXPECT_EQ(clone.state->get().selection, (ByteRange { 1, 2 }));
}

TEST(Document, SegmentListsGrowCopyAndMove) {
    auto segment = [](size_t i) { return SourceSegment { { i, i + 1 }, { 2 * i, 2 * i + 2 } }; };
    for (size_t count : { 0u, 1u, 2u, 5u }) {
        SegmentList list;
        std::vector<SourceSegment> expected;
        for (size_t i = 0; i < count; ++i) {
            list.push_back(segment(i));
            expected.push_back(segment(i));
        }
        EXPECT_EQ(list, expected) << count;
        SegmentList copy = list;
        EXPECT_EQ(copy, expected) << count;
        SegmentList assigned { segment(7), segment(8), segment(9) };
        assigned = list;
        EXPECT_EQ(assigned, expected) << count;
        SegmentList moved = std::move(list);
        EXPECT_EQ(moved, expected) << count;
        EXPECT_TRUE(list.empty());
        list.push_back(segment(3));
        EXPECT_EQ(list, (std::vector<SourceSegment> { segment(3) })) << count;
        EXPECT_EQ(copy, expected) << count;
    }
}

} // namespace
} // namespace velloc
