// MDX documents: expressions in braces as code blocks or inline text, JSX elements keeping the
// content between their tags, and the errors MDX reports for what it cannot read.

#include <gtest/gtest.h>

#include <random>

#include "velloc/text/format/markdown.h"
#include "velloc/text/format/mdx.h"
#include "velloc/text/tests/test_dump.h"

namespace velloc {
namespace {

// Runs short sources through the markdown parser in MDX mode and compares a text dump of the
// result, or the error message, with the expected string. All tests but the last go through
// parse_mdx, whose flag is on by default; one test turns it off to see braces and tags read as
// ordinary markdown. A parse gives either a document or an error, so the tests ask which one they
// hold before reading it. The last test builds a JSX node directly and looks at its copies.
base::Result<ParsedDocument> parse_mdx(std::string_view source, bool mdx = true) {
    NodeContext context;
    auto extensions = std::make_shared<MarkdownExtensions>();
    extensions->mdx = mdx;
    context.extensions = extensions;
    return markdown::parse(source, context);
}

TEST(MdxImport, ExpressionsAndElements) {
    struct Case {
        const char* source;
        const char* blocks;
    };
    // The numbers after @ are the block's byte range in the source, tags and braces included. The
    // two-paragraph Note element takes 6+2+5+2+12+2+7 = 36 bytes, hence 0..36, and After starts at
    // 38, past the blank line. A mark such as 0..5:i counts within its own run of text instead.
    const Case cases[] = {
        { "{1 + 1}", "code@0..7 mdx «1 + 1»\n" },
        { "a {b} c", "p@0..7 «a »«b»« c»\n" },
        { "a {x * y * z} b", "p@0..15 «a »«x * y * z»« b»\n" },
        { "{\n  a: {b: 1}\n}", "code@0..15 mdx «\n  a: {b: 1}\n»\n" },
        { "<Note>Hello *there*</Note>", "p@0..26 «Hello »«there»0..5:i \n" },
        { "<Note>\n\nFirst\n\nSecond *two*\n\n</Note>\n\nAfter",
          "p@0..36 «First»«\n»«Second »«two»0..3:i \np@38..43 «After»\n" },
        { "<Outer>\n\n<Inner>\n\nDeep\n\n</Inner>\n\n</Outer>", "p@0..42 «Deep»\n" },
        { "<Br />\n\ntext", "p@0..6 \np@8..12 «text»\n" },
        { "a <b>bold</b> c", "p@0..15 «a »«bold»« c»\n" },
        { "`{not}` and \\{escaped}", "p@0..22 «{not}»0..5:c « and {escaped}»\n" },
    };
    for (const auto& c : cases) {
        auto document = parse_mdx(c.source);
        ASSERT_TRUE(document.has_value()) << c.source << ": " << document.error().message();
        EXPECT_EQ(test::dump(*document), c.blocks) << c.source;
    }
}

TEST(MdxImport, UnreadableMarkupIsAParseError) {
    struct Case {
        const char* source;
        const char* error;
    };
    // Messages are compared whole, so a change of wording in the parser has to be repeated here.
    const Case cases[] = {
        { "a {b", "Unexpected end of file in expression, expected a corresponding closing brace for `{`" },
        { "<Note>\n\ntext", "Expected a closing tag for `<Note>`" },
        { "text\n\n</Note>", "Unexpected closing tag `</Note>`, expected an open tag first" },
        { "<!-- comment -->", "Unexpected character `!` (U+0021) before name, expected a character that can "
                              "start a name, such as a "
                              "letter, `$`, or `_` (note: to create a comment in MDX, use `{/* text */}`)" },
    };
    for (const auto& c : cases) {
        auto document = parse_mdx(c.source);
        ASSERT_FALSE(document.has_value()) << c.source;
        EXPECT_EQ(document.error().message(), c.error) << c.source;
    }
}

TEST(MdxImport, WithoutTheFlagBracesAreTextAndTagsAreHtml) {
    auto document = parse_mdx("a {b\n\n<!-- c -->", false);
    ASSERT_TRUE(document.has_value());
    // Only the start of the dump is pinned: the comment must become a root block, but its range
    // and contents are left open.
    EXPECT_TRUE(test::dump(*document).starts_with("p@0..4 «a {b»\nroot@")) << test::dump(*document);
}

// Random MDX-ish input gives a document or an error, never a crash; deep and wide inputs stay
// bounded.
TEST(MdxImport, SurvivesRandomAndAdversarialInput) {
    // The fixed seed makes every run try the same 300 inputs, so a failure can be repeated.
    std::mt19937 random(2024);
    const char* pieces[] = { "{",    "}",    "<A>", "</A>", "<A />", "<>",          "</>",
                             "\n\n", "\n",   "*",   "`",    "> ",    "- ",          "$",
                             "<!--", "text", " ",   "\"",   "=",     "<B x=\"{\">", "\\{" };
    for (int round = 0; round < 300; ++round) {
        std::string input;
        // From 0 to 119 pieces, so the empty source can come up too.
        int length = int(random() % 120);
        for (int i = 0; i < length; ++i) {
            input += pieces[random() % std::size(pieces)];
        }
        auto document = parse_mdx(input);
        if (document) {
            // Reading the text walks the finished tree as well, so a document that parses but
            // cannot be read also fails the test.
            document->text();
        }
    }
    std::string deep;
    for (int i = 0; i < 10000; ++i) {
        deep += "<A>";
    }
    deep += "x";
    for (int i = 0; i < 10000; ++i) {
        deep += "</A>";
    }
    auto nested = parse_mdx(deep);
    ASSERT_TRUE(nested.has_value()) << nested.error().message();
    EXPECT_NE(nested->text().find('x'), std::string::npos);
    // Unclosed braces must end in an error, while the balanced 5000 pairs below are one valid
    // expression, however deep.
    EXPECT_FALSE(parse_mdx(std::string(100000, '{')).has_value());
    EXPECT_TRUE(parse_mdx(std::string(5000, '{') + std::string(5000, '}')).has_value());
}

// A copied syntax node is the same node: a JSX tag alone in its block stays a tag, so that the
// blocks after it still group into its element.
TEST(MdxImport, CopiedSyntaxNodesKeepTheirJsxTag) {
    auto element = markdown::mdx::jsx_flow_node("<Box>", "<Box>", std::nullopt, markdown::ParserOptions {});
    ASSERT_TRUE(element.has_value());
    ASSERT_EQ(element->jsx_tag, markdown::Node::JsxTag::Open);
    // Copy construction and copy assignment are separate functions, and either could drop the tag,
    // so both are checked.
    markdown::Node copied(*element);
    EXPECT_EQ(copied.jsx_tag, markdown::Node::JsxTag::Open);
    EXPECT_EQ(copied.info().name, "Box");
    markdown::Node assigned;
    assigned = *element;
    EXPECT_EQ(assigned.jsx_tag, markdown::Node::JsxTag::Open);
}

} // namespace
} // namespace velloc
