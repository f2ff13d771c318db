/*
 * Checks how inline_flow_items turns a paragraph into a flat list of items: runs of text, cut
 * wherever an image or a custom object stands, with those images and objects between them. The
 * inputs count bytes of the whole paragraph, while an item's ranges count from the start of its
 * own run, and the tests pin that shift for fades, reveals and highlights. The others cover link
 * definitions, the highlight made from one mark and the key of a custom object.
 */
#include <gtest/gtest.h>

#include "velloc/text/inline_flow.h"

namespace velloc {
namespace {

ImageNode image(std::string_view url) {
    ImageNode node;
    node.url = SharedString(url);
    return node;
}

// std::get throws when the item is not text, so a wrong kind of item fails the test here instead
// of being read as a run.
const FlowTextItem& text_item(const InlineFlowItem& item) {
    return std::get<FlowTextItem>(item);
}

TEST(InlineFlow, PlainTextIsOneRunInTheParagraphsState) {
    Paragraph paragraph;
    paragraph.push_str("ab");
    paragraph.push_str("cd");
    auto items = inline_flow_items(paragraph, {}, NodeContext {});
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(text_item(items[0]).text, "abcd");
    EXPECT_EQ(text_item(items[0]).state, paragraph.state);
    EXPECT_EQ(paragraph.state->get().text, "abcd");
}

TEST(InlineFlow, ImagesCutRunsAndFadesAreCutToEachRun) {
    Paragraph paragraph;
    paragraph.push_str("abc");
    paragraph.push_image(image("i"));
    paragraph.push_image(image("j"));
    paragraph.push_str("def");
    FlowInputs inputs;
    // The images add no bytes: "abc" is 0..3 and "def" is 3..6. The fade 2..5 therefore becomes
    // 2..3 of the first run and 3..5 of the paragraph in the second, which is 0..2 counted from
    // that run's start.
    inputs.fades = { { ByteRange { 2, 5 }, 0.5f } };
    auto items = inline_flow_items(paragraph, inputs, NodeContext {});
    ASSERT_EQ(items.size(), 4u);
    // The run before an image takes its state from that image's node, inlines[1] here; the run
    // that ends the paragraph takes the paragraph's own.
    EXPECT_EQ(text_item(items[0]).state, paragraph.inlines[1].state());
    EXPECT_TRUE(std::holds_alternative<FlowImageItem>(items[1]));
    EXPECT_TRUE(std::holds_alternative<FlowImageItem>(items[2]));
    EXPECT_EQ(text_item(items[3]).state, paragraph.state);
    auto faded = [](const FlowTextItem& item) {
        std::vector<ByteRange> ranges;
        for (const auto& [range, highlight] : item.highlights) {
            if (highlight.style.fade_out) {
                ranges.push_back(range);
            }
        }
        return ranges;
    };
    EXPECT_EQ(faded(text_item(items[0])), (std::vector<ByteRange> { { 2, 3 } }));
    EXPECT_EQ(faded(text_item(items[3])), (std::vector<ByteRange> { { 0, 2 } }));
}

TEST(InlineFlow, RevealAtARunsEndBelongsToTheNextRun) {
    Paragraph paragraph;
    paragraph.push_str("abc");
    paragraph.push_image(image("i"));
    paragraph.push_str("def");
    FlowInputs inputs;
    inputs.key = TextLeafKey { 0, 0 };
    // Offset 3 is both the end of "abc" and the start of "def". It must come out once, as offset 0
    // of the later run.
    inputs.reveal = RevealRequest { TextLeafKey { 0, 0 }, 3 };
    auto items = inline_flow_items(paragraph, inputs, NodeContext {});
    EXPECT_FALSE(text_item(items[0]).reveal);
    EXPECT_EQ(text_item(items[2]).reveal, 0u);
}

TEST(InlineFlow, ReferenceLinksResolveThroughDefinitions) {
    Paragraph paragraph;
    InlineNode node { SharedString("x") };
    node.marks.push_back(
        { ByteRange { 0, 1 },
          TextMark { .link = LinkMark { SharedString(), SharedString("r"), std::nullopt } } });
    paragraph.push(node);
    NodeContext context;
    // The mark carries the reference r, and the url in the item comes from this entry.
    context.definitions["r"] = LinkMark { SharedString("http://r"), SharedString("r"), std::nullopt };
    auto items = inline_flow_items(paragraph, {}, context);
    EXPECT_EQ(text_item(items[0]).links[0].second.url, "http://r");
    EXPECT_EQ(text_item(items[0]).highlights[0].second.style.color, TextViewStyle().strong_color);
}

// Each node's marks are combined with the run: overlapping marks of one node stack, marks of
// neighbouring nodes stay apart, and an image starts a new run's list.
TEST(InlineFlow, HighlightsOfManyNodesStackPerNodeAndKeepTheirOrder) {
    Paragraph paragraph;
    InlineNode first { SharedString("abcd") };
    first.marks = { { ByteRange { 0, 3 }, TextMark { .bold = true } },
                    { ByteRange { 1, 4 }, TextMark { .italic = true } } };
    paragraph.push(first);
    paragraph.push_str("e");
    InlineNode second { SharedString("fg") };
    second.marks = { { ByteRange { 0, 2 }, TextMark { .strikethrough = true } } };
    paragraph.push(second);
    paragraph.push_image(image("i"));
    InlineNode third { SharedString("h") };
    third.marks = { { ByteRange { 0, 1 }, TextMark { .bold = true } } };
    paragraph.push(third);
    auto items = inline_flow_items(paragraph, {}, NodeContext {});
    ASSERT_EQ(items.size(), 3u);
    auto shape = [](const FlowTextItem& item) {
        std::string out;
        for (const auto& [range, highlight] : item.highlights) {
            out += std::to_string(range.start) + ".." + std::to_string(range.end) + ":";
            out += highlight.style.font_weight ? "b" : "";
            out += highlight.style.font_style ? "i" : "";
            out += highlight.style.strikethrough ? "s" : "";
            out += " ";
        }
        return out;
    };
    // In the first run "abcd" is 0..4, "e" 4..5 and "fg" 5..7. Bold 0..3 and italic 1..4 overlap
    // in 1..3, which gives three ranges; "e" has no marks and still gets an entry, without a
    // style.
    EXPECT_EQ(shape(text_item(items[0])), "0..1:b 1..3:bi 3..4:i 4..5: 5..7:s ");
    EXPECT_EQ(shape(text_item(items[2])), "0..1:b ");
}

TEST(InlineFlow, MarkHighlights) {
    NodeContext context;
    auto both = node::mark_highlight(TextMark { .highlight = ui::rgb(0xff0000), .code = true }, context);
    EXPECT_EQ(both.style.background_color, ui::rgb(0xff0000));
    EXPECT_EQ(both.font_family, monospace_font_family());
    EXPECT_FLOAT_EQ(both.code_size, 0.875f);
    auto bold = node::mark_highlight(TextMark { .bold = true }, context);
    EXPECT_EQ(bold.style.font_weight, ui::font_weight::bold);
    EXPECT_FALSE(bold.font_family);
}

TEST(InlineFlow, CustomObjectsWithoutSpanAreKeyedByPosition) {
    Paragraph paragraph;
    paragraph.push_str("a");
    MarkdownNode custom;
    custom.text = SharedString("obj");
    paragraph.push(InlineNode::from_custom(custom));
    auto items = inline_flow_items(paragraph, {}, NodeContext {});
    ASSERT_EQ(items.size(), 2u);
    // The object follows one inline of one byte, so its position is 1 counted either way.
    EXPECT_EQ(std::get<FlowObjectItem>(items[1]).key, 1u);
}

} // namespace
} // namespace velloc
