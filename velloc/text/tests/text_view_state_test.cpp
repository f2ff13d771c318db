// The rich-text view's state on the headless platform: which texts parse at once and which in
// the background, which results are applied, errors, extensions, and streamed appends that end
// in the same document as one parse of the whole text.

#include <gtest/gtest.h>

#include <random>

#include "velloc/tests/window_fixture.h"
#include "velloc/text/format/markdown.h"
#include "velloc/text/text_view.h"

namespace velloc {
namespace {

// Puts a TextViewState into a headless window, sends it text, and compares the parsed document
// with the text sent or with a single parse of it. Updates go through the entity to the state,
// which applies short texts at once and long ones after the platform has run its waiting work, so
// tests settle before they read a final result. Frames are drawn in between because drawing uses
// the same state. Blocks are compared as text lines holding kind, byte span and plain text.
struct StateFixture {
    // Declared before the window fixture, together with the format, so both are initialized before
    // the draw callback can read them. It stays empty until the constructor body fills it, since
    // making the entity needs the app that the window fixture provides.
    std::optional<ui::Entity<TextViewState>> state;
    TextViewFormat format;
    test::WindowFixture fixture;

    // The draw callback captures this, so the object has to stay at its address for as long as the
    // window can draw.
    explicit StateFixture(TextViewFormat view_format = TextViewFormat::Markdown, std::string initial = {})
        : format(view_format),
          fixture([this](ui::Window&, ui::App&) { return element(); }, false, { ui::px(500), ui::px(400) }) {
        state = fixture.app().new_entity<TextViewState>(
            [&](ui::Context<TextViewState>& cx) { return TextViewState(format, initial, cx); });
        // The first frame that holds the view itself, because any frame drawn before the entity
        // existed got the empty div from element().
        fixture.redraw();
    }
    ui::AnyElement element() {
        if (!state) {
            return ui::into_any_element(ui::div());
        }
        return ui::into_any_element(
            ui::div().size_full().child(TextView::markdown("view").state(*state).scrollable(true)));
    }
    const TextViewState& read() { return state->read(fixture.app()); }
    void set_text(std::string_view text) {
        state->update(fixture.app(),
                      [&](TextViewState& s, ui::Context<TextViewState>& cx) { s.set_text(text, cx); });
    }
    void append(std::string_view piece) {
        state->update(fixture.app(),
                      [&](TextViewState& s, ui::Context<TextViewState>& cx) { s.append_text(piece, cx); });
    }
    // Reads the source of the document last applied, not the text last asked for, so it still
    // gives the old text while a longer one is being parsed.
    std::string shown() { return std::string(read().content().document.source.view()); }
    // Runs the platform's queued work until none is ready, which is when background parses finish
    // and their results are applied.
    void settle() { fixture.t.platform.run_until_parked(); }
};

std::string paragraph_of(size_t length, char fill) {
    return std::string(length, fill);
}

TEST(TextViewState, OnlyTextsUpTo4096BytesParseAtOnce) {
    struct Case {
        size_t length;
        bool at_once;
    };
    // 4096 is the last length that parses at once and 4097 the first that does not.
    for (const Case& c : { Case { 4096, true }, Case { 4097, false }, Case { 10, true } }) {
        StateFixture f;
        std::string text = paragraph_of(c.length, 'a');
        f.set_text(text);
        // Compares two bools, so the 4097 case also fails if its text shows too early. Until
        // settle() that state still shows its empty initial text.
        EXPECT_EQ(f.shown() == text, c.at_once) << c.length;
        f.settle();
        EXPECT_EQ(f.shown(), text) << c.length;
    }
}

TEST(TextViewState, OnlyTheNewestOfSeveralRequestsIsShown) {
    StateFixture f;
    std::string first = paragraph_of(5000, 'a');
    std::string second = paragraph_of(6000, 'b');
    f.set_text(first);
    // Both texts are above 4096 bytes, so the second request arrives while the first is still
    // waiting.
    f.set_text(second);
    f.settle();
    EXPECT_EQ(f.shown(), second);

    // Short then long: the short one at once, the long one later, and the short one's own
    // background result never brings it back.
    f.set_text("short text");
    EXPECT_EQ(f.shown(), "short text");
    std::string long_text = paragraph_of(5000, 'c');
    f.set_text(long_text);
    // The 5000-byte text is pending here, and the earlier document stays on show rather than being
    // cleared.
    EXPECT_EQ(f.shown(), "short text");
    f.settle();
    EXPECT_EQ(f.shown(), long_text);
    f.fixture.redraw();
    EXPECT_EQ(f.shown(), long_text);
}

TEST(TextViewState, TheSameTextDoesNothing) {
    StateFixture f;
    f.set_text("Same");
    f.settle();
    // Both numbers are read after settle(), so a late result of the first call cannot raise them
    // and be mistaken for an effect of the second.
    uint64_t counter = f.read().update_counter();
    uint64_t version = f.read().content_version();
    f.set_text("Same");
    EXPECT_EQ(f.read().update_counter(), counter);
    EXPECT_EQ(f.read().content_version(), version);
}

TEST(TextViewState, ExtensionsParseAgainOnlyWhenTheyParseDifferently) {
    struct Case {
        TextViewFormat format;
        bool mdx;
        bool parses_again;
    };
    // Only Markdown with mdx on must parse again. A new set with mdx off parses as no set does,
    // and the mdx flag has no bearing on HTML.
    const Case cases[] = {
        { TextViewFormat::Markdown, false, false },
        { TextViewFormat::Markdown, true, true },
        { TextViewFormat::Html, true, false },
    };
    for (const Case& c : cases) {
        StateFixture f(c.format, "text");
        uint64_t counter = f.read().update_counter();
        auto extensions = std::make_shared<MarkdownExtensions>();
        extensions->mdx = c.mdx;
        extensions->revision = 3;
        f.state->update(f.fixture.app(), [&](TextViewState& s, ui::Context<TextViewState>& cx) {
            s.set_markdown_extensions(extensions, cx);
        });
        EXPECT_EQ(f.read().update_counter() > counter, c.parses_again) << int(c.format) << c.mdx;
        // The same stamp again is the same set.
        counter = f.read().update_counter();
        f.state->update(f.fixture.app(), [&](TextViewState& s, ui::Context<TextViewState>& cx) {
            s.set_markdown_extensions(extensions, cx);
        });
        EXPECT_EQ(f.read().update_counter(), counter);
    }
}

// A long Markdown document with every kind of block, multi-byte characters and CRLF lines.
std::string streamed_document(size_t target) {
    // Each part ends in a blank line, so the next one starts a block of its own. The two adjacent
    // literals of the paragraph join into one part.
    const char* parts[] = {
        "# Heading with ünïcödé and 漢字\n\n",
        "A paragraph with **bold**, *italic*, `code` and a [link](https://example.com). Ωmega ✓ 😀.\r\n"
        "It continues on a second line.\r\n\r\n",
        "- first item\n- second item with `code`\n  - nested\n\n",
        "1. one\n2. two\n3. three\n\n",
        "> quoted text that goes on\n> and on\n\n",
        "```cpp\nint main() {\n    return 0;\n}\n```\n\n",
        "Setext heading\n--------------\n\n",
        "---\n\n",
    };
    std::string out;
    size_t i = 0;
    // Adds whole parts only, so the result is at least target bytes long and passes it by less
    // than one part.
    while (out.size() < target) {
        out += parts[i % std::size(parts)];
        ++i;
    }
    return out;
}

std::string describe_blocks(const ParsedDocument& document) {
    std::string out;
    for (const BlockNode& block : *document.blocks) {
        auto span = block.span();
        // A block reads as kind@start-end:text, with ? when it has no span. Including the byte
        // offsets makes a parse with the right words at shifted positions count as different.
        out += std::to_string(block.kind()) + "@" +
               (span ? std::to_string(span->start) + "-" + std::to_string(span->end) : "?");
        out += ":" + block.text_by_kind(TextKind::Plain) + "\n";
    }
    return out;
}

// The first line where two block descriptions differ, or empty when they are the same.
std::string first_difference(const std::string& a, const std::string& b) {
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) {
        ++at;
    }
    // Equal only if both strings ran out together. When one is a prefix of the other, the
    // difference is where the shorter one ends.
    if (at == a.size() && at == b.size()) {
        return {};
    }
    // Searches from the byte before the difference, so a mismatch on a newline reports the line it
    // ends. For "x\nab" and "x\nac", at is 3, the newline is found at 1, and line becomes 2,
    // giving "ab" and "ac".
    size_t line = a.rfind('\n', at == 0 ? 0 : at - 1);
    line = line == std::string::npos ? 0 : line + 1;
    return "got: " + a.substr(line, 160) + "\nwant: " + b.substr(line, 160);
}

TEST(TextViewState, StreamedAppendsEndInTheDocumentOfOneParse) {
    std::string whole = streamed_document(100 * 1024);
    NodeContext context;
    auto expected = markdown::parse(whole, context);
    ASSERT_TRUE(expected);
    std::string expected_blocks = describe_blocks(*expected);
    // 20-byte pieces, and sizes that split multi-byte characters and CRLF pairs.
    for (size_t chunk : { size_t(20), size_t(7), size_t(4099) }) {
        // Seven-byte pieces get only the first 30 KiB, which is already 4389 appends. That cut can
        // fall inside a block, so this text is checked against its own parse and not a part of the
        // whole one.
        std::string text = chunk == 7 ? whole.substr(0, 30 * 1024) : whole;
        StateFixture f;
        f.state->update(f.fixture.app(), [](TextViewState& s, ui::Context<TextViewState>&) {
            s.stream_fade().set_motion(TextViewMotion { Easing::linear(), std::chrono::milliseconds(280),
                                                        std::chrono::milliseconds(10) });
        });
        size_t count = 0;
        for (size_t at = 0; at < text.size(); at += chunk) {
            // substr clamps the length, so the last piece may be shorter than chunk.
            f.append(std::string_view(text).substr(at, chunk));
            // Some pieces are folded in the background, some applied one by one, some drawn.
            if (++count % 3 == 0) {
                f.settle();
            }
            // With 20-byte pieces this draws about 25 times; with 4099-byte pieces there are too
            // few appends to reach it, and only the final redraw draws.
            if (count % 200 == 0) {
                f.fixture.redraw();
            }
        }
        f.settle();
        f.fixture.redraw();
        const ParsedDocument& shown = f.read().content().document;
        // Compared as a bool because a failing EXPECT_EQ would print both long texts.
        EXPECT_TRUE(shown.source.view() == text) << chunk;
        if (chunk == 7) {
            NodeContext part_context;
            auto part = markdown::parse(text, part_context);
            EXPECT_EQ(first_difference(describe_blocks(shown), describe_blocks(*part)), "") << chunk;
        } else {
            EXPECT_EQ(shown.text(), expected->text()) << chunk;
            EXPECT_EQ(first_difference(describe_blocks(shown), expected_blocks), "") << chunk;
        }
        // The fades finish.
        f.fixture.t.platform.advance_clock(std::chrono::seconds(2));
        f.fixture.redraw();
        f.fixture.redraw();
        // The clock has moved two seconds, well past the 280 ms fade set above, so no leaf may
        // still be held as fading.
        f.state->update(f.fixture.app(), [&](TextViewState& s, ui::Context<TextViewState>&) {
            EXPECT_TRUE(s.stream_fade().leaves().empty()) << chunk;
        });
    }
}

// Streaming a document in two pieces, split at every byte, ends in the document of one parse:
// a table (or any block) cut by a piece boundary keeps every row.
TEST(TextViewState, EverySplitOfAStreamEndsInTheDocumentOfOneParse) {
    // The second text ends in a table row without a newline, and the third has a two-byte é, so
    // one of its splits falls inside a character.
    const std::string documents[] = {
        "Intro paragraph.\n\n| Name | Qty |\n| --- | ---: |\n| apples | 3 |\n| pears | 12 |\n\nAfter the "
        "table.\n",
        "| a | b |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |",
        "- one\n- two\n\n| x |\n|:-:|\n| é |\n\n```\ncode\n```\n",
    };
    for (const std::string& text : documents) {
        NodeContext context;
        auto expected = markdown::parse(text, context);
        ASSERT_TRUE(expected);
        std::string want = describe_blocks(*expected);
        StateFixture f;
        // Runs up to and including size(), so the first piece is empty at one end and the second
        // at the other.
        for (size_t at = 0; at <= text.size(); ++at) {
            // One fixture serves all the splits, so the state is emptied before each.
            f.set_text("");
            f.state->update(f.fixture.app(), [&](TextViewState& s, ui::Context<TextViewState>& cx) {
                s.append_text(std::string_view(text).substr(0, at), cx);
            });
            // Lets the first piece be parsed and drawn by itself, so the second is appended to a
            // finished document instead of joining a waiting request.
            f.settle();
            f.fixture.redraw();
            f.append(std::string_view(text).substr(at));
            f.settle();
            const ParsedDocument& shown = f.read().content().document;
            // Stops the test here on a mismatch, since comparing blocks of different sources would
            // say nothing; the message carries the state's error if it has one.
            ASSERT_EQ(shown.source.view(), text)
                << at << " " << (f.read().error() ? f.read().error()->str() : "");
            EXPECT_EQ(first_difference(describe_blocks(shown), want), "") << "split at " << at << " of\n"
                                                                          << text;
        }
        // And the parse function both threads use, piece by piece.
        ParsedContent content;
        content.document.source = SharedString();
        for (size_t at = 0; at < text.size(); ++at) {
            // The content is moved in and comes back in the result, so each one-byte step builds
            // on the document of the step before.
            auto next = parse_content(TextViewFormat::Markdown, std::move(content),
                                      UpdateOptions { text.substr(at, 1), nullptr, 0, true, 2 });
            ASSERT_TRUE(std::holds_alternative<ParsedContent>(next));
            content = std::move(std::get<ParsedContent>(next));
        }
        EXPECT_EQ(first_difference(describe_blocks(content.document), want), "") << text;
    }
}

TEST(TextViewState, RandomChunksOfAdversarialInputNeverBreakTheAppendPath) {
    // The fixed seed gives the same pieces on every run, so a failure can be repeated.
    std::mt19937 random(2024);
    // Mostly openers and closers that random order leaves unmatched. "\xff" is never valid UTF-8,
    // and "\xc3" is a lead byte whose second byte may not follow.
    const char* pieces[] = { "<",
                             ">",
                             "&",
                             "*",
                             "_",
                             "`",
                             "$",
                             "$$",
                             "[",
                             "]",
                             "(",
                             ")",
                             "|",
                             "\n",
                             "\r\n",
                             "#",
                             "> ",
                             "- ",
                             "1. ",
                             "```",
                             "<b>",
                             "</b>",
                             "<table>",
                             "<td>",
                             "\xff",
                             "\xc3",
                             " ",
                             "\t",
                             "é",
                             "[^1]",
                             "---",
                             "<!--",
                             "[x](javascript:alert(1))",
                             "![i](/dev/zero)",
                             "![m](missing.png)" };
    for (auto format : { TextViewFormat::Markdown, TextViewFormat::Html }) {
        StateFixture f(format);
        std::string all;
        for (int round = 0; round < 150; ++round) {
            std::string piece;
            // From 0 to 39 fragments, so some appends are empty.
            int length = int(random() % 40);
            for (int i = 0; i < length; ++i) {
                // About one fragment in five is a single byte of any value, including NUL and
                // stray UTF-8 bytes.
                piece += random() % 5 == 0 ? std::string(1, char(random() % 256))
                                           : pieces[random() % std::size(pieces)];
            }
            f.append(piece);
            all += piece;
            // Up to four appends gather between settles, so results are applied both for single
            // pieces and for several together.
            if (round % 4 == 0) {
                f.settle();
            }
            if (round % 25 == 0) {
                f.fixture.redraw();
            }
        }
        f.settle();
        f.fixture.redraw();
        // The text must come back byte for byte, invalid bytes included. Blocks are not compared
        // here.
        EXPECT_EQ(f.read().text(), all);
    }
}

TEST(TextViewState, BlockIndexAtAHeight) {
    StateFixture f;
    // Short enough to parse at once, so the frames below can be drawn without settle().
    f.set_text("one\n\ntwo\n\nthree");
    f.fixture.redraw();
    f.fixture.redraw();
    const TextViewState& s = f.read();
    ASSERT_EQ(s.list_state().item_count(), 3u);
    EXPECT_EQ(s.block_ix_at(ui::px(1)), 0u);
    // Three short paragraphs end well above 390 px in the 400 px window, so a height below the
    // content gives the last block.
    EXPECT_EQ(s.block_ix_at(ui::px(390)), 2u);
}

} // namespace
} // namespace velloc
