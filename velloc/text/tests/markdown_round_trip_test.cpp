// Copying a document as Markdown and reading the copy again keeps the plain text, for random
// compositions of every block and inline construct the importers know. QUENZA_ROUND_TRIPS sets
// how many documents a run tries (300 by default).

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <string>

#include "velloc/text/format/html.h"
#include "velloc/text/format/markdown.h"
#include "velloc/text/tests/copy_markdown.h"

namespace velloc {
namespace {

// Each call has its own context, so link definitions or other state of one parse cannot reach the
// next. The extensions are present but have nothing registered.
ParsedDocument parse(std::string_view source) {
    NodeContext context;
    context.extensions = std::make_shared<MarkdownExtensions>();
    auto document = markdown::parse(source, context);
    EXPECT_TRUE(document.has_value());
    return *document;
}

// Builds a random Markdown source from a seed, so a failing document can be made again in the same
// build from the seed printed with it. The methods call each other down to a depth limit and draw
// from one generator: adding, removing or moving a pick changes what the following picks give, and
// with it the document of a seed.
class Composer {
public:
    explicit Composer(uint32_t seed) : m_random(seed) {}

    std::string document() {
        std::string out;
        size_t blocks = 1 + pick(4);
        for (size_t i = 0; i < blocks; ++i) {
            out += block(0);
            out += "\n\n";
        }
        return out;
    }

private:
    // Gives 0 to n - 1; n must not be zero. The modulo favours small values by an amount that does
    // not matter for n this small.
    size_t pick(size_t n) { return size_t(m_random() % n); }

    std::string word() {
        // Many of these mean something at the start of a line or next to another piece: "#" a
        // heading, "1." and "2)" a list item, "=" an underline. Where the first parse kept them as
        // text, the copy has to write them so that they stay text.
        static const char* words[] = { "a",  "bc", "x1", "9", "foo", "é",   "日本", "!",     "#", "-", "+",
                                       "1.", "2)", ">",  "=", ":",   "\\!", "\\#",  "&amp;", "~", "|", "$" };
        return words[pick(std::size(words))];
    }

    std::string text(size_t depth) {
        std::string out;
        size_t pieces = 1 + pick(5);
        for (size_t i = 0; i < pieces; ++i) {
            // One time in three the pieces touch. Sources such as "a**bc**x1" come from this,
            // where the neighbouring characters decide whether the stars are emphasis at all.
            if (i > 0 && pick(3) != 0) {
                out += ' ';
            }
            out += inline_piece(depth);
        }
        return out;
    }

    std::string inline_piece(size_t depth) {
        // Ends the recursion. Starting from depth 0, up to three constructs can be nested before
        // only words are left.
        if (depth > 2) {
            return word();
        }
        // The cases go up to 16, so 17, 18 and 19 fall to the default and three picks in twenty
        // are plain words.
        switch (pick(20)) {
        case 0:
            return "*" + text(depth + 1) + "*";
        case 1:
            return "**" + text(depth + 1) + "**";
        case 2:
            return "~~" + text(depth + 1) + "~~";
        case 3:
            return "`" + word() + " " + word() + "`";
        case 4:
            return "[" + text(depth + 1) + "](/u" + std::to_string(pick(9)) + ")";
        case 5:
            return "![" + word() + "](/i.png)";
        case 6:
            return "<https://x.y/" + word() + ">";
        case 7:
            // The two ways to write a hard line break: two spaces or a backslash at the end of the
            // line. The next case is a soft one.
            return pick(2) ? "  \n" : "\\\n";
        case 8:
            return "\n";
        case 9: {
            static const char* tags[] = { "b", "i", "u", "s", "strong", "em" };
            std::string tag = tags[pick(std::size(tags))];
            return "<" + tag + ">" + text(depth + 1) + "</" + tag + ">";
        }
        case 10:
            return "$" + word() + "$";
        case 11:
            // The escaped "!" is text before an ordinary link. Copied without its backslash it
            // would join the bracket and read back as an image.
            return "\\![" + word() + "](/l)";
        case 12:
            // The tags overlap instead of nesting: the italic part begins inside the bold one and
            // ends after it.
            return "<b>1<i>2</b>3</i>4";
        case 13:
            // Uses the names n0 to n2, as the footnote definitions in block do, so a reference may
            // or may not have a definition in its document.
            return "[^n" + std::to_string(pick(3)) + "]";
        case 14:
            return "<br>";
        case 15: {
            static const char* tags[] = { "mark", "span", "code", "sub" };
            std::string tag = tags[pick(std::size(tags))];
            return "<" + tag + ">" + text(depth + 1) + "</" + tag + ">";
        }
        case 16: {
            // Bare addresses with underscores and stars in them, characters that could also be
            // read as emphasis.
            static const char* links[] = { "www.a_b.org", "https://x.y/p_q", "a_b@c.de", "www.x.y/*z*" };
            return links[pick(std::size(links))];
        }
        default:
            return word();
        }
    }

