#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/text/segmenter.h"
#include "ui/text/text_system.h"

namespace ui {
namespace {

using Boundary = LineWrapper::Boundary;

// DejaVu Sans Mono ("Menlo") gives every Latin character one column, so widths read as
// column counts.
class LineWrapperTest : public testing::Test {
protected:
    TextSystem text_system;
    LineWrapper wrapper = text_system.line_wrapper(font("Menlo"), px(10));
    float column = text_system.advance(text_system.resolve_font(font("Menlo")), px(10), ' ').value;

    Pixels columns(float count) { return px(column * count + 0.01f); }

    std::vector<Boundary> wrap(std::string_view text, float width_in_columns) {
        auto fragment = LineFragment::text_fragment(text);
        return wrapper.wrap_line(std::span(&fragment, 1), columns(width_in_columns));
    }
};

std::vector<Boundary> at(std::initializer_list<size_t> ixs, uint32_t indent = 0) {
    std::vector<Boundary> boundaries;
    for (size_t ix : ixs) {
        boundaries.push_back({ ix, indent });
    }
    return boundaries;
}

TEST_F(LineWrapperTest, BreaksTextAtOpportunitiesOnATableOfWidths) {
    struct Case {
        const char* text;
        float width;
        std::vector<Boundary> expected;
    };
    std::vector<Case> cases {
        { "", 5, {} },
        { "fits", 10, {} },
        { "fits", 4, {} },
        { "hello world foo", 11, at({ 12 }) },
        { "hello world foo", 8, at({ 6, 12 }) },
        { "hello world foo", 9, at({ 6 }) },
        { "hello world foo", 5, at({ 6, 12 }) },
        // Spaces hang past the edge instead of starting a row.
        { "hello     world", 5, at({ 10 }) },
        // A word longer than the row is broken between characters.
        { "abcdefghij", 4, at({ 4, 8 }) },
        { "ab abcdefghij", 4, at({ 3, 7, 11 }) },
        // Break after a hyphen.
        { "well-known fact", 7, at({ 5, 11 }) },
        // Indentation below half the width is repeated on continuation rows.
        { "    abc def ghi", 10, at({ 8, 12 }, 4) },
        { "\tab cd efgh ij", 18, at({ 12 }, 1) },
        // Indentation of half the width or more is not.
        { "      abc def", 10, at({ 10 }) },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wrap(c.text, c.width), c.expected) << '"' << c.text << "\" at " << c.width;
    }
}

TEST_F(LineWrapperTest, NeverSplitsGraphemes) {
    // Four e-acute made of a base and a combining mark: three bytes, one column each.
    std::string text = "e\u0301e\u0301e\u0301e\u0301";
    EXPECT_EQ(wrap(text, 1.5), at({ 3, 6, 9 }));
    // A family emoji (ZWJ sequence) stays whole however narrow the row.
    std::string family = "ab👩‍👩‍👧cd";
    auto boundaries = wrap(family, 1);
    for (const auto& boundary : boundaries) {
        EXPECT_TRUE(boundary.ix <= 2 || boundary.ix >= 20) << boundary.ix;
    }
}

TEST_F(LineWrapperTest, ElementsAreIndivisible) {
    struct Case {
        std::vector<LineFragment> fragments;
        float width;
        std::vector<Boundary> expected;
    };
    std::vector<Case> cases {
        // The element moves to the next row whole; the text after it breaks normally.
        { { LineFragment::text_fragment("ab "), LineFragment::element(px(column * 5), 3),
            LineFragment::text_fragment(" cd") },
          6,
          at({ 3, 7 }) },
        // An element wider than the row gets a row of its own.
        { { LineFragment::text_fragment("a"), LineFragment::element(px(column * 10), 4),
            LineFragment::text_fragment("b") },
          5,
          at({ 1, 5 }) },
        // Adjacent text fragments break as one text.
        { { LineFragment::text_fragment("hello wo"), LineFragment::text_fragment("rld foo") },
          11,
          at({ 12 }) },
        { { LineFragment::element(px(column * 3), 2), LineFragment::element(px(column * 3), 2) },
          4,
          at({ 2 }) },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wrapper.wrap_line(c.fragments, columns(c.width)), c.expected);
    }
}

