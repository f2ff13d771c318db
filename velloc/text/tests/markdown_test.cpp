/*
 * Turns Markdown source into a document tree and compares the result, mostly as a text dump, with
 * what each construct should give. Options go in through a NodeContext, which also collects link
 * definitions on the way out. The parse_markdown helper builds such a context and drops it, so
 * tests that look at definitions or need other extensions make their own. The source table at the
 * top feeds both the import test and the round trip through the Markdown writer. Other tests call
 * the lower layers directly: segment alignment, character references, the definition scan and its
 * cache, and the byte scan. The rest stress deep nesting, large tables, broken input and parallel
 * imports.
 */
#include <gtest/gtest.h>

#include <functional>
#include <latch>
#include <thread>

#include "base/utf8.h"
#include "velloc/text/format/byte_scan.h"
#include "velloc/text/format/markdown.h"
#include "velloc/text/format/markdown_definitions.h"
#include "velloc/text/format/source_segments.h"
#include "velloc/text/inline_flow.h"
#include "velloc/text/markdown_source.h"
#include "velloc/text/tests/copy_markdown.h"
#include "velloc/text/tests/test_dump.h"

namespace velloc {
namespace {

// The context lives only for this call, so definitions recorded in it are lost to the caller. The
// check inside makes a bare call to this helper a test in itself: it fails when no document comes
// back.
ParsedDocument parse_markdown(std::string_view source, bool frontmatter = false, size_t offset = 0) {
    NodeContext context;
    auto extensions = std::make_shared<MarkdownExtensions>();
    extensions->frontmatter = frontmatter;
    context.extensions = extensions;
    // Added to positions in the result, for text that begins somewhere inside a larger source.
    context.offset = offset;
    auto document = markdown::parse(source, context);
    EXPECT_TRUE(document.has_value());
    return *document;
}

struct Case {
    const char* source;
    // Expected dump, one block a line with children indented. "@a..b" is the half-open range in
    // the source, text stands in «», and after it come marks with ranges that count within that
    // text, not within the source.
    const char* blocks;
};

// Worked example: in "- [x] done\n- [ ] open" the first item covers 0..10 and its text 6..10; the
// line end is byte 10, so the second item starts at 11. The checked field is x, o or - for ticked,
// open and no box. In align=012 the digits stand for a left, a centred and a right column. Without
// the front matter flag, "---\nt: 1\n---" is a rule followed by a heading, since the second dashes
// underline "t: 1".
const Case cases[] = {
    { "# Title", "h@0..7 1 «Title»\n" },
    { "Hello *world*", "p@0..13 «Hello »«world»0..5:i \n" },
    { "**a *b* c**", "p@0..11 «a b c»2..3:i 0..5:b \n" },
    { "***x***", "p@0..7 «x»0..1:bi \n" },
    { "3. a\n4. b",
      "list@0..9 ordered=true start=3\n  item@0..4 checked=-\n    p@3..4 «a»\n  item@5..9 checked=-\n    "
      "p@8..9 «b»\n" },
    { "- [x] done\n- [ ] open",
      "list@0..21 ordered=false start=-1\n  item@0..10 checked=x\n    p@6..10 «done»\n  "
      "item@11..21 checked=o\n    p@17..21 «open»\n" },
    { "> q", "quote@0..3\n  p@2..3 «q»\n" },
    { "```demo\nlet a\n```", "code@0..17 demo «let a»\n" },
    { "```\nx\n```", "code@0..9 - «x»\n" },
    { "| A | B | C |\n|:--|:-:|--:|\n| 1 | 2 | 3 |", "table@0..41 |«A»|«B»|«C»| |«1»|«2»|«3»| align=012\n" },
    { "a [^1]\n\n[^1]: n", "p@0..6 «a »«[1]»0..3:i \np@8..15 «[1]: »0..5:i «n»\n" },
    { "[^1]: n\n\n    m\n\n    - x\n\n    o", "p@0..30 «[1]: »0..5:i «n»«\n»«m»«\n»«o»\n" },
    { "<https://x.y>", "p@0..13 «https://x.y»0..11:L(https://x.y) \n" },
    { "[t](http://u \"T\")", "p@0..17 «t»0..1:L(http://u) \n" },
    { "$5 and $", "p@0..8 «$5 and $»\n" },
    { "$a *b* c$", "p@0..9 «$a »«b»0..1:i « c$»\n" },
    { "$x://y$", "p@0..7 «$x://y$»\n" },
    { "$$\nx^2\n$$", "code@0..9 - «x^2»\n" },
    { "a  \nb", "p@0..5 «a»«\n»«b»\n" },
    { "a\\\nb", "p@0..4 «a»«\n»«b»\n" },
    { "<div>x <b>y</b></div>", "root@0..21\n  p «x »«y»0..1:b \n" },
    { "<b>x</b>", "p@0..8 «x»0..1:b \n" },
    { "<B>x</B>", "p@0..8 «x»0..1:b \n" },
    { "<u><u>x</u>y</u>", "p@0..16 «xy»0..1:u 0..2:u \n" },
    { "![alt](src)", "p@0..11 [img src]\n" },
    { "**a ![i](s) b**", "p@0..15 «a »0..2:b [img s]« b»0..2:b \n" },
    { "---\nt: 1\n---\nx", "hr@0..3\nh@4..14 2 «t: 1»\np@13..14 «x»\n" },
    { "", "" },
};

TEST(MarkdownImport, ConstructsGiveTheirBlocksMarksAndSpans) {
    for (const auto& c : cases) {
        EXPECT_EQ(test::dump(parse_markdown(c.source)), c.blocks) << c.source;
    }
}

TEST(MarkdownImport, DefinitionsBecomeBlocksAndAreRecorded) {
    // A context of its own, because the recorded definitions are read after the parse.
    NodeContext context;
    auto document = markdown::parse(
        "[a] and [b]\n\n[A]: http://one \"T\"\n[b]: <http://two>\n\n[a]: http://later\n", context);
    ASSERT_TRUE(document.has_value());
    EXPECT_EQ(test::dump(*document),
              "p@0..11 «a»0..1:L(http://one) « and »«b»0..1:L(http://two) \ndef@13..32\n"
              "def@33..50\ndef@52..69\n");
    // Checked before the lookups below, as operator[] on a map would add an empty entry for a
    // missing key. Keys are in lower case: "[A]" was stored under "a".
    ASSERT_TRUE(context.definitions.contains("a"));
    // The map holds the last definition of a label while links resolve to the first, so the two
    // differ when a label is repeated.
    EXPECT_EQ(context.definitions["a"].url, "http://later");
    EXPECT_EQ(context.definitions["b"].url, "http://two");
    // The block keeps what was written at its own place, title included, although a later
    // definition replaced the map entry.
    const auto& first = *(*document->blocks)[1].get<BlockNode::Definition>();
    EXPECT_EQ(first.title, SharedString("T"));
}

TEST(MarkdownImport, FrontMatterNeedsTheFlag) {
    // The fence chooses the language: "---" gives yml and "+++" gives toml. The block's range
    // includes both fences but not the line end after the closing one, so it stops at 12 and the
    // text starts at 13.
    EXPECT_EQ(test::dump(parse_markdown("---\nt: 1\n---\nx", true)), "code@0..12 yml «t: 1»\np@13..14 «x»\n");
    EXPECT_EQ(test::dump(parse_markdown("+++\nt = 1\n+++\n", true)), "code@0..13 toml «t = 1»\n");
}

TEST(MarkdownImport, SpansAndSegmentsStayOnCharacterBoundaries) {
    // Two-byte and three-byte characters are mixed with CRLF line ends, tables, references and
    // escapes, which are the places where source and shown text have different lengths.
    const char* sources[] = {
        "é *ü* ö\r\n\r\n> ä\r\n> b\r\n\r\n- 日本\r\n- 語 `ç`\r\n",
        "# ₹ heading ✓\r\n\r\n| ä | ö |\r\n|---|---|\r\n| ü | ß |\r\n",
        "x &amp; y &#x41; \\* é\nsecond line ü",
    };
    for (const char* source : sources) {
        auto document = parse_markdown(source, false, 0);
        // A view into the document's own source, valid while the document lives. Spans are offsets
        // into this text.
        std::string_view text = document.source.view();
        // An offset is good when it is the end of the text or the first byte of a character. The
        // end is tested first so that text[offset] is never read past the last byte.
        auto on_boundary = [&](size_t offset) {
            return offset <= text.size() &&
                   (offset == text.size() || !base::utf8::is_continuation(text[offset]));
        };
        // A std::function rather than auto, because the lambda calls itself for child blocks.
        std::function<void(const BlockNode&)> check = [&](const BlockNode& block) {
            if (auto span = block.span()) {
                EXPECT_TRUE(on_boundary(span->start) && on_boundary(span->end)) << source;
            }
            auto check_paragraph = [&](const Paragraph& p) {
                for (const auto& node : p.inlines) {
                    for (const auto& segment : node.segments) {
                        EXPECT_TRUE(on_boundary(segment.source_range.start) &&
                                    on_boundary(segment.source_range.end));
                        // Text ranges count within the node's own text, so they are bounded by its
                        // size and not by the source.
                        EXPECT_LE(segment.text_range.end, node.text.size());
                    }
                }
            };
            if (const auto* p = block.get<Paragraph>()) {
                check_paragraph(*p);
            }
            if (const auto* h = block.get<BlockNode::Heading>()) {
                check_paragraph(h->paragraph);
            }
            if (const auto* children = block.children()) {
                for (const auto& child : *children) {
                    check(child);
                }
            }
        };
        for (const auto& block : *document.blocks) {
            check(block);
        }
    }
    // "é *ü*": the emphasised text starts after the two-byte é and the space.
    auto document = parse_markdown("é *ü*");
    const auto& p = *(*document.blocks)[0].get<Paragraph>();
    ASSERT_EQ(p.inlines.size(), 2u);
    // One run of text without escapes or references needs just one segment.
    ASSERT_EQ(p.inlines[1].segments.size(), 1u);
    // é takes bytes 0 and 1, the space 2, the star 3 and ü 4 and 5. The range leaves out the
    // stars.
    EXPECT_EQ(p.inlines[1].segments[0].source_range, (ByteRange { 4, 6 }));
}

TEST(MarkdownImport, ContextOffsetShiftsSpansAndSegments) {
    auto document = parse_markdown("a *b*", false, 100);
    const auto& p = *(*document.blocks)[0].get<Paragraph>();
    // The five source bytes move from 0..5 to 100..105. The emphasised b at byte 3 moves to 103 in
    // the same way, so block spans and inline segments stay in one coordinate system.
    EXPECT_EQ(p.span, (Span { 100, 105 }));
    EXPECT_EQ(p.inlines[1].segments[0].source_range, (ByteRange { 103, 104 }));
}

TEST(SourceSegments, AlignDisplayedTextWithItsSource) {
    using markdown::aligned_source_segments;
    // The space before the line end is dropped and the line end is shown as a space. Source byte 1
    // therefore belongs to no segment, and " b" at text 1..3 comes from source 2..4.
    auto a_b = aligned_source_segments("a \nb", "a b", 0, true);
    ASSERT_EQ(a_b.size(), 2u);
    EXPECT_EQ(a_b[0], (SourceSegment { { 0, 1 }, { 0, 1 } }));
    EXPECT_EQ(a_b[1], (SourceSegment { { 1, 3 }, { 2, 4 } }));
    // With the last argument true, the five bytes of the reference stand behind one shown byte.
    EXPECT_EQ(aligned_source_segments("&amp;", "&", 0, true),
              (std::vector<SourceSegment> { { { 0, 1 }, { 0, 5 } } }));
    // With it false, the ampersand matches only itself and "amp;" stays unmapped.
    EXPECT_EQ(aligned_source_segments("&amp;", "&", 0, false),
              (std::vector<SourceSegment> { { { 0, 1 }, { 0, 1 } } }));
    // The backslash belongs to the character it escapes, so selecting the star covers both source
    // bytes.
    EXPECT_EQ(aligned_source_segments("\\*", "*", 0, true),
              (std::vector<SourceSegment> { { { 0, 1 }, { 0, 2 } } }));
    // Here the two trailing spaces are part of the line end's segment: one shown byte comes from
    // source 1..4.
    EXPECT_EQ(aligned_source_segments("x  \n", "x\n", 0, true).back(),
              (SourceSegment { { 1, 2 }, { 1, 4 } }));
    EXPECT_EQ(markdown::decode_character_reference("#x41"), "A");
    EXPECT_EQ(markdown::decode_character_reference("#65"), "A");
    EXPECT_EQ(markdown::decode_character_reference("#+65"), "A");
    // A surrogate is not a character by itself and has no UTF-8 form.
    EXPECT_EQ(markdown::decode_character_reference("#xD800"), std::nullopt);
    // 1114112 is 0x110000, one past the last Unicode code point.
    EXPECT_EQ(markdown::decode_character_reference("#1114112"), std::nullopt);
    // The hexadecimal prefix needs at least one digit after it.
    EXPECT_EQ(markdown::decode_character_reference("#x"), std::nullopt);
    EXPECT_EQ(markdown::decode_character_reference("notit"), std::nullopt);
    EXPECT_EQ(markdown::decode_character_reference("auml"), "ä");
    // Plain runs end where a reference, an escape, a line's trailing spaces or a non-ASCII
    // character needs its own step.
    EXPECT_EQ(aligned_source_segments("ab &amp; cd", "ab & cd", 0, true),
              (std::vector<SourceSegment> {
                  { { 0, 3 }, { 0, 3 } }, { { 3, 4 }, { 3, 8 } }, { { 4, 7 }, { 8, 11 } } }));
    // The three spaces at source 7..10 are left out. The line end and "three" go on from byte 10,
    // so text 7..13 maps to source 10..16, a shift of three.
    EXPECT_EQ(aligned_source_segments("one two   \nthree", "one two\nthree", 0, true),
              (std::vector<SourceSegment> { { { 0, 7 }, { 0, 7 } }, { { 7, 13 }, { 10, 16 } } }));
    // é is one step of two bytes, the escape makes two source bytes into one, and x ends up at
    // text 3 but source 4.
    EXPECT_EQ(aligned_source_segments("\xc3\xa9\\*x", "\xc3\xa9*x", 0, true),
              (std::vector<SourceSegment> {
                  { { 0, 2 }, { 0, 2 } }, { { 2, 3 }, { 2, 4 } }, { { 3, 4 }, { 4, 5 } } }));
    // The caret is not shown, which splits the label: "[" maps to itself and "1]" at text 1..3
    // comes from source 2..4.
    auto footnote = aligned_source_segments("[^1]", "[1]", 0, true);
    ASSERT_EQ(footnote.size(), 2u);
    EXPECT_EQ(footnote[1], (SourceSegment { { 1, 3 }, { 2, 4 } }));
}

// A scan parses a repeated footnote content once; each definition still gets the nodes that
// its own parse gives, nested notes included.
TEST(MarkdownDefinitions, RepeatedFootnotesGetTheNodesOfTheirOwnParse) {
    // Writes a node and its subtree as one string, positions included. A cached node that differs
    // from a fresh one in kind, value, link or offset therefore shows up as a string difference.
    std::function<void(const markdown::Node&, std::string&)> dump = [&](const markdown::Node& node,
                                                                        std::string& out) {
        out += fmt::format("({} '{}' {} {}", int(node.kind), node.value, node.info().identifier,
                           node.info().url);
        // Not every node need have a position; one that is missing on only one side also makes the
        // strings differ.
        if (node.position) {
            out += fmt::format(" @{}..{}", node.position->start.offset, node.position->end.offset);
        }
        for (const auto& child : node.children) {
            dump(child, out);
        }
        out += ")";
    };
    auto dump_all = [&](const std::vector<markdown::FoundDefinition>& found) {
        std::string out;
        for (const auto& definition : found) {
            out += fmt::format("{}..{} ", definition.start, definition.end);
            dump(definition.node, out);
            out += "\n";
        }
        return out;
    };
    // Repeated contents with inline markup, continued lines, nested notes, lists and math; some
    // texts also hold a definition that is not repeated, or a link definition, beside the repeated
    // ones.
    const char* texts[] = {
        "[^a]: The note.\n\n[^b]: The note.\n",
        "[^a]: *x* and `y` [l](u)\n\n[^b]: *x* and `y` [l](u)\n\n[^c]: other\n",
        "[^a]: Line one\n    continued\n\n[^b]: Line one\n    continued\n",
        "[^a]: [^n]: inner\n\n[^b]: [^n]: inner\n",
        "[^a]: - item\n\n[^b]: - item\n[^c]: - item\n",
        "[r]: https://x\n[^a]: $m$ text\n[^b]: $m$ text\n",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        // A new cache for each text, so the first scan below starts with nothing known and the
        // second finds what the first stored.
        markdown::ParsedFootnotes parsed;
        // The scan without a cache gives the reference result.
        std::string alone = dump_all(markdown::find_definitions(text));
        EXPECT_EQ(dump_all(markdown::find_definitions(text, &parsed)), alone);
        EXPECT_FALSE(parsed.empty());
        // Every content is known now: all come from the cache.
        EXPECT_EQ(dump_all(markdown::find_definitions(text, &parsed)), alone);
    }
}

TEST(SourceSegments, FencedCodeMapsItsContentOnly) {
    std::string source = "```demo\nlet a\n```";
    // The opening fence line "```demo\n" is 8 bytes long, so the five bytes of code map to 8..13.
    // Neither fence is part of a segment.
    auto segments = markdown::code_source_segments(source, "let a", Span { 0, source.size() }, 0);
    EXPECT_EQ(segments, (std::vector<SourceSegment> { { { 0, 5 }, { 8, 13 } } }));
}

// Writing a document back as Markdown and reading it again keeps its plain text.
TEST(MarkdownWriter, RoundTripKeepsThePlainText) {
    // Many of these hold characters that would gain a meaning if written back without an escape,
    // such as "1\\." at the start of a line, a pipe in a cell, or backticks inside a fenced block
    // that call for a longer fence.
    const char* sources[] = {
        "# Title *x*",
        "Hello *world* and **bold *both*** `co`de` ~~gone~~",
        "3. a\n4. b\n   - nested\n",
        "- [x] done\n- [ ] open",
        "> quote\n>\n> more",
        "```demo\nlet ``` a\n```",
        "| A | B |\n|:--|--:|\n| 1 | x\\|y |",
        "a  \nb\\\nc",
        "[t](http://u \"T\") and <https://x.y>",
        "$5 and $ and $a *b* c$",
        "1\\. not a list, \\# not a heading, \\* not a bullet, \\_x\\_ \\[y\\]",
        "**(a)**b and *x*y",
        "Text with < and & and > and \\\\ backslash",
    };
    // The import table's sources are added too, so a construct added there is also tested for the
    // round trip.
    std::vector<const char*> all(std::begin(sources), std::end(sources));
    for (const auto& c : cases) {
        all.push_back(c.source);
    }
    for (const char* source : all) {
        auto document = parse_markdown(source);
        std::string written = test::copy_as_markdown(document);
        auto again = parse_markdown(written);
        // Only text is compared, with blank lines removed. Marks, block kinds and spans may change
        // on the way without failing here.
        EXPECT_EQ(test::without_blank_lines(again.text()), test::without_blank_lines(document.text()))
            << source << "\n---\n"
            << written;
    }
}

// A table guarded against the parser's superlinear work stays a table: ordinary tables whole,
// and one whose short rows would cost too much cut with a last "…" row.
TEST(MarkdownImport, LargeTablesStayTables) {
    // Builds a header, its delimiter row and the body, then a blank line and the paragraph
    // "after". That paragraph shows that parsing goes on normally behind the table.
    auto table = [](size_t columns, size_t rows, size_t cells_per_row) {
        std::string text;
        for (size_t c = 0; c < columns; ++c) {
            text += "|h" + std::to_string(c);
        }
        text += "|\n";
        for (size_t c = 0; c < columns; ++c) {
            text += "|--";
        }
        text += "|\n";
        for (size_t r = 0; r < rows; ++r) {
            for (size_t c = 0; c < cells_per_row; ++c) {
                text += "|r" + std::to_string(r) + "c" + std::to_string(c);
            }
            text += "|\n";
        }
        return text + "\nafter\n";
    };
    struct Case {
        size_t columns, rows, cells_per_row;
        bool cut;
    };
    // Many rows, many columns and many short rows. The last shape has 1000 columns but one cell a
    // row: filling the rows up would mean about a million cells from a small source, so it is the
    // one that gets cut.
    const Case cases[] = {
        { 20, 1000, 20, false }, { 200, 20, 200, false }, { 4, 10100, 4, false }, { 1000, 1000, 1, true }
    };
    for (const auto& c : cases) {
        auto source = table(c.columns, c.rows, c.cells_per_row);
        auto document = parse_markdown(source);
        // The table and the paragraph after it. A table that broke up into plain text would change
        // this count or the type tested next.
        ASSERT_EQ(document.blocks->size(), 2u) << c.columns << "x" << c.rows;
        const auto* parsed = (*document.blocks)[0].get<Table>();
        ASSERT_NE(parsed, nullptr) << c.columns << "x" << c.rows;
        // The first row is the header, which keeps its full width even in the table that is cut.
        EXPECT_EQ(parsed->rows.front().cells.size(), c.columns);
        EXPECT_EQ((*document.blocks)[1].get<Paragraph>()->text(), "after");
        // A body row that fell out of the table would show its raw pipes in the text.
        EXPECT_EQ(document.text().find("|r"), std::string::npos);
        if (!c.cut) {
            // One more than the body rows, for the header.
            EXPECT_EQ(parsed->rows.size(), c.rows + 1);
            continue;
        }
        EXPECT_LT(parsed->rows.size(), c.rows + 1);
        // The row that marks the cut has a single cell, unlike the rows before it.
        ASSERT_EQ(parsed->rows.back().cells.size(), 1u);
        EXPECT_EQ(parsed->rows.back().cells[0].paragraph.text(), "…");
        // The table's span covers the rows it lost.
        EXPECT_GT((*document.blocks)[0].span()->end, source.find("|r999c0"));
    }
}

TEST(MarkdownImport, LineEndsDoNotChangeTheDocument) {
    // Holds a math block over several lines and inline math on both sides of a line end, where a
    // stray carriage return would be seen.
    const std::string lf = "x\n\n$$\na\nb\n$$\n\ny $c$ and\nz $d$\n";
    auto with = [&](std::string_view end) {
        std::string out;
        for (char c : lf) {
            out += c == '\n' ? std::string(end) : std::string(1, c);
        }
        return out;
    };
    auto reference = parse_markdown(lf);
    ASSERT_NE((*reference.blocks)[1].get<CodeBlock>(), nullptr);
    // The line end inside the code is "\n", and the loop below expects the same from the other two
    // forms.
    EXPECT_EQ((*reference.blocks)[1].get<CodeBlock>()->code(), "a\nb");
    for (const char* end : { "\r\n", "\r" }) {
        auto document = parse_markdown(with(end));
        // Text and block kinds are compared but not spans, because CRLF makes the source longer
        // and moves every later offset. Reading end[1] is in bounds for "\r" too: it is the
        // terminating null.
        EXPECT_EQ(document.text(), reference.text()) << end[1];
        ASSERT_EQ(document.blocks->size(), reference.blocks->size());
        for (size_t i = 0; i < document.blocks->size(); ++i) {
            EXPECT_EQ((*document.blocks)[i].kind(), (*reference.blocks)[i].kind()) << i;
        }
    }
}

// Every inline node of a document with its text, segments and marks, and each paragraph's span.
std::string inline_details(const ParsedDocument& document) {
    std::string out;
    // Each segment is written as text range > source range, then the node's number of marks:
    // "0..2>8..10 m0" says that the first two text bytes come from source 8..10 and carry no mark.
    auto paragraph = [&](const Paragraph& p) {
        out += p.span ? fmt::format("p@{}..{}:", p.span->start, p.span->end) : "p:";
        for (const auto& node : p.inlines) {
            out += "«" + node.text.str() + "»";
            for (const auto& segment : node.segments) {
                out += fmt::format("{}..{}>{}..{} ", segment.text_range.start, segment.text_range.end,
                                   segment.source_range.start, segment.source_range.end);
            }
            out += fmt::format("m{} ", node.marks.size());
        }
        out += "\n";
    };
    std::function<void(const BlockNode&)> block = [&](const BlockNode& b) {
        if (const auto* p = b.get<Paragraph>()) {
            paragraph(*p);
        } else if (const auto* h = b.get<BlockNode::Heading>()) {
            paragraph(h->paragraph);
        } else if (const auto* t = b.get<Table>()) {
            // Cell paragraphs are reached through the rows, header first.
            for (const auto& row : t->rows) {
                for (const auto& cell : row.cells) {
                    paragraph(cell.paragraph);
                }
            }
        }
        if (const auto* children = b.children()) {
            for (const auto& child : *children) {
                block(child);
            }
        }
    };
    for (const auto& b : *document.blocks) {
        block(b);
    }
    // The dump comes first, so a difference in block structure, mark kinds or mark ranges also
    // makes the strings differ.
    return test::dump(document) + out;
}

// Whole texts are scanned in blocks and a tail: a byte must be found wherever it falls.
TEST(MarkdownImport, ByteScanFindsAByteAtEveryPosition) {
    // Lengths from 0 to 100 place the byte in every position of texts with and without a remainder
    // after the last full block.
    for (size_t length = 0; length <= 100; ++length) {
        std::string text(length, 'a');
        // The extra brackets keep the commas of the template arguments from being read as separate
        // macro arguments.
        EXPECT_FALSE((markdown::has_any_byte<'!', '&', '\\'>(text))) << length;
        for (size_t at = 0; at < length; ++at) {
            for (char c : { '!', '&', '\\' }) {
                text[at] = c;
                EXPECT_TRUE((markdown::has_any_byte<'!', '&', '\\'>(text))) << length << " " << at;
            }
            // Bytes next to the sought ones, and high bytes, are not taken for them.
            for (char c : { ' ', '"', '%', '\'', '[', ']', char(0xA1), char(0xA6), char(0xDC) }) {
                // 0xA1, 0xA6 and 0xDC are the sought bytes with the high bit set, and the others
                // differ from a sought byte by one. A scan that compares several bytes at once
                // could mistake them through a lost bit or a carry.
                text[at] = c;
                EXPECT_FALSE((markdown::has_any_byte<'!', '&', '\\'>(text))) << length << " " << at;
            }
            // Restored so that the next position is tested in a text with no other special byte.
            text[at] = 'a';
        }
    }
}

// Without extensions the importer makes the inline nodes of plain math straight from the text;
// an extension gets the syntax tree with a node for each span. Both give the same document:
// nodes, texts, segments, marks and spans.
TEST(MarkdownImport, MathGivesTheSameDocumentWithOrWithoutANodePerSpan) {
    const char* sources[] = {
        "$a $$b $a $$b $a $$b ",
        "x $a$ y\r\nz $$b$$ w\rq $c$ end",
        "$$x$$",
        "$$\nx\n$$",
        "$a$",
        "$$a$$ b",
        "a $b *c* d$ e $f$",
        "\\$a$ b$ c $d$",
        "a \\$ b $c$ \\\\$d$",
        "- item $a$ and $$b$$\n\n> quote $c$ x\n>\n> $$\n> y\n> $$\n",
        "# Heading $a$ x\n\n| a | b |\n|---|---|\n| $x$ | y $z$ |\n",
        "note[^1] $a$\n\n[^1]: foot $b$ c $$d$$\n",
        "héllo $ü$ wörld $$ß$$ end €$",
        "one $a$\ntwo $b$ three  \nfour $c$",
        "one $a\nb$ c $$d\ne$$ f",
        "a $5 and $ b $$ c $$$ d $$$x$$$ $$$",
        "*em $a$* and $b$",
        "www $a$ x $www.b$",
        "$x://y$ and $a$",
        "a &amp; $b$ c",
        "[link $a$](u) $b$",
        "  $a$ indented\n   $b$ more",
        // Longer texts: whole-text checks for trigger and aligning bytes, then the pieces.
        "some plain words first $long math with a ! mark$ then $b$ and more plain words",
        "long plain text before any span $y$ then www.example $z$ tail",
        "long plain text before the span $see www.x.org$ end $q$",
        "long plain text before the span $see x://y$ end $q$ and after it",
        "a long line of text with no triggers $a$ b\r\nand a second line of text $c$ end",
        "a long line of text with no triggers $a$ and a ; semicolon &amp; $c$ end",
        "ünïcödé words before $α$ and after $$β$$ ünïcödé",
        "plain words in the first block of the text $a$ b $c$ then $x_y$ in a later block",
        "plain words in the first block of the text $a$ b $c$ then a line\r\nend $d$ e",
    };
    auto with_node_per_span = std::make_shared<MarkdownExtensions>();
    // This parser declines every node and so changes nothing in the result; its presence alone
    // makes the importer take the path through the tree.
    with_node_per_span->block_parsers.push_back(
        [](const markdown::Node&, const MarkdownParseContext&) { return std::optional<MarkdownNode>(); });
    for (const char* source : sources) {
        // A shift other than zero shows that both paths add the context's offset to spans and
        // segments.
        for (size_t offset : { size_t(0), size_t(7) }) {
            ParsedDocument direct = parse_markdown(source, false, offset);
            NodeContext context;
            context.extensions = with_node_per_span;
            context.offset = offset;
            auto through_nodes = markdown::parse(source, context);
            ASSERT_TRUE(through_nodes.has_value());
            EXPECT_EQ(inline_details(direct), inline_details(*through_nodes)) << source;
        }
    }
    // The adversarial shape: a "$" span, a text, a "$$" span that holds the next "$" opener.
    EXPECT_EQ(
        inline_details(parse_markdown("$a $$b $a $$b $a $$b ")),
        "p@0..21 «$a $$b $»«a »«$$b $a $$»«b»\n"
        "p@0..21:«$a $$b $»0..8>0..8 m0 «a »0..2>8..10 m0 «$$b $a $$»0..9>10..19 m0 «b»0..1>19..20 m0 \n");
}

TEST(MarkdownImport, FootnotesShowTheirLabelsWhereTheyAreWritten) {
    auto document =
        parse_markdown("A[^b] B[^A]\n\n[^a]: one\n\n[^c]: never *used*\n\n[^b]: two\n    more\n\nend");
    // Labels are matched without regard to case, so [^A] shows as [a]. Notes stay in the order
    // they are written, and [^c] appears although nothing refers to it. The continued line of [^b]
    // is joined with a space.
    EXPECT_EQ(document.text(), "A[b] B[a]\n[a]: one\n[c]: never used\n[b]: two more\nend\n");
    EXPECT_TRUE(test::dump(document).starts_with("p@0..11 «A»«[b]»0..3:i « B»«[a]»0..3:i \np@13.."))
        << test::dump(document);
}

// A note's content is read as a document of its own, in which a note written inside it is
// found again: nesting thousands deep neither overflows the stack nor reads the text once per
// level. A note inside a note shows no text.
TEST(MarkdownImport, DeeplyNestedFootnoteDefinitions) {
    std::string nested;
    for (int i = 0; i < 4000; ++i) {
        nested += "[^a]: ";
    }
    nested += "x";
    // Only the outermost label shows; the x at the bottom lies inside nested notes.
    EXPECT_EQ(parse_markdown(nested).text(), "[a]: \n");
    EXPECT_EQ(parse_markdown("[^a]: one\n\n[^b]: [^c]: two\n").text(), "[a]: one\n[b]: \n");
}

// A CDATA section, processing instruction or declaration is one piece of markup in Markdown,
// up to its own end: none of it shows, though an HTML parser would end it at its first ">".
TEST(MarkdownImport, RawHtmlSectionsShowNothing) {
    // Each source is paired with its expected text. The CDATA section in the fifth runs across a
    // blank line up to its own end. In the last no end is found, so the opening characters remain
    // ordinary text.
    const std::pair<const char*, const char*> cases[] = {
        { "foo <![CDATA[>&<]]>", "foo \n" },
        { "a <?x > y ?> b", "a  b\n" },
        { "a <!DOCTYPE x > b", "a  b\n" },
        { "<?php echo '>'; ?> after", "after\n\n" },
        { "<![CDATA[ x > y\n\nz ]]>\n\nnext", "next\n" },
        { "a <![CDATA[ never closed", "a <![CDATA[ never closed\n" },
    };
    for (const auto& [source, text] : cases) {
        EXPECT_EQ(parse_markdown(source).text(), text) << source;
    }
}

// Unpaired tags are skipped without the HTML parser; they import to what it would give.
TEST(MarkdownImport, UnpairedInlineTagsShowNothingButImagesAndBreaks) {
    // Opening and closing tags, void elements, block-level tags and a comment. Each is put between
    // two letters, so a tag that added a space or split the paragraph would be noticed.
    const char* nothing[] = { "<span>",
                              "</span>",
                              "<b>",
                              "</i>",
                              "<p>",
                              "</p>",
                              "<table>",
                              "<li>",
                              "<a href=\"u\">",
                              "<input value=\"v\">",
                              "<textarea>",
                              "<!-- c -->",
                              "<hr/>",
                              "<mark color=blue>",
                              "<title>" };
    for (const char* tag : nothing) {
        EXPECT_EQ(parse_markdown(std::string("a") + tag + "b").text(), "ab\n") << tag;
    }
    // The closing form </br> breaks the line too, as HTML parsers read it as <br>.
    EXPECT_EQ(parse_markdown("a<br>b</br>c").text(), "a\nb\nc\n");
    EXPECT_EQ(test::dump(parse_markdown("a<img src=\"i\">b")), "p@0..15 «a»[img i]«b»\n");
}

// Whatever the parser hands back, the document's text is valid UTF-8.
TEST(MarkdownImport, TextStaysValidUtf8) {
    // Line ends fall between the bytes of a multi-byte character, inside labels, link text and
    // code. Cutting or joining lines there can leave incomplete characters.
    const std::string inputs[] = { std::string("\x5b\x5e\xf0\x0a\xf0\x5d"),
                                   std::string("[^\xe2\x82\n\xac]: x\n"),
                                   std::string("[\xf0\x9f\n\x98\x80](u) `\xc3\n\xa9`") };
    for (const auto& input : inputs) {
        auto document = parse_markdown(input);
        EXPECT_TRUE(base::utf8::is_valid(document.text())) << test::dump(document);
        for (const auto& block : *document.blocks) {
            if (const auto* p = block.get<Paragraph>()) {
                for (const auto& node : p->inlines) {
                    // Checked node by node as well: a character split over two nodes would look
                    // valid once their texts are joined.
                    EXPECT_TRUE(base::utf8::is_valid(node.text.view()));
                }
            }
        }
    }
}

TEST(MarkdownImport, DefinitionsInContainersAndOverSeveralLines) {
    // Kept outside the helper so that the definitions can be read below.
    NodeContext context;
    context.extensions = std::make_shared<MarkdownExtensions>();
    auto document = markdown::parse(
        "> [q]: /quoted\n> text [q]\n\n- [i]: /item \"T\"\n  item\n\n[m]:\n/multi\n'title\nnext'\n\n"
        "[x]: /x 'bad' trailing\n",
        context);
    ASSERT_TRUE(document.has_value());
    // Definitions inside a quote or list item become child blocks with ranges that leave out the
    // container's marker: the first starts at 2, after "> ". The one for m covers four lines,
    // 52..76. Text after the title makes the x line no definition, so it stays a paragraph.
    EXPECT_EQ(test::dump(*document),
              "quote@0..25\n  def@2..14\n  p@17..25 «text »«q»0..1:L(/quoted) \n"
              "list@27..51 ordered=false start=-1\n  item@27..51 checked=-\n    def@29..43\n"
              "    p@46..50 «item»\ndef@52..76\np@78..100 «[x]: /x 'bad' trailing»\n");
    EXPECT_EQ(context.definitions["q"].url, "/quoted");
    EXPECT_EQ(context.definitions["i"].title, SharedString("T"));
    EXPECT_EQ(context.definitions["m"].url, "/multi");
    // A title may run over a line end, which it keeps.
    EXPECT_EQ(context.definitions["m"].title, SharedString("title\nnext"));
    EXPECT_FALSE(context.definitions.contains("x"));
}

// Nested inline tag pairs merge in time and memory that grow with the input, at any depth.
TEST(MarkdownImport, DeeplyNestedTagPairsKeepTheirMarks) {
    std::string nested;
    for (int i = 0; i < 20000; ++i) {
        nested += "<b>";
    }
    nested += "<i>x</i>";
    for (int i = 0; i < 20000; ++i) {
        nested += "</b>";
    }
    // 20000 opening tags of 3 bytes, 8 bytes for the inner pair and 20000 closing tags of 4 bytes
    // make 140008. The repeated bold pairs leave one bold mark.
    EXPECT_EQ(test::dump(parse_markdown(nested)), "p@0..140008 «x»0..1:bi \n");
    struct Case {
        const char* source;
        const char* blocks;
    };
    // When pairs overlap, the one that closes first wins: in "<b>1<i>2</b>3</i>4" bold covers "12"
    // and the italic tags give no mark. An image splits the text into two nodes, and each gets its
    // own share of the surrounding marks with ranges counted from its own start.
    const Case cases[] = {
        { "<b>1<i>2</b>3</i>4", "p@0..18 «12»0..2:b «3»«4»\n" },
        { "<b>a <i>b ![i](s) c</i> d</b>", "p@0..29 «a b »2..4:i 0..4:b [img s]« c d»0..2:i 0..4:b \n" },
        { "[<b>a *b*</b>](u)", "p@0..17 «a b»2..3:i 0..3:bL(u) \n" },
        { "<s><u>x</s></u>y", "p@0..16 «x»0..1:s «y»\n" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(test::dump(parse_markdown(c.source)), c.blocks) << c.source;
    }
}

TEST(MarkdownImport, BadInputGivesADocument) {
    // 10000 quote levels on one line.
    std::string nested(10000, '>');
    nested += " deep";
    parse_markdown(nested);
    std::string nested_list;
    for (int i = 0; i < 400; ++i) {
        // Two more spaces a line put each item inside the one before, 400 levels deep.
        nested_list += std::string(size_t(i) * 2, ' ') + "- x\n";
    }
    parse_markdown(nested_list);
    // The length is given because the null after "a" would otherwise end the string. Nine bytes
    // are the eight written ones and the literal's terminating null.
    parse_markdown(std::string("a\0b\xff\xfe *c", 9));
    // A long run of possible openers with no text between them.
    parse_markdown(std::string(200000, '$'));
    parse_markdown("$$\nunclosed math\n");
    std::string tags;
    for (int i = 0; i < 2000; ++i) {
        tags += "<u>x";
    }
    for (int i = 0; i < 2000; ++i) {
        tags += "</u>";
    }
    auto paired = parse_markdown(tags);
    // Each x sits one pair deeper than the last. The text must come out whole and in order,
    // without the tags.
    EXPECT_EQ(paired.text(), std::string(2000, 'x') + "\n");
    // A wide header over short rows is cut before the parser sees all of it.
    std::string header = "|";
    std::string delimiter = "|";
    for (int i = 0; i < 1000; ++i) {
        // A header of 1000 cells over 1000 rows of one cell, the same shape as the cut case in the
        // large table test. Here only a document with some block is asked for.
        header += " h |";
        delimiter += "---|";
    }
    std::string table = header + "\n" + delimiter + "\n";
    for (int r = 0; r < 1000; ++r) {
        table += "| x |\n";
    }
    auto document = parse_markdown(table);
    EXPECT_FALSE(document.blocks->empty());
}

// cmark-gfm keeps the extensions' special characters in one table for the whole process: an
// import must give the same document whatever other imports run beside it, with or without MDX
// (whose expressions add a character of their own).
TEST(MarkdownImport, ImportsOnSeveralThreadsGiveWhatALoneImportGives) {
    struct Source {
        std::string_view text;
        bool mdx;
    };
    const Source sources[] = {
        { "A paragraph with **bold**, *italic*, ~~struck~~, `code`, www.example.com and $x^2$.\n\n"
          "- [x] done ~tilde~\n- [ ] open\n\n| A | B |\n|:--|--:|\n| ~~1~~ | https://x.y/z |\n",
          false },
        { "Text ~~gone~~ and {1 + 1} with www.example.com\n\n| A | B |\n|---|---|\n| {x} | ~y~ |\n", true },
    };
    // Gives the dump, or the error's message when the import fails. A failure on a thread is then
    // just another string that differs from the reference.
    auto import = [](const Source& source) {
        NodeContext context;
        auto extensions = std::make_shared<MarkdownExtensions>();
        extensions->mdx = source.mdx;
        context.extensions = extensions;
        auto document = markdown::parse(source.text, context);
        return document ? test::dump(*document) : document.error().message();
    };
    // Made before any thread starts, so no other import from this test can affect the reference.
    std::vector<std::string> lone;
    for (const Source& source : sources) {
        lone.push_back(import(source));
    }
    // Makes sure that the reference itself has the strikethrough. If the special characters were
    // missing in both runs, comparing the two would prove nothing.
    ASSERT_NE(lone[0].find("«struck»0..6:s"), std::string::npos) << lone[0];
    ASSERT_NE(lone[1].find("«gone»0..4:s"), std::string::npos) << lone[1];

    constexpr size_t threads = 4;
    constexpr size_t rounds = 150;
    // Holds the workers until the last one is ready; otherwise the first could be well under way
    // before the others begin.
    std::latch start(threads);
    // Sized in advance with one slot for each thread. A worker writes only to its own slot, so no
    // lock is needed.
    std::vector<size_t> differing(threads, 0);
    std::vector<std::string> example(threads);
    std::vector<std::thread> workers;
    for (size_t t = 0; t < threads; ++t) {
        // The index is captured by value because the loop changes it while workers run. The rest
        // is captured by reference and outlives the threads, which are joined below.
        workers.emplace_back([&, t] {
            // Even threads import without MDX and odd ones with it, so both settings are in use at
            // the same time.
            size_t which = t % 2;
            start.arrive_and_wait();
            for (size_t i = 0; i < rounds; ++i) {
                std::string got = import(sources[which]);
                if (got != lone[which]) {
                    ++differing[t];
                    // Keeps the latest differing result for the failure message.
                    example[t] = got;
                }
            }
        });
    }
    for (auto& worker : workers) {
        // The counters and examples are read only after the joins, when no worker can still write
        // to them.
        worker.join();
    }
    for (size_t t = 0; t < threads; ++t) {
        EXPECT_EQ(differing[t], 0u) << "thread " << t << " imported:\n"
                                    << example[t] << "instead of:\n"
                                    << lone[t % 2];
    }
}

} // namespace
} // namespace velloc