    // Puts first before the text and rest after each line break in it: "a\nb" with "- " and two
    // spaces becomes "- a\n  b". Blank lines get the prefix too, which keeps a quote with "> " in
    // one piece.
    std::string indented(const std::string& text, const std::string& first, const std::string& rest) {
        std::string out = first;
        for (char c : text) {
            out += c;
            if (c == '\n') {
                out += rest;
            }
        }
        return out;
    }

    std::string block(size_t depth) {
        // Beyond depth 2 the first three kinds are left, paragraphs and headings. They contain no
        // blocks, so the recursion ends.
        size_t kinds = depth > 2 ? 3 : 14;
        switch (pick(kinds)) {
        case 0:
        case 1:
            return text(0);
        case 2: {
            size_t level = 1 + pick(6);
            return std::string(level, '#') + " " + text(1) + (pick(2) ? " ###" : "");
        }
        case 3:
            // An underlined heading with a hard break inside it. A heading written with "#" has to
            // fit on one line, so the copy cannot simply carry the break over.
            return text(1) + (pick(2) ? "  \n" : "\\\n") + text(1) + "\n" + (pick(2) ? "===" : "---");
        case 4:
            return indented(block(depth + 1) + "\n\n" + block(depth + 1), "> ", "> ");
        case 5:
        case 6: {
            bool ordered = pick(2);
            std::string out;
            size_t items = 1 + pick(3);
            for (size_t i = 0; i < items; ++i) {
                std::string marker = ordered ? std::to_string(i + 1) + ". " : "- ";
                // Continuation lines are indented by the marker's width, three for "1. " and two
                // for "- ", so that the blocks after the first paragraph still belong to the item.
                std::string indent(marker.size(), ' ');
                std::string content = pick(3) == 0 ? std::string("[x] ") : std::string();
                content += text(1);
                if (pick(2)) {
                    content += "\n\n" + block(depth + 1);
                }
                if (pick(2)) {
                    content += "\n\n" + text(1);
                }
                out += indented(content, marker, indent) + "\n";
            }
            return out;
        }
        case 7:
            return "```" + std::string(pick(2) ? "demo" : "") + "\n" + word() + "\n  " + word() + "\n```";
        case 8:
            return "    code " + word() + "\n    more";
        case 9:
            return "$$\n" + word() + "\n$$";
        case 10:
            // The cells may contain "|" or a line break, and then the source is no longer this
            // table. That does no harm: the test compares the copy with whatever the first parse
            // made of the source.
            return "| " + text(2) + " | b |\n|---|:-:|\n| " + text(2) + " | " + word() + " |";
        case 11:
            return "<div>" + text(2) + " <b>x</b></div>";
        case 12:
            return "[^n" + std::to_string(pick(3)) + "]: " + text(1);
        default:
            return "---";
        }
    }

    std::mt19937 m_random;
};

// Random HTML of the elements the HTML importer knows.
class HtmlComposer {
public:
    explicit HtmlComposer(uint32_t seed) : m_random(seed) {}

    std::string document() {
        std::string out;
        size_t blocks = 1 + pick(4);
        for (size_t i = 0; i < blocks; ++i) {
            // No separator is needed, since the tags mark where a block ends; loose text from the
            // last kind simply runs on.
            out += block(0);
        }
        return out;
    }

private:
    size_t pick(size_t n) { return size_t(m_random() % n); }

    std::string word() {
        // The entities stand for "&" and "<" as text. Like the stars, hashes and bare addresses
        // here, they are plain in HTML but can mean something once written as Markdown.
        static const char* words[] = { "a",        "bc",   "x_y",  "*", "1.",          "#",
                                       "&amp;",    "&lt;", "日本", "`", "www.a_b.org", "http://x.y/p_q",
                                       "a_b@c.de", "|" };
        return words[pick(std::size(words))];
    }

