// Cursor moves and mouse selection through the field's own layout: a text area laid out by its
// text element (soft wrap at a narrow width), moved by the keyboard and the pointer, checked
// against the caret positions of the painted frame.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include "velloc/input/tests/field_fixture.h"

namespace velloc::test {
namespace {

using Cx = InputBaseState::Cx;

const std::string paragraph = "the quick brown fox jumps over the lazy dog and keeps on running past the "
                              "barn, the pond and the old mill until the sun goes down";
const std::string text = paragraph + "\nshort\n" + paragraph;

struct WrappedArea {
    FieldFixture f { TextareaMode {} };

    explicit WrappedArea(float scale = 1) {
        f.platform_window().simulate_resize({ ui::px(220), ui::px(400) }, scale);
        f.t.platform.run_until_parked();
        f.set(text, { { 0, 0 } });
    }
    const InputBaseState& s() { return f.state(); }

    size_t row_of(size_t offset, bool affinity) {
        return s().display_map.wrapper().offset_to_display_point_with_affinity(offset, affinity).row;
    }
    // The caret x of the frame (field coordinates, gutter included).
    float x_of(size_t offset, bool affinity) {
        auto at = velloc::line_and_position_for_offset(*s().last_layout, offset, affinity);
        EXPECT_TRUE(at.has_value()) << offset;
        return at ? at->point.x.value : std::numeric_limits<float>::quiet_NaN();
    }
    // The offsets a caret can take on a wrap row, with their affinity.
    std::vector<std::pair<size_t, bool>> row_offsets(size_t row) {
        const TextWrapper& wrapper = s().display_map.wrapper();
        size_t start = wrapper.display_point_to_offset({ row, 0, 0 });
        size_t end = wrapper.display_point_to_offset({ row, 0, std::numeric_limits<size_t>::max() / 2 });
        size_t line = s().text().offset_to_point(start).row;
        size_t line_end = RopeExt::line_end_offset(s().text(), line);
        std::vector<std::pair<size_t, bool>> out;
        for (size_t o = start; o <= end; ++o) {
            out.push_back({ o, o == end && o != line_end });
        }
        return out;
    }
    // The smallest distance from `goal` of any caret on the row.
    float nearest_distance(size_t row, float goal) {
        float best = std::numeric_limits<float>::max();
        for (auto [o, affinity] : row_offsets(row)) {
            best = std::min(best, std::abs(x_of(o, affinity) - goal));
        }
        return best;
    }
    size_t head() { return s().selections.active().head(); }
    // A window point at field x on wrap row `row` (nothing folded, not scrolled).
    ui::Point<ui::Pixels> point_at(float x, size_t row) {
        ui::Bounds<ui::Pixels> bounds = *s().last_bounds;
        float lh = s().last_layout->line_height;
        return { ui::px(bounds.origin.x.value + x),
                 ui::px(bounds.origin.y.value + lh * (static_cast<float>(row) + 0.5F)) };
    }
    void press(ui::Point<ui::Pixels> at, int clicks) {
        f.platform_window().simulate_event(ui::MouseDownEvent { ui::MouseButton::Left, at, {}, clicks });
        f.t.platform.run_until_parked();
    }
    void drag(ui::Point<ui::Pixels> at) {
        f.platform_window().simulate_event(ui::MouseMoveEvent { at, ui::MouseButton::Left, {} });
        f.t.platform.run_until_parked();
    }
    void release(ui::Point<ui::Pixels> at) {
        f.platform_window().simulate_event(ui::MouseUpEvent { ui::MouseButton::Left, at, {}, 1 });
        f.t.platform.run_until_parked();
    }
};

TEST(LayoutCursor, DownAndUpThroughWrappedRowsKeepTheGoalX) {
    WrappedArea a;
    ASSERT_TRUE(a.s().last_layout);
    size_t first_rows = a.row_of(paragraph.size(), false) + 1;
    ASSERT_GE(first_rows, 3U) << "the paragraph wraps at this width";

    a.f.set(text, { { 13, 13 } }); // inside "brown"
    float goal = a.x_of(13, false);
    // Down through every row of the paragraph, onto "short" and into the next paragraph.
    for (size_t row = 1; row < first_rows + 3; ++row) {
        SCOPED_TRACE(row);
        a.f.update([](InputBaseState& s, ui::Window& w, Cx& cx) { s.down(w, cx); });
        ASSERT_EQ(a.row_of(a.head(), a.s().active_affinity), row);
        float x = a.x_of(a.head(), a.s().active_affinity);
        if (row == first_rows) {
            // "short" ends left of the goal: the caret stops at its end.
            EXPECT_EQ(a.head(), paragraph.size() + 6);
            continue;
        }
        EXPECT_LE(std::abs(x - goal), a.nearest_distance(row, goal) + 0.01F);
    }
    // Back up to the first row: the goal never moved, so the caret returns to where it began.
    for (size_t i = 0; i < first_rows + 2; ++i) {
        a.f.update([](InputBaseState& s, ui::Window& w, Cx& cx) { s.up(w, cx); });
    }
    EXPECT_EQ(a.head(), 13U);
}

TEST(LayoutCursor, AClickLandsOnTheOffsetWhoseCaretIsNearest) {
    WrappedArea a;
    ASSERT_TRUE(a.s().last_layout);
    float gutter = a.s().last_layout->gutter_width;
    for (size_t row : { 0U, 1U, 2U }) {
        for (float x : { 3.0F, 27.5F, 61.0F, 104.0F, 150.0F }) {
            SCOPED_TRACE(testing::Message() << "row " << row << " x " << x);
            a.press(a.point_at(gutter + x, row), 1);
            a.release(a.point_at(gutter + x, row));
            bool affinity = a.s().active_affinity;
            EXPECT_EQ(a.row_of(a.head(), affinity), row);
            EXPECT_LE(std::abs(a.x_of(a.head(), affinity) - (gutter + x)),
                      a.nearest_distance(row, gutter + x) + 0.01F);
            EXPECT_TRUE(a.s().selections.active().is_empty());
        }
    }
}

TEST(LayoutCursor, ADoubleClickDragKeepsTheWordAndExtendsAcrossRows) {
    WrappedArea a;
    ASSERT_TRUE(a.s().last_layout);
    float gutter = a.s().last_layout->gutter_width;
    size_t quick = paragraph.find("quick");
    float quick_x = a.x_of(quick + 2, false);
    a.press(a.point_at(quick_x, 0), 2);
    EXPECT_EQ(a.s().selections.active().range, (ByteRange { quick, quick + 5 }));

    // Drag into the middle of a word two rows further down, then release there.
    ui::Point<ui::Pixels> target = a.point_at(gutter + 60, 2);
    a.drag(target);
    a.release(target);
    ByteRange range = a.s().selections.active().range;
    EXPECT_EQ(range.start, quick);
    EXPECT_EQ(a.row_of(range.end, a.s().active_affinity), 2U);
    // The drag extends by character: the end is the caret nearest the pointer.
    EXPECT_LE(std::abs(a.x_of(range.end, a.s().active_affinity) - (gutter + 60)),
              a.nearest_distance(2, gutter + 60) + 0.01F);

    // Dragged back inside the word the word stays selected; dragged before it, the selection
    // runs from the pointer to the word's end.
    a.press(a.point_at(quick_x, 0), 2);
    a.drag(a.point_at(a.x_of(quick + 1, false), 0));
    EXPECT_EQ(a.s().selections.active().range, (ByteRange { quick, quick + 5 }));
    a.drag(a.point_at(gutter + 1, 0));
    EXPECT_EQ(a.s().selections.active().range, (ByteRange { 0, quick + 5 }));
    a.release(a.point_at(gutter + 1, 0));
}

// The selection made by the pointer, as painted: the picture is saved beside the test program.
TEST(LayoutCursor, APointerSelectionIsPaintedOverItsRowsAtBothScales) {
    for (float scale : { 1.0F, 2.0F }) {
        SCOPED_TRACE(scale);
        WrappedArea a(scale);
        // Without the application's theme the default selection colour is a faint grey.
        a.f.update([](InputBaseState& s, ui::Window&, Cx&) {
            s.text_layout.editor_style.selection = ui::hsla(0.6F, 0.9F, 0.6F, 0.35F);
        });
        ASSERT_TRUE(a.s().last_layout);
        float gutter = a.s().last_layout->gutter_width;
        size_t quick = paragraph.find("quick");
        a.press(a.point_at(a.x_of(quick + 2, false), 0), 2);
        a.drag(a.point_at(gutter + 60, 2));
        a.release(a.point_at(gutter + 60, 2));
        ByteRange range = a.s().selections.active().range;
        ASSERT_EQ(range.start, quick);

        // Inside the selection on the middle row the selection colour shows; below it, none.
        const ui::PixelBuffer& frame = a.f.platform_window().last_frame();
        auto at = [&](ui::Point<ui::Pixels> p) {
            return frame.color(static_cast<int>(p.x.value * scale), static_cast<int>(p.y.value * scale));
        };
        ui::Point<ui::Pixels> middle = a.point_at(gutter + 2, 1);
        middle.y -= ui::px(a.s().last_layout->line_height * 0.4F);
        ui::Rgba inside = at(middle);
        EXPECT_GT(inside.b, inside.r + 0.05F);
        ui::Rgba below = at(a.point_at(gutter + 150, 5));
        EXPECT_NEAR(below.b, below.r, 0.05F);

        std::error_code error;
        auto program = std::filesystem::read_symlink("/proc/self/exe", error);
        auto folder = error ? std::filesystem::temp_directory_path() : program.parent_path();
        std::string name = std::string("mouse_selection_x") + (scale == 1.0F ? "1" : "2") + ".png";
        ASSERT_TRUE(a.f.platform_window().save_png((folder / name).string()));
    }
}

} // namespace
} // namespace velloc::test