// Whatever the text and width, boundaries are strictly increasing, strictly inside the
// line, on grapheme boundaries, and never inside an element.
TEST_F(LineWrapperTest, BoundaryRulesHoldOnATableOfLinesAndWidths) {
    Segmenter segmenter;
    struct Line {
        std::vector<LineFragment> fragments;
    };
    std::string long_word(70, 'x');
    std::vector<Line> lines {
        { { LineFragment::text_fragment("The quick brown fox jumps over the lazy dog, twice.") } },
        { { LineFragment::text_fragment("  indented\tcode(with, args) && more_things_here;") } },
        { { LineFragment::text_fragment("漢字とかなの文章は単語の間で折り返せる。English too.") } },
        { { LineFragment::text_fragment(
            "emoji 😀👍🏽👩‍👩‍👧🇫🇷 and e\u0301 combining a\u0300\u030A") } },
        { { LineFragment::text_fragment(long_word) } },
        { { LineFragment::text_fragment("see "), LineFragment::element(px(40), 7),
            LineFragment::text_fragment(" and "), LineFragment::element(px(200), 12),
            LineFragment::element(px(3), 5), LineFragment::text_fragment("tail words here") } },
        { { LineFragment::text_fragment("ends with spaces      ") } },
    };
    for (const auto& line : lines) {
        std::string joined;
        std::vector<std::pair<size_t, size_t>> elements;
        for (const auto& fragment : line.fragments) {
            if (fragment.kind == LineFragment::Kind::Element) {
                elements.emplace_back(joined.size(), joined.size() + fragment.len);
                joined += std::string(fragment.len, '#');
            } else {
                joined += fragment.text;
            }
        }
        for (float width : { 0.5f, 1.0f, 2.0f, 3.0f, 5.0f, 8.0f, 13.0f, 21.0f, 34.0f, 80.0f }) {
            auto boundaries = wrapper.wrap_line(line.fragments, columns(width));
            size_t previous = 0;
            for (const auto& boundary : boundaries) {
                SCOPED_TRACE(joined + " at width " + std::to_string(width));
                EXPECT_GT(boundary.ix, previous);
                EXPECT_LT(boundary.ix, joined.size());
                previous = boundary.ix;
                for (auto [start, end] : elements) {
                    EXPECT_FALSE(boundary.ix > start && boundary.ix < end)
                        << "inside an element at " << boundary.ix;
                }
                bool inside_element = false;
                for (auto [start, end] : elements) {
                    inside_element = inside_element || (boundary.ix >= start && boundary.ix < end);
                }
                if (!inside_element) {
                    // On a grapheme boundary of the text stretch holding it.
                    size_t stretch_start = 0;
                    size_t stretch_end = joined.size();
                    for (auto [start, end] : elements) {
                        if (end <= boundary.ix) {
                            stretch_start = std::max(stretch_start, end);
                        }
                        if (start > boundary.ix) {
                            stretch_end = std::min(stretch_end, start);
                        }
                    }
                    std::vector<size_t> graphemes;
                    segmenter.grapheme_starts(
                        std::string_view(joined).substr(stretch_start, stretch_end - stretch_start),
                        graphemes);
                    EXPECT_TRUE(std::find(graphemes.begin(), graphemes.end(), boundary.ix - stretch_start) !=
                                graphemes.end())
                        << "not a grapheme boundary: " << boundary.ix;
                }
            }
            // Every row but an overflowing single unit fits the width.
            if (width >= 80) {
                EXPECT_TRUE(boundaries.empty() || joined.size() > 80);
            }
        }
    }
}

TEST_F(LineWrapperTest, RowsFitTheWidthWhenShaped) {
    std::string text = "Shaping and wrapping agree on where the rows end, so no row overflows its width.";
    for (float width : { 12.0f, 20.0f, 33.0f }) {
        auto boundaries = wrap(text, width);
        ASSERT_FALSE(boundaries.empty());
        size_t start = 0;
        boundaries.push_back({ text.size(), 0 });
        for (const auto& boundary : boundaries) {
            std::string row = text.substr(start, boundary.ix - start);
            while (!row.empty() && row.back() == ' ') {
                row.pop_back();
            }
            TextRun run { .len = row.size(), .font = font("Menlo"), .color = black() };
            ShapedLine shaped = text_system.shape_line(row, px(10), std::span(&run, 1));
            EXPECT_LE(shaped.width().value, columns(width).value) << row;
            start = boundary.ix;
        }
    }
}

} // namespace
} // namespace ui