    std::string text(size_t depth) {
        std::string out;
        size_t pieces = 1 + pick(4);
        for (size_t i = 0; i < pieces; ++i) {
            if (i > 0 && pick(3) != 0) {
                out += ' ';
            }
            out += inline_piece(depth);
        }
        return out;
    }

    std::string inline_piece(size_t depth) {
        if (depth > 2) {
            return word();
        }
        static const char* tags[] = { "b", "i", "u", "s", "code", "mark", "span", "em", "strong" };
        switch (pick(8)) {
        case 0:
        case 1: {
            std::string tag = tags[pick(std::size(tags))];
            return "<" + tag + ">" + text(depth + 1) + "</" + tag + ">";
        }
        case 2:
            return "<a href=\"/u" + std::to_string(pick(9)) + "\">" + text(depth + 1) + "</a>";
        case 3:
            return "<img src=\"/i.png\" alt=\"" + std::string(pick(2) ? "alt" : "") + "\">";
        case 4:
            return "<br>";
        default:
            return word();
        }
    }

    std::string block(size_t depth) {
        // Beyond depth 1 paragraphs and divs are left, which end the nesting of quotes.
        switch (pick(depth > 1 ? 2 : 8)) {
        case 0:
            return "<p>" + text(0) + "</p>";
        case 1:
            return "<div>" + text(0) + "</div>";
        case 2:
            return "<pre><code>" + word() + "\n\n  " + word() + "\n</code></pre>";
        case 3:
            return "<h" + std::to_string(1 + pick(3)) + ">" + text(1) + "</h1>";
        case 4:
            return "<blockquote>" + block(depth + 1) + block(depth + 1) + "</blockquote>";
        case 5: {
            std::string out = std::string(pick(2) ? "<ol>" : "<ul>");
            // The count is drawn once, in the initialiser; drawn in the condition it would change
            // from item to item.
            for (size_t i = 0, n = 1 + pick(3); i < n; ++i) {
                out += "<li>" + text(1) + "</li>";
            }
            return out + "</ul>";
        }
        case 6: {
            // With the span the header covers 2 + 1 = 3 columns, as many as the row below has.
            // Without it the header is one cell short, so tables with rows of unequal length are
            // tried as well.
            std::string span = pick(2) ? " colspan=2" : "";
            return "<table><tr><th" + span + ">" + text(2) + "</th><th>h</th></tr><tr><td>" + text(2) +
                   "</td><td>" + word() + "</td><td>" + word() + "</td></tr></table>";
        }
        default:
            return text(0) + "<br>" + text(0);
        }
    }

