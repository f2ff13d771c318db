/*
 * Checks the document tree built by the Markdown and HTML importers and the small value types
 * below it: shared strings, selection state and source segments. The lifetime tests copy blocks
 * out of a document, let the document go at the end of an inner scope and then read the copy. To
 * compare trees, inlines_of flattens the blocks through collect_inlines, so that the same index
 * means the same node in the original and in its copy. Selection state is shared between copies
 * through pointers, so a change made through one tree is expected to show in the other.
 */
#include <gtest/gtest.h>

#include <set>

#include "velloc/text/block_node.h"
#include "velloc/text/format/html.h"
#include "velloc/text/format/markdown.h"
#include "velloc/text/format/markdown_tree.h"
#include "velloc/text/parsed_document.h"
#include "velloc/text/segment_list.h"
#include "velloc/text/tests/mention_objects.h"

namespace velloc {
namespace {

// Both levels must go in one call: if only the outer root were dropped, the result would still be
// a root and get<Paragraph>() would be null.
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
    // Letting go of the whole string first means that the slice has to keep the bytes alive by
    // itself.
    whole = SharedString();
    EXPECT_EQ(word, "world");
    // The arguments are an offset and a length, counted from the start of the slice and not of the
    // string it was cut from.
    EXPECT_EQ(word.slice(1, 3), "orl");
    // Ranges past the end give the empty string.
    EXPECT_TRUE(word.slice(3, 3).empty());
    // The range before this one runs from 3 to 6 in a text of five bytes and is not shortened to
    // "ld". This one starts past the end.
    EXPECT_TRUE(word.slice(6, 1).empty());
    EXPECT_TRUE(SharedString().slice(0, 0).empty());
}

// Texts written in the source as themselves point into it: a paragraph kept after its document
// is gone still reads them.
TEST(Document, ImportedTextsOutliveTheirDocument) {
    // Declared outside the block, so that it is read after both the document and its context are
    // destroyed.
    Paragraph kept;
    {
        NodeContext context;
        auto document = markdown::parse("Some *marked* text and `code`\n\n", context);
        ASSERT_TRUE(document.has_value());
        kept = *(*document->blocks)[0].get<Paragraph>();
    }
    EXPECT_EQ(kept.text(), "Some marked text and code");
}

// Every inline node of the blocks, in order, through quotes, lists, headings and tables.
void collect_inlines(const BlockNode& block, std::vector<const InlineNode*>& out) {
    // Stores pointers to the nodes, not copies, so that callers can compare and change the state
    // of the nodes themselves. The blocks must outlive the list and must not be changed in shape
    // while it is used.
    auto add = [&](const Paragraph& paragraph) {
        for (const auto& node : paragraph.inlines) {
            out.push_back(&node);
        }
    };
    if (const auto* paragraph = block.get<Paragraph>()) {
        add(*paragraph);
    } else if (const auto* heading = block.get<BlockNode::Heading>()) {
        add(heading->paragraph);
    } else if (const auto* table = block.get<Table>()) {
        // Cells hold their paragraphs directly instead of as child blocks, so tables need a walk
        // of their own, row by row.
        for (const auto& row : table->rows) {
            for (const auto& cell : row.cells) {
                add(cell.paragraph);
            }
        }
    } else if (const auto* children = block.children()) {
        // Whatever else has children, such as roots, quotes and lists, is walked in depth, in
        // document order.
        for (const auto& child : *children) {
            collect_inlines(child, out);
        }
    }
}

std::vector<const InlineNode*> inlines_of(const std::vector<BlockNode>& blocks) {
    std::vector<const InlineNode*> out;
    for (const auto& block : blocks) {
        collect_inlines(block, out);
    }
    return out;
}

// Imported documents: each image and object has selection state of its own, text nodes have
// none, and a clone of the document shares the state of each node with the original, also
// after the document is gone.
TEST(Document, OnlyImagesAndObjectsHaveSelectionStateEachTheirOwn) {
    auto mentions = test::mention_extensions();
    std::string math;
    // The image names repeat every seven rounds, so many of the 300 images have the same source
    // and must still get separate state.
    for (int i = 0; i < 300; ++i) {
        math += "$a" + std::to_string(i) + "$ b ![i](i" + std::to_string(i % 7) + ".png) $$c$$ ";
    }
    struct Case {
        const char* name;
        bool html;
        bool with_mentions;
        std::string source;
        size_t images;
        size_t objects;
    };
    // The first source puts images in every kind of place: h, a, b, c, m, d, e, f, g, k and l make
    // 11, and the five mentions are the objects. Without the extensions `@ada` is plain code and
    // math counts as neither image nor object.
    const Case cases[] = {
        { "markdown", false, true,
          "# Title ![h](h.png) `@ada`\n\n"
          "Text ![a](a.png) and [![b](b.png) link](https://e.com) *em ![c](c.png)* `@bob` $x$ $$y$$ "
          "`@cy` <img src=\"m.png\"> end.\n\n"
          "- item ![d](d.png) `@dee`\n\n  > quote ![e](e.png)\n\n"
          "| A | B |\n|---|---|\n| ![f](f.png) | `@eve` ![g](g.png) |\n\n"
          "<p>block <img src=\"k.png\"> and <img src=\"l.png\"></p>\n",
          11, 5 },
        { "markdown without extensions", false, false,
          "A ![a](a.png) `@ada` ![b](b.png) $x$ and ![a](a.png).", 3, 0 },
        { "math and images", false, false, math, 300, 0 },
        { "html", true, false,
          "<h2>T <img src=\"0.png\"></h2><p>a <img src=\"1.png\"> b <a href=\"x\"><img src=\"2.png\"></a></p>"
          "<ul><li><img src=\"3.png\"> c</li></ul><table><tr><td><img src=\"4.png\"></td></tr></table>",
          5, 0 },
    };
    for (const Case& c : cases) {
        // Lives outside the inner scope, so that the checks after it run on a copy whose document
        // is gone.
        std::vector<BlockNode> kept;
        {
            NodeContext context;
            if (c.with_mentions) {
                context.extensions = mentions;
            }
            auto document = c.html ? html::parse(c.source) : markdown::parse(c.source, context);
            ASSERT_TRUE(document.has_value()) << c.name;
            // Copies the blocks but not the state of their nodes, which both trees go on sharing.
            kept = *document->blocks;
            auto originals = inlines_of(*document->blocks);
            auto clones = inlines_of(kept);
            // Must stop here on a difference, as the loop below uses one index for both lists.
            ASSERT_EQ(originals.size(), clones.size()) << c.name;
            for (size_t i = 0; i < clones.size(); ++i) {
                EXPECT_EQ(clones[i]->state(), originals[i]->state()) << c.name << " " << i;
                EXPECT_EQ(clones[i]->selected(), originals[i]->selected()) << c.name << " " << i;
            }
        }
        // Addresses already seen: insert() reports false in `second` when two nodes share one
        // object. `kept` holds all the nodes during the loop, so no address can be used twice.
        std::set<const void*> states;
        std::set<const void*> flags;
        size_t images = 0;
        size_t objects = 0;
        for (const InlineNode* node : inlines_of(kept)) {
            if (node->is_text()) {
                EXPECT_FALSE(node->state()) << c.name << ": " << node->text.view();
                EXPECT_FALSE(node->selected()) << c.name << ": " << node->text.view();
                continue;
            }
            images += node->image() != nullptr;
            objects += node->custom() != nullptr;
            // Stops the test when either is missing, because both are dereferenced further down.
            ASSERT_TRUE(node->state() && node->selected()) << c.name;
            EXPECT_TRUE(states.insert(node->state().get()).second) << c.name << ": shared state";
            EXPECT_TRUE(flags.insert(node->selected().get()).second) << c.name << ": shared flag";
            EXPECT_FALSE(node->has_selection()) << c.name;
        }
        EXPECT_EQ(images, c.images) << c.name;
        EXPECT_EQ(objects, c.objects) << c.name;

        // A selection in a copy of the document shows in the kept one, and clearing it there
        // clears the copy.
        std::vector<BlockNode> copy = kept;
        auto copied = inlines_of(copy);
        auto originals = inlines_of(kept);
        for (size_t i = 0; i < copied.size(); ++i) {
            if (copied[i]->is_text()) {
                continue;
            }
            copied[i]->state()->with([](InlineState& s) { s.selection = ByteRange { 0, 1 }; });
            // The flag is set only for objects. An image gets false here and must still count as
            // selected, through the range in its state alone.
            copied[i]->selected()->set(copied[i]->custom() != nullptr);
            EXPECT_TRUE(originals[i]->has_selection()) << c.name << " " << i;
        }
        // Clears from the top blocks only, so the call has to reach nodes nested in lists, quotes
        // and tables by itself.
        for (const auto& block : kept) {
            block.clear_selection();
        }
        for (const InlineNode* node : copied) {
            EXPECT_FALSE(node->has_selection()) << c.name;
        }
    }
}

TEST(Document, SegmentListsGrowCopyAndMove) {
    // Each index gives different ranges, for example { 3, 4 } and { 6, 8 } for 3, so a lost or
    // swapped segment shows in the comparison.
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
        // Starts with three segments, so the assignment has to shrink the list for counts 0, 1 and
        // 2 and to grow it for 5.
        SegmentList assigned { segment(7), segment(8), segment(9) };
        assigned = list;
        EXPECT_EQ(assigned, expected) << count;
        SegmentList moved = std::move(list);
        EXPECT_EQ(moved, expected) << count;
        // A moved-from list must be empty and usable again, which is more than the standard
        // library promises for its own types in general.
        EXPECT_TRUE(list.empty());
        list.push_back(segment(3));
        EXPECT_EQ(list, (std::vector<SourceSegment> { segment(3) })) << count;
        // Still unchanged after the original was moved from and filled anew, so the two share no
        // storage.
        EXPECT_EQ(copy, expected) << count;
    }
}

} // namespace
} // namespace velloc
