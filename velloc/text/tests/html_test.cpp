/*
 * Tests the HTML importer, the minifier it uses and its bound on nesting, and runs random input
 * through the Markdown importer as well. Most checks turn a parsed document into text with
 * test::dump or text() and compare that with a literal, so a change in the dump format changes the
 * expected strings too. The helper import runs the whole importer, while minify runs only Gumbo
 * and the minifier, without building blocks. Blocks may be imported from the first parse or from a
 * second parse of their minified text, and one test holds both ways to the same result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "velloc/text/format/gumbo_api.h"

#include "velloc/text/format/html.h"
#include "velloc/text/format/html_guard.h"
#include "velloc/text/format/html_minify.h"
#include "velloc/text/format/markdown.h"
#include "velloc/text/tests/test_dump.h"

namespace velloc {
namespace {

std::string import(std::string_view html) {
    auto document = html::parse(html);
    EXPECT_TRUE(document.has_value());
    return test::dump(*document);
}

// The text is written out before destroy_output, because the tree that minify walks belongs to
// `output` and is freed with it.
std::string minify(std::string_view html) {
    GumboOutput* output =
        velloc::gumbo().parse_with_options(velloc::gumbo().default_options, html.data(), html.size());
    std::string out = html5minify::minify(output->document);
    velloc::gumbo().destroy_output(velloc::gumbo().default_options, output);
    return out;
}

TEST(HtmlImport, InputsGiveTheirBlocks) {
    struct Case {
        const char* html;
        const char* blocks;
    };
    // In the dump each text node stands in « », followed by its marks with their byte ranges:
    // «world»0..5:b is bold over all five bytes. An unset list start shows as -1 and an unset
    // check mark as "-". Scripts, styles and comments leave nothing behind, an image without a
    // source is dropped, and a table's caption becomes a paragraph before the table.
    const Case cases[] = {
        { "<p>Hello <b>world</b></p>", "p «Hello »«world»0..5:b \n" },
        { "<b>Hello </b>world", "p «Hello »0..6:b «world»\n" },
        { "<h2>Title</h2><p>x</p>", "root\n  h 2 «Title»\n  root\n    p «x»\n" },
        { "<ul><li>a</li><li><b>b</b> c</li></ul>",
          "list ordered=false start=-1\n  item checked=-\n    p «a»\n  item "
          "checked=-\n    p «b»0..1:b « c»\n" },
        { "<blockquote>one <i>two</i></blockquote>", "quote\n  p «one »\n  p «two»0..3:i \n" },
        { "<div>a<br>b</div>", "root\n  root\n    p «a»\n    br\n  p «b»\n" },
        { "<table><tr><th>A</th><th></th></tr><tr><td>1</td><td>2</td></tr></table>",
          "table |«A»| |«1»|«2»| align=\n" },
        { "<table><caption>Cap</caption><tfoot><tr><td>F</td></tr></tfoot></table>",
          "root\n  p «Cap»\n  table |«F»| align=\n" },
        { "<table><tr><td><p>a</p><p>b</p></td></tr></table>", "table |«a»«\n»«b»| align=\n" },
        { "<dl><dt>T</dt><dd>D</dd></dl>", "root\n  root\n    p «T»\n  root\n    p «D»\n" },
        { "<pre>  a\n  &lt;b&gt;</pre>", "p «  a\n  <b>»\n" },
        { "<p>&amp; &lt; &quot;</p>", "p «& < \"»\n" },
        { "<p>a<script>x()</script><style>p{}</style><!-- c -->b</p>", "p «a»«b»\n" },
        { "<title>T</title>", "p «T»\n" },
        { "<p>unclosed <b>bold", "p «unclosed »«bold»0..4:b \n" },
        { "<a href=u><img src=i></a>", "p [img i]\n" },
        { "<p>x<img src=i alt=a>yz</p>", "p «x»[img i]«yz»\n" },
        { "<div>a <img src=i> b<br><img>c</div>", "root\n  root\n    p «a »[img i]«b»\n    br\n  p «c»\n" },
        { "<img src=i><p>x</p>", "root\n  p [img i]\n  p «x»\n" },
        { "<mark>x</mark>", "p «x»0..1:h \n" },
        { "", "root\n" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(import(c.html), c.blocks) << c.html;
    }
}

TEST(HtmlImport, MarkColours) {
    auto highlight = [](std::string_view html) {
        auto document = html::parse(html);
        const auto& p = *(*document->blocks)[0].get<Paragraph>();
        // Takes the last mark of the first text node. `p` refers into the document, which lives
        // until the lambda returns.
        return p.inlines[0].marks.back().second.highlight.value();
    };
    EXPECT_EQ(highlight("<mark>x</mark>"), ui::rgb(0xfef08a));
    // A colour name is looked up in a palette of its own: blue is 0x3b82f6 here and not the
    // 0x0000ff of CSS. A hex value in the style is taken as it stands.
    EXPECT_EQ(highlight("<mark color=blue>x</mark>"), ui::rgb(0x3b82f6));
    EXPECT_EQ(highlight("<mark style=\"background-color:#ff0000\">x</mark>"), ui::rgb(0xff0000));
}

TEST(HtmlImport, DeepNestingKeepsTheTextAndDropsTheStructure) {
    std::string nested;
    // Ten levels more than the limit, so the innermost elements lie beyond it whatever the limit
    // is set to.
    for (size_t i = 0; i < html::max_nesting + 10; ++i) {
        nested += "<div>";
    }
    // Below the limit the bold mark is lost but its text stays, entities are still decoded, the
    // textarea's "<b>" remains plain text and the script's content is dropped.
    nested += "x<b>y</b> &amp; <textarea>a<b></textarea><script>s()</script>";
    for (size_t i = 0; i < html::max_nesting + 10; ++i) {
        nested += "</div>";
    }
    nested += "<p>after <i>it</i></p>";
    auto document = html::parse(nested);
    ASSERT_TRUE(document.has_value());
    // Each group of the kept structure ends its own line.
    std::string text = document->text();
    // Leaves one line break of each run, since their number depends on how many levels were kept
    // and so on the limit.
    text.erase(std::unique(text.begin(), text.end(), [](char a, char b) { return a == '\n' && b == '\n'; }),
               text.end());
    EXPECT_EQ(text, "xy & a<b>\nafter it\n");
    EXPECT_EQ(html::bound_nesting("<ul><li>a<li>b</ul><p>x<br><img src=a>"), "");
}

// Text below "pre" keeps its white space at any depth; raw-text elements read as written.
TEST(HtmlImport, PreformattedAndRawText) {
    struct Case {
        const char* html;
        const char* text;
    };
    // White space must survive below further elements inside pre, not just directly in it. In the
    // raw-text elements "<b>" opens no element and "&amp;" is not decoded, unlike in ordinary
    // text.
    const Case cases[] = {
        { "<pre><code>fn a() {\n    b();\n}</code></pre>", "fn a() {\n    b();\n}\n" },
        { "<pre><b><i>  two\n  deep</i></b></pre>", "  two\n  deep\n" },
        { "<xmp>a<b>&amp;c</xmp>", "a<b>&amp;c\n" },
        { "<p>x <iframe>a&amp;<b></iframe> <noembed>n&lt;</noembed></p>", "x a&amp;<b> n&lt;\n" },
        { "<noframes>f &amp; g</noframes>", "f &amp; g\n" },
    };
    for (const auto& c : cases) {
        auto document = html::parse(c.html);
        ASSERT_TRUE(document.has_value());
        EXPECT_EQ(document->text(), c.text) << c.html;
    }
    // The same inside Markdown, as an HTML block.
    auto markdown = [](std::string_view source) {
        NodeContext context;
        return markdown::parse(source, context)->text();
    };
    // The two spaces before b have to survive the Markdown parser first and the HTML importer
    // after it.
    EXPECT_EQ(markdown("<pre><code>a\n  b\n</code></pre>\n"), "a\n  b\n\n\n");
}

TEST(HtmlMinifier, WritesCompactHtmlThatParsesBack) {
    // End tags that the parser supplies by itself are left out: a div closes an open p, and so
    // does the end of the input.
    EXPECT_EQ(minify("<p>a</p><div>b</div>"), "<p>a<div>b</div>");
    EXPECT_EQ(minify("<p>a <b>b</b></p>"), "<p>a <b>b</b>");
    EXPECT_EQ(minify("<br><!-- note --><!DOCTYPE html>"), "<br>");
    EXPECT_EQ(minify("<pre>  a\n b</pre>"), "<pre>  a\n b</pre>");
    // The body tag is written only because it has an attribute; in the other cases it is left out.
    EXPECT_EQ(minify("<body class=c>x</body>"), "<body class=c>x");
    // Quotes are written only where the value needs them. A space asks for double quotes, a double
    // quote in the value for single ones, and with both kinds inside, the single quote is written
    // as &#39;.
    EXPECT_EQ(minify("<p title=x>a</p>"), "<p title=x>a");
    EXPECT_EQ(minify("<p title=\"a b\">a</p>"), "<p title=\"a b\">a");
    EXPECT_EQ(minify("<p title='a\"b&apos;c'>a</p>"), "<p title='a\"b&#39;c'>a");
    EXPECT_EQ(minify("<p title=\"it's\">a</p>"), "<p title=\"it's\">a");
    // A value of nothing but spaces is dropped and only the attribute's name is kept.
    EXPECT_EQ(minify("<p title=\"  \">a</p>"), "<p title>a");
    // The ampersand comes out as &#38;, not &amp;, so a source that spells it &amp; never equals
    // its minified text.
    EXPECT_EQ(minify("<p>&lt;b&gt; &amp; \"q\"</p>"), "<p>&lt;b&gt; &#38; \"q\"");
    // Escaped markup stays text after the second parse.
    EXPECT_EQ(import("<textarea>&lt;b&gt;x&lt;/b&gt;</textarea>"), "p «<b>x</b>»\n");
    EXPECT_EQ(import("<p title='&lt;x&gt; &amp;'>t</p>"), "p «t»\n");
}

// A block whose minified text equals its source is imported from the first parse; it must come
// out as if parsed again, whether minifying changes the text or not.
TEST(HtmlImport, SkippedSecondParseGivesTheSameBlock) {
    std::string deep;
    // 600 elements that are never closed, so that both ways also meet deep nesting.
    for (int i = 0; i < 600; ++i) {
        deep += "<b>";
    }
    deep += "x";
    const std::string sources[] = {
        "<div>HTML <b>block</b></div>",
        "<p>a <b>b</b>",
        "<p>a <b>b</b></p>",
        "<br>",
        "<pre>  a\n b</pre>",
        "<p title=x>a",
        "<p>&lt;b&gt; &#38; \"q\"",
        "<textarea>&lt;b&gt;x&lt;/b&gt;</textarea>",
        "<table><tr><td>1<td>2</table>",
        "<ul><li>a<li><i>b</i> c</ul>",
        "<div>a<br><img src=i alt=a>c</div>",
        "<mark style=\"background-color: #ff0\">x</mark>",
        "<!-- only a comment -->",
        "",
        "text without tags",
        "<p>unclosed <b>bold",
        deep,
    };
    auto dump = [](const base::Result<BlockNode>& block) {
        std::string out;
        // A failure is dumped as "error", so the two ways must also agree on whether a source can
        // be imported at all.
        if (block) {
            test::dump_block(*block, 0, out);
        } else {
            out = "error";
        }
        return out;
    };
    for (const auto& source : sources) {
        // Names the source when a check fails, cut to 80 bytes because the deep one is 1801 bytes
        // long.
        SCOPED_TRACE(source.substr(0, 80));
        EXPECT_EQ(dump(html::parse_block(source)), dump(html::parse_block_reparsing(source, true)));
    }
    // The shortcut is taken for some of them: their minified text is their source.
    EXPECT_EQ(minify("<div>HTML <b>block</b></div>"), "<div>HTML <b>block</b></div>");
    // The same paragraph with a closing </p> minifies to this shorter text, so it differs from its
    // source and takes the longer way. The list above holds both spellings.
    EXPECT_EQ(minify("<p>a <b>b</b>"), "<p>a <b>b</b>");
}

// Random and adversarial inputs through both importers: a document, never a crash.
TEST(Importers, SurviveRandomAndAdversarialInput) {
    // A fixed seed makes each run try the same inputs, so a failure can be repeated.
    std::mt19937 random(12345);
    // Markup of both languages, much of it left open, such as "&#x" and "<!--", together with
    // bytes that are not valid UTF-8: "\xff" and the lone lead byte "\xc3".
    const char* pieces[] = { "<",    ">",    "&",   "*",    "_",       "`",    "$",     "$$",    "[",
                             "]",    "(",    ")",   "|",    "\n",      "\r\n", "#",     "> ",    "- ",
                             "1. ",  "```",  "<b>", "</b>", "<table>", "<td>", "<pre>", "&amp;", "&#x",
                             "\xff", "\xc3", " ",   "\t",   "é",       "[^1]", "---",   "<!--" };
    for (int round = 0; round < 300; ++round) {
        std::string input;
        // Counts pieces, 0 to 199 of them, not bytes.
        int length = int(random() % 200);
        for (int i = 0; i < length; ++i) {
            // About one step in sixteen adds a zero byte, which needs a branch of its own because
            // a piece is a C string and would end at it. A quarter of the other steps add a random
            // byte.
            if (random() % 16 == 0) {
                input += '\0';
            } else if (random() % 4 == 0) {
                input += char(random() % 256);
            } else {
                input += pieces[random() % std::size(pieces)];
            }
        }
        NodeContext context;
        auto markdown_document = markdown::parse(input, context);
        ASSERT_TRUE(markdown_document.has_value());
        // The result does not matter; the call makes the test walk the whole tree that was built.
        markdown_document->text();
        auto html_document = html::parse(input);
        ASSERT_TRUE(html_document.has_value());
        html_document->text();
    }
    std::string nested;
    // 20000 open elements, two for each round. The word at the bottom must come through even
    // though the structure around it may not.
    for (int i = 0; i < 10000; ++i) {
        nested += "<div><b>";
    }
    nested += "deep";
    auto deep = html::parse(nested);
    ASSERT_TRUE(deep.has_value());
    EXPECT_NE(deep->text().find("deep"), std::string::npos);
}

} // namespace
} // namespace velloc
