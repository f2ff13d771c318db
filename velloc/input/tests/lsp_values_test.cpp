// Protocol values against the text: positions in UTF-16 columns, semantic-token decoding and
// lookup, colour conversion, and the diagnostic set's overlap queries.

#include <gtest/gtest.h>

#include "velloc/input/editor/diagnostics.h"
#include "velloc/input/editor/lsp/document_colors.h"
#include "velloc/input/editor/lsp/positions.h"
#include "velloc/input/editor/lsp/semantic_tokens.h"

namespace velloc::test {
namespace {

using lsp::Position;

TEST(ProtocolPositions, Utf16ColumnsSurrogatesAndLineEnds) {
    // Line 0: "a😀b\r\n"; line 1: "é\n"; line 2: "".
    rope::Rope text("a\U0001F600b\r\n\u00E9\n");
    struct Case {
        const char* name;
        Position position;
        size_t offset;
    };
    std::vector<Case> cases = {
        { "line start", { 0, 0 }, 0 },
        { "before the emoji", { 0, 1 }, 1 },
        { "inside the surrogate pair goes to the character's start", { 0, 2 }, 1 },
        { "after the emoji", { 0, 3 }, 5 },
        { "after b", { 0, 4 }, 6 },
        { "past the end stops before CRLF", { 0, 99 }, 6 },
        { "two-byte letter", { 1, 1 }, 10 },
        { "past the line end stops before LF", { 1, 7 }, 10 },
        { "last empty line", { 2, 0 }, 11 },
        { "line past the end", { 9, 0 }, 11 },
        { "huge values", { UINT32_MAX, UINT32_MAX }, 11 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lsp::position_to_offset(text, c.position), c.offset) << c.name;
    }
    // The way back has its own table because the mapping isn't one to one: {0, 4} and {0, 99}
    // share byte 6. Byte 3 lies inside the emoji and goes back to its first column, 1; byte 500
    // gives the last position, {2, 0}.
    struct Back {
        size_t offset;
        Position position;
    };
    for (auto [offset, position] : std::vector<Back> { { 0, { 0, 0 } },
                                                       { 1, { 0, 1 } },
                                                       { 3, { 0, 1 } },
                                                       { 5, { 0, 3 } },
                                                       { 10, { 1, 1 } },
                                                       { 11, { 2, 0 } },
                                                       { 500, { 2, 0 } } }) {
        EXPECT_EQ(lsp::offset_to_position(text, offset), position) << offset;
    }
    // Two columns around the emoji become four bytes. The reversed range below would run from byte
    // 8 to byte 0 and yields no value instead of being swapped.
    EXPECT_EQ(lsp::range_to_bytes(text, { { 0, 1 }, { 0, 3 } }), (ByteRange { 1, 5 }));
    EXPECT_FALSE(lsp::range_to_bytes(text, { { 1, 0 }, { 0, 0 } }));
}

std::vector<std::tuple<uint32_t, uint32_t, uint32_t, std::string>>
flat(const std::vector<lsp::SemanticToken>& tokens) {
    std::vector<std::tuple<uint32_t, uint32_t, uint32_t, std::string>> out;
    for (const auto& [range, name] : tokens) {
        // The tuple has room for one line number, which is enough only while a token starts and
        // ends on the same line.
        EXPECT_EQ(range.start.line, range.end.line);
        out.emplace_back(range.start.line, range.start.character, range.end.character, *name);
    }
    return out;
}

// The running column is a 32-bit unsigned number. In the wrapping case 10 + (UINT32_MAX - 5) comes
// to 4, so B, decoded after A, has to be sorted before it.
TEST(SemanticTokens, DecodeDeltasDropUnknownTypesAndSort) {
    lsp::SemanticTokensLegend legend { { "A", "B" }, {} };
    using T = std::tuple<uint32_t, uint32_t, uint32_t, std::string>;
    // Five numbers make one token: line delta, start delta, length, type index, modifiers. The
    // second group stays on its line, so its start adds up to 5 + 4 = 9; the third moves down a
    // line, so its start 1 counts from column 0.
    EXPECT_EQ(
        flat(lsp::decode_semantic_tokens({ {}, { 2, 5, 3, 0, 0, 0, 4, 2, 1, 0, 1, 1, 4, 0, 0 } }, legend)),
        (std::vector<T> { { 2, 5, 8, "A" }, { 2, 9, 11, "B" }, { 3, 1, 5, "A" } }));
    // The dropped token still moves the running position.
    EXPECT_EQ(flat(lsp::decode_semantic_tokens({ {}, { 1, 2, 1, 7, 0, 0, 3, 1, 1, 0 } }, legend)),
              (std::vector<T> { { 1, 5, 6, "B" } }));
    // A huge start delta wraps around to an earlier column: the output is sorted; a trailing
    // partial group is ignored.
    EXPECT_EQ(flat(lsp::decode_semantic_tokens({ {}, { 5, 10, 1, 0, 0, 0, UINT32_MAX - 5, 1, 1, 0, 1, 1 } },
                                               legend)),
              (std::vector<T> { { 5, 4, 5, "B" }, { 5, 10, 11, "A" } }));
    EXPECT_TRUE(lsp::decode_semantic_tokens({ {}, {} }, legend).empty());
}

// Gives no style for "unknown", weight 700 for "bold" and 400 for other names. The missing style
// lets the lookup test see such a token left out.
class Styles : public HighlightStyleResolver {
public:
    std::optional<HighlightStyle> style(std::string_view name) const override {
        if (name == "unknown") {
            return std::nullopt;
        }
        HighlightStyle style;
        style.font_weight = name == "bold" ? 700 : 400;
        return style;
    }
};

TEST(SemanticTokens, LookupBoundsToTheVisibleLinesAndKeepsFullRanges) {
    rope::Rope text("let \U0001F600x = 1\nfn f() {}\nlast");
    lsp::SemanticTokensLegend legend { { "bold", "plain", "unknown" }, {} };
    // Line 0: "let" 0..3, "😀x" 4..7 (UTF-16); line 1: "fn" 0..2 unknown, "f" 3..4; line 2: "last" 0..4;
    // and a token past the end of its line.
    auto tokens = lsp::decode_semantic_tokens(
        { {}, { 0, 0, 3, 0, 0, 0, 4, 3, 1, 0, 1, 0, 2, 2, 0, 0, 3, 1, 0, 0, 1, 0, 4, 1, 0, 0, 10, 5, 1, 0 } },
        legend);
    Styles styles;
    auto ranges = [&](size_t start, size_t end) {
        std::vector<ByteRange> out;
        for (const auto& [range, style] : lsp::semantic_tokens_for_range(tokens, text, start, end, styles)) {
            out.push_back(range);
        }
        return out;
    };
    // Starting mid-line returns the token that began earlier on that line, whole.
    EXPECT_EQ(ranges(8, 9), (std::vector<ByteRange> { { 4, 9 } }));
    EXPECT_EQ(ranges(0, text.len()), (std::vector<ByteRange> { { 0, 3 }, { 4, 9 }, { 17, 18 }, { 24, 28 } }));
    // The end is exclusive: "last" starts at byte 24 and stays out.
    EXPECT_EQ(ranges(14, 24), (std::vector<ByteRange> { { 17, 18 } }));
    EXPECT_TRUE(lsp::semantic_tokens_for_range({}, text, 0, text.len(), styles).empty());
}

// Hue is a fraction of the full circle, so green is 1/3 and blue 2/3; greys report hue 0. The last
// case is out of range and comes out like {1, 0, 0, 1}, the first case.
TEST(DocumentColors, ConvertToHslaClampAndSortByStart) {
    struct Case {
        lsp::Color rgba;
        ui::Hsla expected;
    };
    std::vector<Case> cases = {
        { { 1, 0, 0, 1 }, { 0, 1, 0.5F, 1 } },        { { 0.5F, 0.5F, 0.5F, 0.2F }, { 0, 0, 0.5F, 0.2F } },
        { { 0, 1, 0, 1 }, { 1.0F / 3, 1, 0.5F, 1 } }, { { 0, 0, 1, 0.5F }, { 2.0F / 3, 1, 0.5F, 0.5F } },
        { { 1, 1, 1, 1 }, { 0, 0, 1, 1 } },           { { 2, -1, 0, 7 }, { 0, 1, 0.5F, 1 } },
    };
    for (const auto& c : cases) {
        ui::Hsla got = lsp::rgba_to_hsla(c.rgba);
        EXPECT_NEAR(got.h, c.expected.h, 1e-5);
        EXPECT_NEAR(got.s, c.expected.s, 1e-5);
        EXPECT_NEAR(got.l, c.expected.l, 1e-5);
        EXPECT_NEAR(got.a, c.expected.a, 1e-5);
    }
    // The input order is 3:0, 1:5, 1:2, so the line has to decide first and the column within the
    // line second.
    auto sorted = lsp::document_colors_from_response({ { { { 3, 0 }, { 3, 4 } }, { 1, 0, 0, 1 } },
                                                       { { { 1, 5 }, { 1, 9 } }, { 0, 1, 0, 1 } },
                                                       { { { 1, 2 }, { 1, 3 } }, { 0, 0, 1, 1 } } });
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_EQ(sorted[0].first.start, (Position { 1, 2 }));
    EXPECT_EQ(sorted[1].first.start, (Position { 1, 5 }));
    EXPECT_EQ(sorted[2].first.start, (Position { 3, 0 }));
}

DiagnosticEntry entry(size_t start, size_t end, std::string message) {
    lsp::Diagnostic diagnostic;
    diagnostic.message = std::move(message);
    return { { start, end }, diagnostic };
}

std::vector<std::string> messages(const std::vector<DiagnosticEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) {
        out.push_back(e.diagnostic.message);
    }
    return out;
}

TEST(DiagnosticSet, OverlapQueriesAndResets) {
    DiagnosticSet set;
    set.reset(rope::Rope("0123456789abcdef"));
    EXPECT_TRUE(set.entries_in(0, 16).empty());
    EXPECT_FALSE(set.for_offset(0));
    set.set_entries({ entry(10, 12, "second"), entry(2, 5, "first") });
    struct Case {
        size_t offset;
        std::optional<std::string> message;
    };
    // Both ends of an entry count as inside it: 2..5 is found at 2 and at 5 but not at 1 or 6.
    for (auto [offset, message] : std::vector<Case> { { 1, {} },
                                                      { 2, "first" },
                                                      { 5, "first" },
                                                      { 6, {} },
                                                      { 10, "second" },
                                                      { 12, "second" },
                                                      { 13, {} } }) {
        auto found = set.for_offset(offset);
        EXPECT_EQ(found ? std::optional(found->diagnostic.message) : std::nullopt, message) << offset;
    }
    // An entry ending at the query's start is included, one starting at the query's end isn't:
    // "first" ends at 5, "second" starts at 10. An empty query such as 3..3 still finds the entry
    // around it.
    EXPECT_EQ(messages(set.entries_in(5, 10)), std::vector<std::string> { "first" });
    EXPECT_EQ(messages(set.entries_in(3, 3)), std::vector<std::string> { "first" });
    EXPECT_EQ(messages(set.entries_in(0, 16)), (std::vector<std::string> { "first", "second" }));
    EXPECT_TRUE(set.entries_in(13, 16).empty());

    // Many entries: the descent finds the first one reaching the position.
    std::vector<DiagnosticEntry> many;
    // Entry i covers i * 10 to i * 10 + 3. The query 5005..5025 starts in the gap after entry 500
    // (5000..5003), reaches 501 and 502, and stops before 503 at 5030.
    for (size_t i = 0; i < 1000; ++i) {
        many.push_back(entry(i * 10, i * 10 + 3, std::to_string(i)));
    }
    // The longer text has to come first, since entries are clamped to the text the set holds.
    set.reset(rope::Rope(std::string(10'000, 'x')));
    set.set_entries(many);
    EXPECT_EQ(messages(set.entries_in(5005, 5025)), (std::vector<std::string> { "501", "502" }));
    // Ranges past the text are clamped, not kept.
    set.set_entries({ entry(9'990, 20'000, "tail") });
    EXPECT_EQ(set.for_offset(10'000)->range, (ByteRange { 9'990, 10'000 }));
    // A reset drops the entries along with the old text.
    set.reset(rope::Rope("new"));
    EXPECT_FALSE(set.for_offset(1));
}

} // namespace
} // namespace velloc::test
