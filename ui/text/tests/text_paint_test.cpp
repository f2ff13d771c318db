/*
 * Shapes short lines with a real TextSystem, paints them through a Scene and the CairoRenderer
 * into a pixel buffer, and checks colours and ink positions. Each test builds runs, shapes them,
 * paints the result on a Canvas and samples pixels. No font file is fixed, so expected positions
 * are worked out from the shaped line's own width, ascent, descent and character positions, or
 * from the font's metrics, with a pixel or so of slack for antialiasing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ui/render/cairo_renderer.h"
#include "ui/scene/scene.h"
#include "ui/text/text_system.h"

namespace ui {
namespace {

// A transparent ARGB canvas in device pixels that lines are painted on through a scene and
// the Cairo renderer.
class Canvas {
public:
    Canvas(int width, int height) : m_buffer(width, height) {}

    void paint(const ShapedLine& line, Point<Pixels> origin, const LinePaintOptions& options,
               float scale = 1) {
        // The origin stays in logical pixels here; the scale is applied only when the scene is
        // rendered, so at scale 2 an origin of 10 lands on device column 20.
        Scene scene;
        line.paint(scene, origin, options);
        render(scene, scale);
    }
    void paint_background(const ShapedLine& line, Point<Pixels> origin, const LinePaintOptions& options) {
        Scene scene;
        line.paint_background(scene, origin, options);
        render(scene, 1);
    }

    // Premultiplied (a, r, g, b) of one pixel.
    std::array<int, 4> pixel(int x, int y) const {
        uint32_t value = m_buffer.pixel(x, y);
        return { int(value >> 24), int((value >> 16) & 0xff), int((value >> 8) & 0xff), int(value & 0xff) };
    }

    // The leftmost and rightmost columns with any ink, or -1.
    std::pair<int, int> ink_columns() const {
        int left = -1;
        int right = -1;
        for (int x = 0; x < m_buffer.width(); ++x) {
            for (int y = 0; y < m_buffer.height(); ++y) {
                if (pixel(x, y)[0] > 0) {
                    // Columns are visited in ascending order, so the first inked one fixes `left`
                    // and each later one overwrites `right`. One inked pixel settles a column,
                    // hence the break.
                    left = left < 0 ? x : left;
                    right = x;
                    break;
                }
            }
        }
        return { left, right };
    }

private:
    void render(const Scene& scene, float scale) { m_renderer.render(scene, m_buffer.view(), scale); }

    PixelBuffer m_buffer;
    CairoRenderer m_renderer;
};

TEST(TextPaintTest, GlyphsArePaintedInTheRunColourAtTheOriginAndScale) {
    TextSystem text_system;
    std::string text = "HH";
    std::vector runs { TextRun { .len = 2, .font = font(".SystemUIFont"), .color = rgb(0xff0000) } };
    ShapedLine line = text_system.shape_line(text, px(16), runs);
    Canvas canvas(120, 80);
    canvas.paint(line, { px(10), px(5) }, { .line_height = px(24) }, 2);
    auto [left, right] = canvas.ink_columns();
    // 10 logical pixels at scale 2 is column 20; the four columns above it leave room for the side
    // bearing of the H.
    EXPECT_GE(left, 20);
    EXPECT_LE(left, 24);
    EXPECT_LE(right, 20 + int(line.width().value * 2) + 1);
    // The middle of the first H's left stem, half-way between baseline and cap height.
    float baseline = 5 + (24 - (line.ascent() + line.descent()).value) / 2 + line.ascent().value;
    // The text box is centred in the line height. With ascent 15 and descent 4 the baseline is 5 +
    // (24 - 19) / 2 + 15 = 22.5; a cap height of 11 then puts the sample at row (22.5 - 5.5) * 2 =
    // 34.
    float cap = text_system.metrics(text_system.resolve_font(font(".SystemUIFont")), px(16)).cap_height.value;
    // One column in from the edge, because the first inked column may be only partly covered and
    // so not fully opaque.
    auto stem = canvas.pixel(left + 1, int((baseline - cap / 2) * 2));
    EXPECT_EQ(stem[0], 255);
    EXPECT_EQ(stem[1], 255);
    EXPECT_EQ(stem[2], 0);
}

TEST(TextPaintTest, BackgroundsFillTheLineHeightOfTheirRunOnly) {
    TextSystem text_system;
    std::string text = "abcd";
    std::vector runs {
        TextRun { .len = 2, .font = font(".SystemUIFont"), .color = black(), .background = rgb(0x0000ff) },
        TextRun { .len = 2, .font = font(".SystemUIFont"), .color = black() }
    };
    ShapedLine line = text_system.shape_line(text, px(16), runs);
    Canvas canvas(100, 40);
    canvas.paint_background(line, { px(0), px(0) }, { .line_height = px(30) });
    // Index 1 is the boundary between 'a' and 'b', well inside the first run; index 3 below is
    // likewise inside the second run, which has no background.
    int inside = int(line.x_for_index(1).value);
    EXPECT_EQ(canvas.pixel(inside, 0), (std::array { 255, 0, 0, 255 }));
    // A line height of 30 from y = 0 fills rows 0 to 29, so row 29 is the last blue one.
    EXPECT_EQ(canvas.pixel(inside, 29), (std::array { 255, 0, 0, 255 }));
    EXPECT_EQ(canvas.pixel(inside, 31)[0], 0);
    EXPECT_EQ(canvas.pixel(int(line.x_for_index(3).value), 10)[0], 0);
}

TEST(TextPaintTest, UnderlineAndStrikethroughSpanTheirRun) {
    TextSystem text_system;
    // Spaces have no ink, so every painted pixel is a decoration.
    std::string text = "        ";
    TextRun underlined { .len = 4,
                         .font = font(".SystemUIFont"),
                         .color = rgb(0x00ff00),
                         .underline = UnderlineStyle { .thickness = px(2) } };
    TextRun struck { .len = 4,
                     .font = font(".SystemUIFont"),
                     .color = black(),
                     .strikethrough = StrikethroughStyle { .color = rgb(0xff0000), .thickness = px(2) } };
    std::vector runs { underlined, struck };
    ShapedLine line = text_system.shape_line(text, px(20), runs);
    Canvas canvas(200, 40);
    canvas.paint(line, { px(0), px(0) }, { .line_height = px(40) });
    FontMetrics metrics = text_system.metrics(text_system.resolve_font(font(".SystemUIFont")), px(20));
    float baseline = (40 - (line.ascent() + line.descent()).value) / 2 + line.ascent().value;
    // The position is negative below the baseline, so subtracting it moves down. The extra 1
    // reaches the middle of the 2 px line: baseline 25 and position -2 give row 28, inside 27 to
    // 29.
    int underline_y = int(baseline - metrics.underline_position.value + 1);
    int strike_y =
        int(baseline - metrics.strikethrough_position.value + metrics.strikethrough_thickness.value / 2);
    // Indices 2 and 6 are the midpoints of the two four-space runs, away from the border between
    // them at index 4.
    int first_half = int(line.x_for_index(2).value);
    int second_half = int(line.x_for_index(6).value);
    // The underline sets no colour of its own, so the green of the run is expected.
    EXPECT_EQ(canvas.pixel(first_half, underline_y), (std::array { 255, 0, 255, 0 }));
    EXPECT_EQ(canvas.pixel(second_half, underline_y)[0], 0);
    EXPECT_EQ(canvas.pixel(second_half, strike_y)[1], 255);
    EXPECT_EQ(canvas.pixel(first_half, strike_y)[0], 0);
    EXPECT_EQ(canvas.pixel(int(line.width().value) + 3, underline_y)[0], 0);
}

TEST(TextPaintTest, WavyUnderlineStaysUnderItsRun) {
    TextSystem text_system;
    std::string text = "      ";
    TextRun wavy { .len = 6,
                   .font = font(".SystemUIFont"),
                   .color = rgb(0x0000ff),
                   .underline = UnderlineStyle { .thickness = px(1), .wavy = true } };
    ShapedLine line = text_system.shape_line(text, px(20), std::span(&wavy, 1));
    Canvas canvas(100, 40);
    canvas.paint(line, { px(10), px(0) }, { .line_height = px(40) });
    auto [left, right] = canvas.ink_columns();
    // One column left of the origin at 10 is allowed for antialiasing at the start of the wave.
    EXPECT_GE(left, 9);
    EXPECT_LE(right, 10 + int(std::ceil(line.width().value)) + 1);
    // Guards against a wave that stops early: the ink has to reach across nearly the whole width
    // of the spaces.
    EXPECT_GT(right - left, int(line.width().value) - 3);
    // All ink lies below the baseline.
    float baseline = (40 - (line.ascent() + line.descent()).value) / 2 + line.ascent().value;
    for (int x = 0; x < 100; ++x) {
        for (int y = 0; y < int(baseline); ++y) {
            ASSERT_EQ(canvas.pixel(x, y)[0], 0) << x << "," << y;
        }
    }
}

TEST(TextPaintTest, AlignmentShiftsTheLineInsideTheAlignWidth) {
    TextSystem text_system;
    std::string text = "I";
    std::vector runs { TextRun { .len = 1, .font = font(".SystemUIFont"), .color = black() } };
    ShapedLine line = text_system.shape_line(text, px(20), runs);
    struct Case {
        TextAlign align;
        float expected_left;
    };
    // With a width of 6 and an align width of 100, the expected left edges are 0 for Left, 47 for
    // Center and 94 for Right.
    float width = line.width().value;
    for (auto c : { Case { TextAlign::Left, 0 }, Case { TextAlign::Center, (100 - width) / 2 },
                    Case { TextAlign::Right, 100 - width } }) {
        // A new canvas per case keeps ink from the previous alignment out of the column scan. It
        // is 20 px wider than the align width, so ink that overshoots still shows up.
        Canvas canvas(120, 30);
        canvas.paint(line, { px(0), px(0) },
                     { .line_height = px(30), .align = c.align, .align_width = px(100) });
        auto [left, right] = canvas.ink_columns();
        EXPECT_GE(left, int(c.expected_left));
        EXPECT_LE(right, int(c.expected_left + width) + 1);
    }
}

} // namespace
} // namespace ui