    std::mt19937 m_random;
};

// A table's padding cells end its lines with spaces; the cells' texts are what must come back.
std::string without_line_end_spaces(std::string_view text) {
    std::string out;
    for (char c : text) {
        // Spaces are removed when a line break follows; those at the very end of the text stay. "a
        // \nb " becomes "a\nb ".
        if (c == '\n') {
            while (!out.empty() && out.back() == ' ') {
                out.pop_back();
            }
        }
        out += c;
    }
    return out;
}

TEST(MarkdownRoundTrip, CopyReadsBackToTheSamePlainText) {
    size_t rounds = 300;
    if (const char* wanted = std::getenv("QUENZA_ROUND_TRIPS")) {
        // A value that does not begin with a number is read as 0, and then no document is tried.
        rounds = size_t(std::strtoul(wanted, nullptr, 10));
    }
    size_t failures = 0;
    // EXPECT_EQ does not stop the test, so the loop counts failures itself and ends after ten of
    // them.
    for (uint32_t seed = 1; seed <= rounds && failures < 10; ++seed) {
        auto source = Composer(seed).document();
        auto document = parse(source);
        std::string written = test::copy_as_markdown(document);
        auto again = parse(written);
        // The number of blank lines between blocks may change in a copy, so they are taken out on
        // both sides. The order and text of the other lines must match.
        auto before = test::without_blank_lines(document.text());
        auto after = test::without_blank_lines(again.text());
        if (before != after) {
            ++failures;
        }
        EXPECT_EQ(after, before) << "seed " << seed << "\n" << source << "\n--- written ---\n" << written;
    }
}

TEST(MarkdownRoundTrip, HtmlCopyReadsBackToTheSamePlainText) {
    size_t rounds = 300;
    if (const char* wanted = std::getenv("QUENZA_ROUND_TRIPS")) {
        rounds = size_t(std::strtoul(wanted, nullptr, 10));
    }
    size_t failures = 0;
    for (uint32_t seed = 1; seed <= rounds && failures < 10; ++seed) {
        auto source = HtmlComposer(seed).document();
        auto document = html::parse(source);
        ASSERT_TRUE(document.has_value());
        std::string written = test::copy_as_markdown(*document);
        auto before = without_line_end_spaces(test::without_blank_lines(document->text()));
        // The copy is Markdown, so the second reading goes through the Markdown parser although
        // the source was HTML. The test thus compares two importers as well as the writer.
        auto after = without_line_end_spaces(test::without_blank_lines(parse(written).text()));
        if (before != after) {
            ++failures;
        }
        EXPECT_EQ(after, before) << "seed " << seed << "\n" << source << "\n--- written ---\n" << written;
    }
}

// A fenced code block copied as Markdown reads back to the very same code: blank lines at its
// end included, whatever fence and info string it was written with.
TEST(MarkdownRoundTrip, FencedCodeKeepsItsText) {
    // The last source holds a line of three backticks as code, so its copy needs a fence that this
    // line cannot close. The one in the list checks that the item's indentation does not become
    // part of the code.
    const char* sources[] = {
        "```\na\n\n\n```",
        "```py\nx = 1\n\n```",
        "~~~\n\n\nlead\n\ntrail\n\n~~~",
        "- item\n\n  ```\n  nested\n\n  ```",
        "````\n```\n\n````",
    };
    auto code_of = [](const ParsedDocument& document) {
        std::vector<std::string> codes;
        // A std::function because the lambda calls itself for the blocks inside lists and other
        // containers; a block without children ends the descent.
        std::function<void(const BlockNode&)> walk = [&](const BlockNode& block) {
            if (const auto* code = block.get<CodeBlock>()) {
                codes.push_back(code->code().str());
            } else if (const auto* children = block.children()) {
                for (const auto& child : *children) {
                    walk(child);
                }
            }
        };
        for (const auto& block : *document.blocks) {
            walk(block);
        }
        return codes;
    };
    for (const char* source : sources) {
        auto document = parse(source);
        auto codes = code_of(document);
        // Without this, a source in which no code was found would compare two empty lists and
        // pass.
        ASSERT_EQ(codes.size(), 1u) << source;
        std::string written = test::copy_as_markdown(document);
        // Compared as it is, without removing blank lines, since those at the end of the code are
        // what is tested.
        EXPECT_EQ(code_of(parse(written)), codes) << source << "\n--- written ---\n" << written;
    }
}

// The classes of input that used to change on the way round, each on its own.
TEST(MarkdownRoundTrip, KnownTrapsReadBack) {
    // Several of these turn on one character. In "### foo \\###" the backslash keeps the hashes as
    // text, and without it they would close the heading; "a  \n- b" has a list right after a line
    // that ends in spaces.
    const char* sources[] = {
        "\\![link](/u)",
        "### foo \\###",
        "# #",
        "- a\n\n  b\n- c",
        "- a\n  - b\n\n  c",
        "Setext  \nheading\n===",
        "a<br>",
        "**a<br>**",
        "a  \n- b",
        "a  \n1. b",
        "x*1*2",
        "<b>1<i>2</b>3</i>4",
        "*a***b**",
        "~~a~~<s>b</s>",
    };
    for (const char* source : sources) {
        auto document = parse(source);
        std::string written = test::copy_as_markdown(document);
        auto again = parse(written);
        EXPECT_EQ(test::without_blank_lines(again.text()), test::without_blank_lines(document.text()))
            << source << "\n--- written ---\n"
            << written;
    }
    const char* html_sources[] = {
        "<b>1<i>2</b>3</i>4",
        "<pre><code>a\n\n  b</code></pre>",
        "<p>x <mark>y</mark> z</p>",
        "<table><tr><th colspan=2>A</th></tr><tr><td>1</td><td>2</td></tr></table>",
        "<p>see www.a_b.org, http://x.y/p_q and a_b@c.de</p>",
    };
    for (const char* source : html_sources) {
        auto html = html::parse(source);
        std::string written = test::copy_as_markdown(*html);
        // Line-end spaces are dropped for the table with colspan=2, whose header has one cell over
        // two columns and is filled up with an empty one in the copy.
        EXPECT_EQ(without_line_end_spaces(test::without_blank_lines(parse(written).text())),
                  without_line_end_spaces(test::without_blank_lines(html->text())))
            << source << "\n--- written ---\n"
            << written;
    }
}

} // namespace
} // namespace velloc
