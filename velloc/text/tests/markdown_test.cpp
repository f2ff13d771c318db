#include <gtest/gtest.h>

#include "base/utf8.h"
#include "velloc/text/format/markdown.h"
#include "velloc/text/format/source_segments.h"
#include "velloc/text/inline_flow.h"
#include "velloc/text/markdown_source.h"
#include "velloc/text/tests/test_dump.h"

namespace velloc {
namespace {

ParsedDocument parse_markdown(std::string_view source, bool frontmatter = false, size_t offset = 0) {
    NodeContext context;
    auto extensions = std::make_shared<MarkdownExtensions>();
    extensions->frontmatter = frontmatter;
    context.extensions = extensions;
    context.offset = offset;
    auto document = markdown::parse(source, context);
    EXPECT_TRUE(document.has_value());
    return *document;
}

struct Case {
    const char* source;
    const char* blocks;
};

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
    { "a [^1]\n\n[^1]: n", "p@0..6 «a »«[1]»0..3:i \np@14..15 «[1]: »0..5:i «n»\n" },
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
    NodeContext context;
    auto document = markdown::parse(
        "[a] and [b]\n\n[A]: http://one \"T\"\n[b]: <http://two>\n\n[a]: http://later\n", context);
    ASSERT_TRUE(document.has_value());
    EXPECT_EQ(test::dump(*document),
              "p@0..11 «a»0..1:L(http://one) « and »«b»0..1:L(http://two) \ndef@13..32\n"
              "def@33..50\ndef@52..69\n");
    ASSERT_TRUE(context.definitions.contains("a"));
    EXPECT_EQ(context.definitions["a"].url, "http://later");
    EXPECT_EQ(context.definitions["b"].url, "http://two");
    const auto& first = *(*document->blocks)[1].get<BlockNode::Definition>();
    EXPECT_EQ(first.title, SharedString("T"));
}

TEST(MarkdownImport, FrontMatterNeedsTheFlag) {
    EXPECT_EQ(test::dump(parse_markdown("---\nt: 1\n---\nx", true)), "code@0..12 yml «t: 1»\np@13..14 «x»\n");
    EXPECT_EQ(test::dump(parse_markdown("+++\nt = 1\n+++\n", true)), "code@0..13 toml «t = 1»\n");
}

TEST(MarkdownImport, SpansAndSegmentsStayOnCharacterBoundaries) {
    const char* sources[] = {
        "é *ü* ö\r\n\r\n> ä\r\n> b\r\n\r\n- 日本\r\n- 語 `ç`\r\n",
        "# ₹ heading ✓\r\n\r\n| ä | ö |\r\n|---|---|\r\n| ü | ß |\r\n",
        "x &amp; y &#x41; \\* é\nsecond line ü",
    };
    for (const char* source : sources) {
        auto document = parse_markdown(source, false, 0);
        std::string_view text = document.source.view();
        auto on_boundary = [&](size_t offset) {
            return offset <= text.size() &&
                   (offset == text.size() || !base::utf8::is_continuation(text[offset]));
        };
        std::function<void(const BlockNode&)> check = [&](const BlockNode& block) {
            if (auto span = block.span()) {
                EXPECT_TRUE(on_boundary(span->start) && on_boundary(span->end)) << source;
            }
            auto check_paragraph = [&](const Paragraph& p) {
                for (const auto& node : p.inlines) {
                    for (const auto& segment : node.segments) {
                        EXPECT_TRUE(on_boundary(segment.source_range.start) &&
                                    on_boundary(segment.source_range.end));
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
    ASSERT_EQ(p.inlines[1].segments.size(), 1u);
    EXPECT_EQ(p.inlines[1].segments[0].source_range, (ByteRange { 4, 6 }));
}

TEST(MarkdownImport, ContextOffsetShiftsSpansAndSegments) {
    auto document = parse_markdown("a *b*", false, 100);
    const auto& p = *(*document.blocks)[0].get<Paragraph>();
    EXPECT_EQ(p.span, (Span { 100, 105 }));
    EXPECT_EQ(p.inlines[1].segments[0].source_range, (ByteRange { 103, 104 }));
}

TEST(SourceSegments, AlignDisplayedTextWithItsSource) {
    using markdown::aligned_source_segments;
    auto a_b = aligned_source_segments("a \nb", "a b", 0, true);
    ASSERT_EQ(a_b.size(), 2u);
    EXPECT_EQ(a_b[0], (SourceSegment { { 0, 1 }, { 0, 1 } }));
    EXPECT_EQ(a_b[1], (SourceSegment { { 1, 3 }, { 2, 4 } }));
    EXPECT_EQ(aligned_source_segments("&amp;", "&", 0, true),
              (std::vector<SourceSegment> { { { 0, 1 }, { 0, 5 } } }));
    EXPECT_EQ(aligned_source_segments("&amp;", "&", 0, false),
              (std::vector<SourceSegment> { { { 0, 1 }, { 0, 1 } } }));
    EXPECT_EQ(aligned_source_segments("\\*", "*", 0, true),
              (std::vector<SourceSegment> { { { 0, 1 }, { 0, 2 } } }));
    EXPECT_EQ(aligned_source_segments("x  \n", "x\n", 0, true).back(),
              (SourceSegment { { 1, 2 }, { 1, 4 } }));
    EXPECT_EQ(markdown::decode_character_reference("#x41"), "A");
    EXPECT_EQ(markdown::decode_character_reference("#65"), "A");
    EXPECT_EQ(markdown::decode_character_reference("#+65"), "A");
    EXPECT_EQ(markdown::decode_character_reference("#xD800"), std::nullopt);
    EXPECT_EQ(markdown::decode_character_reference("#1114112"), std::nullopt);
    EXPECT_EQ(markdown::decode_character_reference("#x"), std::nullopt);
    EXPECT_EQ(markdown::decode_character_reference("notit"), std::nullopt);
    EXPECT_EQ(markdown::decode_character_reference("auml"), "ä");
    auto footnote = aligned_source_segments("[^1]", "[1]", 0, true);
    ASSERT_EQ(footnote.size(), 2u);
    EXPECT_EQ(footnote[1], (SourceSegment { { 1, 3 }, { 2, 4 } }));
}

TEST(SourceSegments, FencedCodeMapsItsContentOnly) {
    std::string source = "```demo\nlet a\n```";
    auto segments = markdown::code_source_segments(source, "let a", Span { 0, source.size() }, 0);
    EXPECT_EQ(segments, (std::vector<SourceSegment> { { { 0, 5 }, { 8, 13 } } }));
}

// Writing a document back as Markdown and reading it again keeps its plain text.
TEST(MarkdownWriter, RoundTripKeepsThePlainText) {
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
    std::vector<const char*> all(std::begin(sources), std::end(sources));
    for (const auto& c : cases) {
        all.push_back(c.source);
    }
    for (const char* source : all) {
        auto document = parse_markdown(source);
        for (const auto& block : *document.blocks) {
            block.clear_selection();
        }
        // Select everything, then copy as Markdown.
        std::function<void(const BlockNode&)> select_all = [&](const BlockNode& block) {
            // Lay the paragraph out into its runs, as the view does, and select every run whole.
            auto select_paragraph = [](const Paragraph& p) {
                for (const auto& item : inline_flow_items(p, {}, NodeContext {})) {
                    if (const auto* run = std::get_if<FlowTextItem>(&item)) {
                        run->state->with([](InlineState& s) {
                            s.selection = ByteRange { 0, s.text.size() };
                        });
                    }
                }
            };
            if (const auto* p = block.get<Paragraph>()) {
                select_paragraph(*p);
            } else if (const auto* h = block.get<BlockNode::Heading>()) {
                select_paragraph(h->paragraph);
            } else if (const auto* c = block.get<CodeBlock>()) {
                c->state->with([](InlineState& s) { s.selection = ByteRange { 0, s.text.size() }; });
            } else if (const auto* t = block.get<Table>()) {
                for (const auto& row : t->rows) {
                    for (const auto& cell : row.cells) {
                        select_paragraph(cell.paragraph);
                    }
                }
            } else if (const auto* children = block.children()) {
                for (const auto& child : *children) {
                    select_all(child);
                }
            }
        };
        std::string written;
        for (const auto& block : *document.blocks) {
            select_all(block);
            written += block.text_by_kind(TextKind::SelectedMarkdown) + "\n";
        }
        auto again = parse_markdown(written);
        // A group (an HTML block) ends with one more line break than the paragraph it is
        // written as: compare the texts up to blank lines.
        auto lines = [](std::string text) {
            std::string out;
            for (char c : text) {
                if (c != '\n' || (!out.empty() && out.back() != '\n')) {
                    out += c;
                }
            }
            return out;
        };
        EXPECT_EQ(lines(again.text()), lines(document.text())) << source << "\n---\n" << written;
    }
}

TEST(MarkdownImport, BadInputGivesADocument) {
    std::string nested(10000, '>');
    nested += " deep";
    parse_markdown(nested);
    std::string nested_list;
    for (int i = 0; i < 400; ++i) {
        nested_list += std::string(size_t(i) * 2, ' ') + "- x\n";
    }
    parse_markdown(nested_list);
    parse_markdown(std::string("a\0b\xff\xfe *c", 9));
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
    EXPECT_EQ(paired.text(), std::string(2000, 'x') + "\n");
    // A wide table is cut before the parser sees all of it.
    std::string header = "|";
    std::string delimiter = "|";
    for (int i = 0; i < 1000; ++i) {
        header += " h |";
        delimiter += "---|";
    }
    std::string table = header + "\n" + delimiter + "\n";
    for (int r = 0; r < 1000; ++r) {
        table += header + "\n";
    }
    auto document = parse_markdown(table);
    EXPECT_FALSE(document.blocks->empty());
}

} // namespace
} // namespace velloc
