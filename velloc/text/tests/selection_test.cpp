/*
 * Most tests here parse a short markdown source, write byte ranges into the states its blocks
 * hold, and compare the copied text in plain and markdown form. A selection lives in a state
 * behind a handle, so it can be set through const references to the document, and copies of a
 * paragraph see it too. The later tests build nodes by hand to pin down the markdown writers, list
 * prefixes, image data URLs and the table cache.
 */
#include <gtest/gtest.h>

#include "velloc/text/format/markdown.h"
#include "velloc/text/markdown_source.h"
#include "velloc/text/parsed_document.h"
#include "velloc/text/utils.h"

namespace velloc {
namespace {

// Replaces the whole state, text as well as selection, so anything the state held before is lost.
// The ends are byte offsets into the paragraph's text.
void select(const Paragraph& paragraph, size_t start, size_t end) {
    paragraph.state->set(InlineState { SharedString(paragraph.text()), ByteRange { start, end } });
}

void select_all(const Paragraph& paragraph) {
    select(paragraph, 0, paragraph.text().size());
}

// The result is dereferenced unchecked, so pass only sources that parse.
ParsedDocument parse_markdown(std::string_view source) {
    NodeContext context;
    return *markdown::parse(source, context);
}

// Precondition: the block is a paragraph or a heading, as the second lookup is dereferenced
// without a test. The reference points into the block and is valid only as long as the block
// lives.
const Paragraph& paragraph_of(const BlockNode& block) {
    if (const auto* p = block.get<Paragraph>()) {
        return *p;
    }
    return block.get<BlockNode::Heading>()->paragraph;
}

TEST(DocumentText, BlocksEndWithTheirOwnLineBreaks) {
    auto document = parse_markdown("# H\n\nP");
    EXPECT_EQ(document.text(), "H\nP\n");
    BlockNode::Root root;
    root.children = *document.blocks;
    // Containers add a line break after those of their children: "H\nP\n" becomes "H\nP\n\n" under
    // a root, and the quote below ends in two for the same reason.
    EXPECT_EQ(BlockNode(root).text_by_kind(TextKind::Plain), "H\nP\n\n");

    auto quote = parse_markdown("> text");
    EXPECT_EQ(quote.text(), "text\n\n");
    select_all(paragraph_of((*quote.blocks)[0].children()->front()));
    EXPECT_EQ((*quote.blocks)[0].text_by_kind(TextKind::SelectedMarkdown), "> text\n");

    auto two = parse_markdown("> a\n>\n> b");
    for (const auto& child : *(*two.blocks)[0].children()) {
        select_all(paragraph_of(child));
    }
    // The blank line between the two paragraphs must carry a bare ">", or the copy would read back
    // as two separate quotes.
    EXPECT_EQ((*two.blocks)[0].text_by_kind(TextKind::SelectedMarkdown), "> a\n>\n> b\n");
}

TEST(DocumentText, CodeBlocksAreFencedWhenCopiedAsMarkdown) {
    CodeBlock code(SharedString("let a"), SharedString("rust"), std::nullopt);
    code.state->with([](InlineState& s) { s.selection = ByteRange { 0, 5 }; });
    EXPECT_EQ(BlockNode(code).text_by_kind(TextKind::SelectedMarkdown), "```rust\nlet a\n```\n");
    // A line end at the code's end is a blank line before the closing fence.
    CodeBlock blank(SharedString("let a\n"), SharedString("rust"), std::nullopt);
    blank.state->with([](InlineState& s) { s.selection = ByteRange { 0, 6 }; });
    EXPECT_EQ(BlockNode(blank).text_by_kind(TextKind::SelectedMarkdown), "```rust\nlet a\n\n```\n");
    // The fence has to be longer than the longest run of backticks in the code: three inside need
    // four outside, otherwise the content would close the block early.
    CodeBlock plain(SharedString("a ``` b"), std::nullopt, std::nullopt);
    plain.state->with([](InlineState& s) { s.selection = ByteRange { 0, 7 }; });
    EXPECT_EQ(BlockNode(plain).text_by_kind(TextKind::SelectedMarkdown), "````\na ``` b\n````\n");
}

TEST(DocumentText, CustomBlocksGiveOnlyTheirFullText) {
    MarkdownNode custom;
    custom.text = SharedString("chart");
    BlockNode block(custom);
    EXPECT_EQ(block.text_by_kind(TextKind::Plain), "chart\n");
    EXPECT_EQ(block.text_by_kind(TextKind::SelectedPlain), "");
    EXPECT_EQ(block.text_by_kind(TextKind::SelectedMarkdown), "");
}

TEST(DocumentSelection, MiddleBlocksAreCopiedWhole) {
    std::string source = "First para\n\nSecond *one*\n\nThird para";
    auto document = parse_markdown(source);
    const auto& blocks = *document.blocks;
    // Bytes 6 to 10 of "First para" are "para". The middle block gets no selection of its own; it
    // is copied because selected blocks lie on both sides of it.
    select(paragraph_of(blocks[0]), 6, 10);
    select(paragraph_of(blocks[2]), 0, 5);
    EXPECT_EQ(document.selected_text(false), "para\nSecond one\nThird\n");
    // The markdown form keeps the emphasis marks and blank lines and has no final line break,
    // unlike the plain form.
    EXPECT_EQ(document.selected_text(true), "para\n\nSecond *one*\n\nThird");
}

TEST(DocumentSelection, AcrossListItemsAndTableCells) {
    auto document = parse_markdown("- one\n- [x] two\n\n| A | B |\n|---|--:|\n| 1 | 2 |");
    const auto& list = (*document.blocks)[0];
    for (const auto& item : *list.children()) {
        select_all(paragraph_of(item.children()->front()));
    }
    const auto& table = *(*document.blocks)[1].get<Table>();
    select(table.rows[1].cells[1].paragraph, 0, 1);
    // A row whose cells have no selection still gives its line of separating spaces.
    EXPECT_EQ(document.selected_text(false), "one\ntwo\n \n 2\n\n");
    // Unselected cells stay as empty columns, so the 2 remains under its own header and the
    // delimiter row still matches. A column without an alignment is written as left-aligned.
    EXPECT_EQ(document.selected_text(true), "- one\n- [x] two\n\n|  |  |\n| :-- | --: |\n|  | 2 |");
}

TEST(DocumentSelection, NothingSelectedCopiesNothing) {
    auto document = parse_markdown("a\n\nb");
    EXPECT_EQ(document.selected_text(false), "");
    select_all(paragraph_of((*document.blocks)[1]));
    // Every block is cleared, including the one that never had a selection, which must be
    // harmless.
    for (const auto& block : *document.blocks) {
        block.clear_selection();
    }
    EXPECT_FALSE((*document.blocks)[1].has_selection());
}

TEST(MarkdownWriter, NestsWrappersByTheirReach) {
    MarkdownSource both;
    both.push_marked("x", TextMark { .bold = true, .italic = true });
    EXPECT_EQ(both.finish(), "***x***");
    MarkdownSource adjacent;
    adjacent.push_marked("a", TextMark { .bold = true, .italic = true });
    adjacent.push_marked("b", TextMark { .bold = true });
    // Bold covers both runs and italic only the first, so bold opens outside: "**", then "*a*",
    // then "b**". Opening italic first would make the wrappers cross.
    EXPECT_EQ(adjacent.finish(), "***a*b**");
    MarkdownSource titled;
    titled.push_marked(
        "t", TextMark { .link = LinkMark { SharedString("http://u"), std::nullopt, SharedString("T") } });
    EXPECT_EQ(titled.finish(), "[t](http://u \"T\")");
    MarkdownSource plain;
    plain.push_marked("a", {});
    plain.push_marked("b", {});
    EXPECT_EQ(plain.finish(), "ab");
    ImageNode image;
    image.url = SharedString("u");
    EXPECT_EQ(node::image_markdown(image), "![](u)");
    EXPECT_EQ(Paragraph().to_markdown(), "\n\n");
}

TEST(MarkdownWriter, ImagesAppearWhenTheSelectionRunsThroughThem) {
    Paragraph paragraph;
    paragraph.push_str("abc");
    ImageNode image;
    image.url = SharedString("i.png");
    paragraph.push_image(image);
    paragraph.push_str("def");
    const auto& image_node = paragraph.inlines[1];
    // The text before an image is selected through the image's state, the text after the last
    // image through the paragraph's. Here 1 to 3 of "abc" gives "bc" and 0 to 2 of "def" gives
    // "de", with the image between them.
    image_node.state()->set(InlineState { SharedString("abc"), ByteRange { 1, 3 } });
    paragraph.state->set(InlineState { SharedString("def"), ByteRange { 0, 2 } });
    EXPECT_EQ(paragraph.selected_source(), "bc![](i.png)de");
    // Without a selection in the text before it, the image is left out, even though text after it
    // is selected.
    image_node.state()->set(InlineState { SharedString("abc"), std::nullopt });
    paragraph.state->set(InlineState { SharedString("def"), ByteRange { 1, 2 } });
    EXPECT_EQ(paragraph.selected_source(), "e");
}

TEST(MarkdownWriter, SelectedListsKeepMarkersTasksAndNesting) {
    auto document = parse_markdown("3. [x] one\n   - n\n4. two\n");
    // A std::function because the lambda calls itself by name. Paragraphs are tested first; other
    // blocks are only descended into, so list items reach their paragraphs at any depth.
    std::function<void(const BlockNode&)> select_everything = [&](const BlockNode& block) {
        if (block.get<Paragraph>()) {
            select_all(*block.get<Paragraph>());
        } else if (const auto* children = block.children()) {
            for (const auto& child : *children) {
                select_everything(child);
            }
        }
    };
    select_everything((*document.blocks)[0]);
    EXPECT_EQ((*document.blocks)[0].text_by_kind(TextKind::SelectedMarkdown), "3. [x] one\n   - n\n4. two\n");
}

TEST(MarkdownWriter, EscapesWhatWouldBecomeMarkup) {
    // Only a "#" at the start of a line could open a heading, so the one in mid-line is left as it
    // is.
    EXPECT_EQ(escape_markdown_text("1. *a* [b] `c` # d"), "1\\. \\*a\\* \\[b\\] \\`c\\` # d");
    // The line break becomes a hard break, a backslash before the newline, and the next line is
    // again checked for a leading marker.
    EXPECT_EQ(escape_markdown_text("# x\n- y"), "\\# x\\\n\\- y");
}

TEST(Utils, ListItemPrefixes) {
    EXPECT_EQ(utils::list_item_prefix(2, std::nullopt, true, 0), "3. ");
    EXPECT_EQ(utils::list_item_prefix(2, std::nullopt, true, 1), "C. ");
    EXPECT_EQ(utils::list_item_prefix(2, std::nullopt, true, 2), "c. ");
    // With an explicit start the label is start plus index, 0 + 7, and stays a number at a depth
    // that otherwise uses letters.
    EXPECT_EQ(utils::list_item_prefix(7, 0u, true, 1), "7. ");
    EXPECT_EQ(utils::list_item_prefix(0, std::nullopt, false, 2), "▪ ");
    EXPECT_EQ(utils::list_item_prefix(0, std::nullopt, false, 9), "⁃ ");
}

TEST(Utils, DataUrlImages) {
    EXPECT_EQ(utils::data_url_image("data:text/plain;base64,aGk="), nullptr);
    // The format follows the declared type, not the content: two bytes that form no real picture
    // are still accepted.
    auto image = utils::data_url_image("data:image/png;base64,aGk=");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->format, ImageFormat::Png);
    EXPECT_EQ(image->bytes, (std::vector<uint8_t> { 'h', 'i' }));
    EXPECT_EQ(utils::data_url_image("https://x/y.png"), nullptr);
}

TEST(TableData, MarkdownAndCellStrings) {
    Table table;
    table.alignments = { 1, 2 };
    TableRow header;
    header.cells.push_back({ Paragraph("A"), std::nullopt });
    header.cells.push_back({ Paragraph("B"), std::nullopt });
    TableRow body;
    body.cells.push_back({ Paragraph("1"), std::nullopt });
    body.cells.push_back({ Paragraph("x|y"), std::nullopt });
    table.rows = { header, body };
    auto data = table.cached_table_data();
    // A bare pipe would split the cell in markdown, so it is escaped there, while the row strings
    // keep the raw text. Row 0 of those strings is the first body row, not the header.
    EXPECT_EQ(data->markdown, "| A | B |\n| :-: | --: |\n| 1 | x\\|y |");
    EXPECT_EQ(data->rows[0][1], "x|y");
    // The handles themselves are compared: a second call must return the same cached object, and a
    // copied table must share it.
    EXPECT_EQ(table.cached_table_data(), data);
    Table clone = table;
    EXPECT_EQ(clone.cached_table_data(), data);
}

TEST(Document, ClonesShareSelectionAndCompactOnlySingleChildRoots) {
    Paragraph paragraph("hello");
    Paragraph clone = paragraph;
    // Selecting after the copy was made still shows in the clone, since both hold one state.
    select(paragraph, 0, 2);
    EXPECT_EQ(clone.selected_text(), "he");
    BlockNode::Root two;
    two.children.emplace_back(Paragraph("a"));
    two.children.emplace_back(Paragraph("b"));
    // A root with two children must stay a root, as unwrapping it could keep only one of them.
    EXPECT_NE(BlockNode(two).compact().get<BlockNode::Root>(), nullptr);
    Paragraph taken = Paragraph("x");
    auto moved = taken.take();
    EXPECT_TRUE(taken.inlines.empty());
    EXPECT_EQ(moved.text(), "x");
    MarkdownNode node;
    node.text = SharedString("t");
    auto sourced = std::move(node).with_inline_source("s");
    EXPECT_EQ(sourced.text, "t");
    EXPECT_EQ(sourced.source, "s");
    MarkdownExtensions a;
    MarkdownExtensions b;
    b.mdx = true;
    EXPECT_FALSE(a.has_same_parser_configuration(b));
}

} // namespace
} // namespace velloc
