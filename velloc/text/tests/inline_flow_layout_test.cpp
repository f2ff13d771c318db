// The inline flow's image sizes, where its images stand in a line, and the layouts a flow keeps
// per width.

#include <gtest/gtest.h>

#include "ui/tests/test_app.h"
#include "ui/text/text_system.h"
#include "velloc/text/inline_flow_element.h"

namespace velloc {
namespace {

// Calls the size rule directly, with no text or layout, so each row is one combination of given
// width, given height and natural size.
TEST(InlineFlowImages, SizedFromExplicitSizesTheNaturalShapeAndTheLineHeight) {
    struct Case {
        const char* name;
        std::optional<Length> width;
        std::optional<Length> height;
        std::optional<ui::Size<ui::Pixels>> natural;
        float expected_width;
        float expected_height;
    };
    const ui::Size<ui::Pixels> wide { ui::px(40), ui::px(20) };
    // With a line height of 20 and the 40 by 20 shape, no size gives 0.75 * 20 = 15 high and 15 *
    // 40 / 20 = 30 wide. A width of 80 gives 80 * 20 / 40 = 40 high, and a fraction of 0.5 gives
    // 10 wide and 5 high. A natural width of 0 has no usable shape, so it falls back to one line
    // high.
    const Case cases[] = {
        { "no size: three quarters of the line", std::nullopt, std::nullopt, wide, 30, 15 },
        { "no size, no natural size: a square", std::nullopt, std::nullopt, std::nullopt, 15, 15 },
        { "width: height from the shape", Length::pixels(80), std::nullopt, wide, 80, 40 },
        { "width, no natural size: one line high", Length::pixels(100), std::nullopt, std::nullopt, 100, 20 },
        { "height: width from the shape", std::nullopt, Length::pixels(10), wide, 20, 10 },
        { "height, no natural size: a square", std::nullopt, Length::pixels(50), std::nullopt, 50, 50 },
        { "both: as given", Length::pixels(10), Length::pixels(30), wide, 10, 30 },
        { "fractions of the line height", Length::fraction(0.5f), std::nullopt, wide, 10, 5 },
        { "a zero natural size counts as none", Length::pixels(100), std::nullopt,
          ui::Size<ui::Pixels> { ui::px(0), ui::px(20) }, 100, 20 },
        { "tiny line: at least one pixel", std::nullopt, std::nullopt, std::nullopt, 1, 1 },
    };
    for (const Case& c : cases) {
        // The line height hangs on the case's name: one that starts with "tiny" gets 1 px, where
        // three quarters of the line would be less than a pixel.
        ui::Pixels reference = std::string_view(c.name).starts_with("tiny") ? ui::px(1) : ui::px(20);
        ui::Size<ui::Pixels> size = inline_flow::measure_image_size(c.width, c.height, c.natural, reference);
        EXPECT_FLOAT_EQ(size.width.value, c.expected_width) << c.name;
        EXPECT_FLOAT_EQ(size.height.value, c.expected_height) << c.name;
    }
}

TEST(InlineFlowImages, ImagesAreNeverWiderThanTheRowAndStayOnTheLineMiddle) {
    ui::test::TestApp t;
    ui::TextSystem& ts = ui::text_system(t.app);
    ui::TextStyle style;
    style.font_size = ui::px(14);
    style.line_height = ui::TextLength { false, 20 };
    auto image = std::make_shared<ui::ImageData>();
    image->width = 400;
    image->height = 100;
    std::vector<InlineBox> boxes { { 1, image, Length::pixels(400), std::nullopt, std::nullopt } };
    auto narrow = inline_flow::layout_measured_flow(ts, "ab", {}, boxes, style, ui::px(200));
    ASSERT_FALSE(narrow.rows.empty());
    const InlineFlowLayout::Piece* box = nullptr;
    for (const auto& row : narrow.rows) {
        for (const auto& piece : row.pieces) {
            // A piece without a line of text is an image box. There is only one box, so the loop
            // can simply keep the last it finds.
            if (!piece.line) {
                box = &piece;
            }
        }
    }
    ASSERT_NE(box, nullptr);
    // The width of 400 is cut to the row's 200, and the height follows the shape: 200 * 100 / 400
    // = 50.
    EXPECT_FLOAT_EQ(box->box_size.width.value, 200);
    EXPECT_FLOAT_EQ(box->box_size.height.value, 50);

    // A small image in a line of text does not make the line taller.
    boxes = { { 1, image, std::nullopt, std::nullopt, std::nullopt } };
    auto inline_image = inline_flow::layout_measured_flow(ts, "ab", {}, boxes, style, ui::px(200));
    // Without a given size the image is 15 high and 60 wide, so it fits beside the letters in one
    // row, which keeps the text's height of 20.
    ASSERT_EQ(inline_image.rows.size(), 1u);
    EXPECT_FLOAT_EQ(inline_image.rows[0].height.value, 20);
}

TEST(InlineFlowLayouts, KeepsTheLastThreeWidthsAndFindingOneMakesItTheNewest) {
    // A layout without a width is the unwrapped one and has a place of its own among those kept.
    auto laid_out_at = [](std::optional<float> width) {
        InlineFlowLayout layout;
        if (width) {
            layout.width = ui::px(*width);
        }
        return layout;
    };
    InlineFlowLayouts layouts;
    // Four layouts for three places: the one at 100 came first and is pushed out.
    for (std::optional<float> width : { std::optional<float>(100), std::optional<float>(),
                                        std::optional<float>(300), std::optional<float>(400) }) {
        layouts.push_layout(laid_out_at(width));
    }
    ASSERT_EQ(layouts.layouts().size(), 3u);
    EXPECT_EQ(layouts.find(ui::px(100)), nullptr);
    // This lookup is also a step of the test: it moves the unwrapped layout from oldest to newest,
    // leaving 300 as the oldest. Without it the next push would drop the unwrapped layout instead.
    ASSERT_NE(layouts.find(std::nullopt), nullptr);
    EXPECT_FALSE(layouts.find(std::nullopt)->width);
    // The unwrapped layout was found last: the next one pushes out the layout at 300.
    layouts.push_layout(laid_out_at(500));
    EXPECT_EQ(layouts.find(ui::px(300)), nullptr);
    // Checks the width of what was found as well, so a lookup that returned a neighbour would
    // fail.
    for (float width : { 400.0f, 500.0f }) {
        ASSERT_NE(layouts.find(ui::px(width)), nullptr) << width;
        EXPECT_EQ(layouts.find(ui::px(width))->width, ui::px(width));
    }
    // Oldest of the three by time of pushing, it is still here only because of the lookups above.
    EXPECT_NE(layouts.find(std::nullopt), nullptr);
}

} // namespace
} // namespace velloc
