/*
 * Checks the geometry of shaped lines: the mapping between byte indexes and x positions, in both
 * directions, and how shaping copes with mixed scripts, fonts and bad input. Indexes are byte
 * offsets into UTF-8 text, while x runs from the left edge of the line. The helpers at the top
 * build runs and sample lines, and several tests loop over the same samples. Some tests also read
 * the shaped data directly to see glyphs and faces.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ui/text/shaped_line_data.h"
#include "ui/text/text_system.h"

namespace ui {
namespace {

TextRun run_of(size_t len, Font f = font(".SystemUIFont")) {
    return TextRun { .len = len, .font = std::move(f), .color = black() };
}

Font weighted(const char* family, float weight, FontStyle style = FontStyle::Normal) {
    Font f = font(family);
    f.weight = weight;
    f.style = style;
    return f;
}

std::vector<TextRun> runs_of_size(size_t len) {
    return { run_of(len) };
}

std::vector<size_t> char_boundaries(std::string_view text) {
    std::vector<size_t> boundaries;
    for (size_t i = 0; i <= text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character, so they are skipped. The end counts as
        // a boundary and is tested first, before text[i] is read. "añb" gives 0, 1, 3 and 4, as ñ
        // takes two bytes.
        if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            boundaries.push_back(i);
        }
    }
    return boundaries;
}

struct RoundTripCase {
    const char* name;
    std::string text;
    std::vector<TextRun> runs;
};

std::vector<RoundTripCase> round_trip_cases() {
    // The runs below cut this by bytes: "Bold," is 0 to 5, " mono " is 5 to 11, the two three-byte
    // CJK characters and a space are 11 to 18, and the last run takes the rest.
    std::string mixed = "Bold, mono 漢字 and 😀 é";
    std::vector<RoundTripCase> cases {
        { "latin", "Hello, world! Offline tasks", {} },
        // e + combining acute, a + combining grave and ring, n + combining tilde.
        { "combining", "e\u0301le\u0300a\u0300\u030An\u0303", {} },
        { "cjk", "漢字とかなカナ한글", {} },
        // A plain emoji, one with a skin tone, a ZWJ family sequence and a flag.
        { "emoji", "😀 👍🏽 👩‍👩‍👧 🇫🇷!", {} },
        { "mixed runs",
          mixed,
          { run_of(5, weighted(".SystemUIFont", font_weight::bold)), run_of(6, font("Menlo")),
            run_of(7, weighted(".SystemUIFont", font_weight::normal, FontStyle::Italic)),
            run_of(mixed.size() - 18, weighted(".SystemUIFont", font_weight::semibold)) } },
    };
    for (auto& c : cases) {
        // No runs listed means one default run over the whole text.
        if (c.runs.empty()) {
            c.runs.push_back(run_of(c.text.size()));
        }
    }
    return cases;
}

TEST(ShapedLineTest, IndexAndXRoundTripOnEveryCharacterBoundary) {
    TextSystem text_system;
    for (const auto& c : round_trip_cases()) {
        size_t total = 0;
        for (const auto& run : c.runs) {
            total += run.len;
        }
        ASSERT_EQ(total, c.text.size()) << c.name;
        ShapedLine line = text_system.shape_line(c.text, px(16), c.runs);
        ASSERT_EQ(line.len(), c.text.size()) << c.name;
        ASSERT_GT(line.width().value, 0) << c.name;
        // Below zero, so that the first boundary, at x 0, passes the strict comparison. Strict
        // growth holds because every sample reads left to right; it also means that no two
        // boundaries share an x, even inside a grapheme.
        float previous_x = -1;
        for (size_t i : char_boundaries(c.text)) {
            Pixels x = line.x_for_index(i);
            EXPECT_GT(x.value, previous_x) << c.name << " at " << i;
            previous_x = x.value;
            EXPECT_EQ(line.closest_index_for_x(x), i) << c.name << " at " << i;
            // The end is left out, since index_for_x finds no character there.
            if (i < c.text.size()) {
                EXPECT_EQ(line.index_for_x(x), std::optional<size_t>(i)) << c.name << " at " << i;
            }
        }
        EXPECT_EQ(line.x_for_index(c.text.size()), line.width()) << c.name;
    }
}

TEST(ShapedLineTest, IndexForXIsNoneAtOrPastTheEnd) {
    TextSystem text_system;
    for (const auto& c : round_trip_cases()) {
        ShapedLine line = text_system.shape_line(c.text, px(16), c.runs);
        EXPECT_EQ(line.index_for_x(line.width()), std::nullopt) << c.name;
        EXPECT_EQ(line.index_for_x(line.width() + px(30)), std::nullopt) << c.name;
        EXPECT_EQ(line.closest_index_for_x(line.width() + px(30)), c.text.size()) << c.name;
        EXPECT_EQ(line.index_for_x(px(-4)), std::optional<size_t>(0)) << c.name;
        EXPECT_EQ(line.closest_index_for_x(px(-4)), 0u) << c.name;
    }
    ShapedLine empty = text_system.shape_line("", px(16), {});
    EXPECT_EQ(empty.index_for_x(px(0)), std::nullopt);
    EXPECT_EQ(empty.closest_index_for_x(px(10)), 0u);
    // An index past the end of an empty line still maps to its start.
    EXPECT_EQ(empty.x_for_index(3), px(0));
}

TEST(ShapedLineTest, RightToLeftRunsAreMeasuredFromTheirRightEdge) {
    TextSystem text_system;
    std::string text = "שלום"; // four Hebrew letters, two bytes each
    auto runs = runs_of_size(text.size());
    ShapedLine line = text_system.shape_line(text, px(16), runs);
    float width = line.width().value;
    ASSERT_GT(width, 0);
    // The first letter is the rightmost, so index 0 sits at the full width and x falls as the
    // index grows.
    EXPECT_FLOAT_EQ(line.x_for_index(0).value, width);
    EXPECT_LT(line.x_for_index(2), line.x_for_index(0));
    EXPECT_LT(line.x_for_index(6), line.x_for_index(4));
    EXPECT_EQ(line.index_for_x(px(width - 0.5f)), std::optional<size_t>(0));
    // Half a pixel from the left lies in the last letter, which starts at byte 6. The closest
    // boundary there is that letter's left edge, which is the end of the text, byte 8.
    EXPECT_EQ(line.index_for_x(px(0.5f)), std::optional<size_t>(6));
    EXPECT_EQ(line.closest_index_for_x(px(width - 0.1f)), 0u);
    EXPECT_EQ(line.closest_index_for_x(px(0.1f)), 8u);
    for (size_t i : { 2u, 4u, 6u }) {
        EXPECT_EQ(line.closest_index_for_x(line.x_for_index(i)), i);
    }
}

TEST(ShapedLineTest, ClosestIndexPicksTheNearerEdge) {
    TextSystem text_system;
    std::string text = "MW";
    auto runs = std::vector { run_of(2) };
    ShapedLine line = text_system.shape_line(text, px(20), runs);
    float m_right = line.x_for_index(1).value;
    EXPECT_EQ(line.closest_index_for_x(px(m_right * 0.4f)), 0u);
    // At 0.6 of the M its right edge is nearer, so the closest index is 1, while index_for_x still
    // names the M that contains the point.
    EXPECT_EQ(line.closest_index_for_x(px(m_right * 0.6f)), 1u);
    EXPECT_EQ(line.index_for_x(px(m_right * 0.6f)), std::optional<size_t>(0));
}

TEST(ShapedLineTest, CarriageReturnsAndTabsStayInTheLine) {
    TextSystem text_system;
    std::string text = "a\tb\r";
    auto runs = std::vector { run_of(text.size(), font("Menlo")) };
    ShapedLine line = text_system.shape_line(text, px(10), runs);
    EXPECT_EQ(line.len(), 4u);
    float space = text_system.metrics(text_system.resolve_font(font("Menlo")), px(10)).space_advance.value;
    // The tab reaches the next stop, eight spaces in.
    EXPECT_NEAR(line.x_for_index(2).value, space * 8, 0.01);
    // The carriage return takes no room and draws nothing.
    EXPECT_EQ(line.x_for_index(3), line.x_for_index(4));
    // The "b" after the tab fills the ninth column, and nothing is added for the carriage return.
    EXPECT_NEAR(line.width().value, space * 9, 0.01);

    std::string middle = "ab\rcd";
    auto middle_runs = std::vector { run_of(middle.size(), font("Menlo")) };
    ShapedLine with_cr = text_system.shape_line(middle, px(10), middle_runs);
    EXPECT_EQ(with_cr.len(), 5u);
    // Four letters have width; the carriage return between them counts in len() alone.
    EXPECT_NEAR(with_cr.width().value, space * 4, 0.01);
    EXPECT_EQ(with_cr.closest_index_for_x(with_cr.width()), 5u);
}

TEST(ShapedLineTest, EmojiAndCjkUseFallbackFaces) {
    TextSystem text_system;
    for (std::string text : { "漢字とかな", "😀👍" }) {
        auto runs = std::vector { run_of(text.size()) };
        ShapedLine line = text_system.shape_line(text, px(16), runs);
        const auto& data = line.data();
        for (const auto& glyph : data.glyphs) {
            EXPECT_NE(glyph.id, 0u) << text << ": a glyph is missing";
        }
        ASSERT_FALSE(data.segments.empty());
        EXPECT_NE(data.segments.front().face->family, "Inter") << text;
    }
}

TEST(ShapedLineTest, RunsChangeTheShapeWhereTheirFontsDiffer) {
    TextSystem text_system;
    std::string text = "HelloHello";
    auto plain = std::vector { run_of(10) };
    auto half_bold = std::vector { run_of(5), run_of(5, weighted(".SystemUIFont", font_weight::bold)) };
    ShapedLine regular = text_system.shape_line(text, px(16), plain);
    ShapedLine mixed = text_system.shape_line(text, px(16), half_bold);
    // The first five letters have the same font in both lines, so the boundary at 5 must not move;
    // the extra width comes from the bold half.
    EXPECT_NEAR(mixed.x_for_index(5).value, regular.x_for_index(5).value, 0.01);
    EXPECT_GT(mixed.width(), regular.width());
    // Colour alone changes no geometry.
    auto colored = plain;
    colored[0].color = rgb(0xff0000);
    EXPECT_EQ(text_system.shape_line(text, px(16), colored).width(), regular.width());
}

TEST(ShapedLineTest, BadInputIsRepairedNotFatal) {
    TextSystem text_system;
    // Two literals, because a hex escape takes every hex digit that follows: "\xfecd" would be
    // read as one escape. 0xff and 0xfe never occur in valid UTF-8.
    std::string invalid = "ab\xff\xfe"
                          "cd";
    // Appended by hand, as building the string from a literal would stop at the zero byte.
    invalid.push_back('\0');
    invalid += "e";
    auto runs = std::vector { run_of(invalid.size()) };
    ShapedLine line = text_system.shape_line(invalid, px(14), runs);
    // Repair keeps the byte count, here 8, so offsets into the caller's string still fit the line.
    EXPECT_EQ(line.len(), invalid.size());
    EXPECT_EQ(line.closest_index_for_x(line.width()), invalid.size());

    // Sizes Pango cannot use.
    for (float size : { 0.0f, -5.0f, NAN, 1e9f }) {
        ShapedLine odd = text_system.shape_line("abc", px(size), runs_of_size(3));
        EXPECT_EQ(odd.len(), 3u);
        // Allows 4096 px for each of the three letters, which 1e9 would far exceed unless limited.
        // A NaN width fails too, as it compares false.
        EXPECT_LE(odd.width().value, 4096 * 3);
    }

    // Runs too short, too long, inside a character, or missing.
    std::string text = "añb";
    // The text is four bytes long, with ñ at bytes 1 and 2. So {1} stops short, {2, 9} overruns,
    // and {2, 2} has the right total but cuts ñ in half.
    for (auto bad : { std::vector<TextRun> {}, std::vector { run_of(1) },
                      std::vector { run_of(2), run_of(9) }, std::vector { run_of(2), run_of(2) } }) {
        ShapedLine repaired = text_system.shape_line(text, px(14), bad);
        ASSERT_EQ(repaired.len(), text.size());
        // Counted from the line's own runs, which must cover the text exactly whatever was passed
        // in.
        size_t total = 0;
        for (const auto& run : repaired.runs()) {
            total += run.len;
        }
        EXPECT_EQ(total, text.size());
        EXPECT_GT(repaired.width().value, 0);
    }
}

} // namespace
} // namespace ui
