/*
 * Checks which rows a virtual list builds and where it leaves its scroll offset. ListWindow puts a
 * list in a window, logs the range handed to the item builder on each call, and shares the scroll
 * handle with the test. A test sets an offset or asks for an item through the handle, redraws, and
 * then reads the settled offset and the last logged range. The redraw has to come between, since
 * clamping, item requests and keeping a row in place show up only after it.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "ui/elements/div.h"
#include "velloc/tests/window_fixture.h"
#include "velloc/virtual_list.h"

namespace {

using ui::px;

TEST(VirtualList, VisibleRangeBuildsOneItemPastTheEnd) {
    struct Case {
        std::vector<float> lengths;
        float start, end;
        size_t first, last;
    };
    // The second number is exclusive. For 20 to 30 over 10 px items, item 2 is in view, item 3
    // counts because it starts right at the end, and item 4 is the extra one, giving 2 to 5. The
    // count caps the extra item, as in 5 to 6, and an empty list gives 0 to 0.
    const std::vector<Case> cases {
        { { 20, 30, 20 }, 25, 45, 1, 3 },
        { { 20, 30, 20 }, 0, 10, 0, 2 },
        { { 10, 10, 10, 10, 10, 10 }, 20, 30, 2, 5 },
        { { 10, 10, 10, 10, 10, 10 }, 55, 70, 5, 6 },
        { {}, 0, 100, 0, 0 },
    };
    for (const Case& c : cases) {
        std::vector<float> origins;
        float sum = 0;
        for (float l : c.lengths) {
            origins.push_back(sum);
            sum += l;
        }
        auto range = velloc::visible_range(origins, c.lengths, c.start, c.end);
        EXPECT_EQ(range.first, c.first) << c.start;
        EXPECT_EQ(range.second, c.last) << c.start;
    }
}

// A 300 px tall window over a list of `sizes`; counts the items each frame renders.
struct ListWindow {
    velloc::VirtualListScrollHandle handle;
    std::shared_ptr<const std::vector<ui::Size<ui::Pixels>>> sizes;
    std::vector<std::pair<size_t, size_t>> rendered;
    float gap { 0 };
    // Has to stay the last member: its constructor runs the builder, which reads handle, sizes and
    // gap and writes rendered.
    velloc::test::WindowFixture f;

    explicit ListWindow(std::vector<float> heights, float g = 0)
        : sizes(make(heights)), gap(g),
          f([this](ui::Window&, ui::App&) { return build(); }, true, { px(200), px(300) }) {}

    static std::shared_ptr<const std::vector<ui::Size<ui::Pixels>>> make(const std::vector<float>& heights) {
        auto v = std::make_shared<std::vector<ui::Size<ui::Pixels>>>();
        for (float h : heights) {
            v->push_back({ px(200), px(h) });
        }
        return v;
    }
    ui::AnyElement build() {
        return ui::into_any_element(ui::div().size_full().flex().child(
            velloc::VirtualList("list", velloc::VirtualListAxis::Vertical, sizes,
                                [this](std::pair<size_t, size_t> range, ui::Window&, ui::App&) {
                                    rendered.push_back(range);
                                    std::vector<ui::AnyElement> items;
                                    for (size_t i = range.first; i < range.second; ++i) {
                                        items.push_back(ui::into_any_element(ui::div().size_full()));
                                    }
                                    return items;
                                })
                .gap(gap)
                .track_scroll(handle)));
    }
    float offset() const { return handle.offset().y.value; }
    void redraw() {
        // Drops the ranges of earlier frames, so that back() belongs to the redraw below.
        rendered.clear();
        f.redraw();
    }
};

TEST(VirtualList, BuildsOnlyTheRowsInView) {
    ListWindow w(std::vector<float>(100000, 20));
    w.redraw();
    ASSERT_FALSE(w.rendered.empty());
    // 15 rows fill 300 px; row 15, which starts right at 300, and the one extra row make 17.
    EXPECT_EQ(w.rendered.back(), (std::pair<size_t, size_t> { 0, 17 }));
    // Row 50000 starts at 1000000, so the view begins 10 px into it.
    w.handle.set_offset({ px(0), px(-1000010) });
    w.redraw();
    EXPECT_EQ(w.rendered.back(), (std::pair<size_t, size_t> { 50000, 50017 }));
    w.handle.set_offset({ px(0), px(-1e9f) });
    w.redraw();
    EXPECT_FLOAT_EQ(w.offset(), -(2000000 - 300)) << "clamped to the content";
}

TEST(VirtualList, GapsAddToEveryItemButTheLast) {
    ListWindow w({ 100, 100, 100, 100 }, 4);
    w.handle.set_offset({ px(0), px(-1e6f) });
    w.redraw();
    // Four rows make 400 px and three gaps of 4 make 12, so 412 - 300 = 112 px can be scrolled.
    EXPECT_FLOAT_EQ(w.offset(), -(400 + 12 - 300));
}

TEST(VirtualList, ScrollToItemNearestOrCentredAndPastTheEnd) {
    ListWindow w(std::vector<float>(1000, 20));
    w.handle.scroll_to_item(5, velloc::ScrollStrategy::Nearest);
    w.redraw();
    EXPECT_EQ(w.offset(), 0) << "an item in view does not move the list";
    w.handle.scroll_to_item(100, velloc::ScrollStrategy::Nearest);
    w.redraw();
    // Row 100 covers 2000 to 2020, below the view, so the list moves just far enough to show all
    // of it.
    EXPECT_EQ(w.offset(), -(2020 - 300)) << "its end aligns with the viewport's end";
    w.handle.scroll_to_item(10, velloc::ScrollStrategy::Nearest);
    w.redraw();
    EXPECT_EQ(w.offset(), -200) << "its start aligns with the viewport's start";
    w.handle.scroll_to_item(500, velloc::ScrollStrategy::Center);
    w.redraw();
    // Row 500 starts at 10000; its middle, 10010, goes to the middle of the view, 150 px down.
    EXPECT_EQ(w.offset(), -(10000 + 10 - 150));
    w.handle.scroll_to_item(5000, velloc::ScrollStrategy::Center);
    w.redraw();
    EXPECT_EQ(w.offset(), -(10000 + 10 - 150)) << "past the end changes nothing";
    // A request for a row that does not exist must still be used up, or it would stay pending for
    // later frames.
    EXPECT_FALSE(w.handle.state().deferred_scroll);
}

TEST(VirtualList, FirstVisibleRowKeepsItsPlaceWhenRowsAboveChange) {
    ListWindow w(std::vector<float>(1000, 20));
    w.handle.set_offset({ px(0), px(-1005) });
    w.redraw();
    std::vector<float> heights(1000, 20);
    for (int i = 0; i < 10; ++i) {
        heights[size_t(i)] = 40;
    }
    // The first ten rows grow by 20 px each, so row 50 moves from 1000 to 1200 and the offset must
    // follow by 200. Left at -1005, the view would begin in row 40. The shared sizes are const, so
    // a change comes in as a new vector.
    w.sizes = ListWindow::make(heights);
    w.redraw();
    EXPECT_FLOAT_EQ(w.offset(), -1205) << "row 50 stays 5 px above the top";
    EXPECT_EQ(w.rendered.back().first, 50u);
}

// In a popup that takes its content's size, the list is as wide as an item and as tall as all
// of them, so every item is built; given room, it fills the room.
TEST(VirtualList, TakesItsContentSizeInAContainerSizedByItsContent) {
    for (bool in_popup : { true, false }) {
        velloc::VirtualListScrollHandle handle;
        std::vector<std::pair<size_t, size_t>> rendered;
        auto sizes = ListWindow::make({ 20, 20, 20, 20, 20 });
        velloc::test::WindowFixture f(
            [&](ui::Window&, ui::App&) {
                auto list = velloc::VirtualList(
                                "list", velloc::VirtualListAxis::Vertical, sizes,
                                [&](std::pair<size_t, size_t> range, ui::Window&, ui::App&) {
                                    rendered.push_back(range);
                                    std::vector<ui::AnyElement> items;
                                    for (size_t i = range.first; i < range.second; ++i) {
                                        // Items are 150 px wide while sizes says 200, so the popup
                                        // width of 150 checked below comes from a built item.
                                        items.push_back(ui::into_any_element(ui::div().w(px(150)).h(px(20))));
                                    }
                                    return items;
                                })
                                .track_scroll(handle);
                if (in_popup) {
                    return ui::into_any_element(ui::div().size_full().relative().child(
                        ui::div().absolute().top(px(10)).left(px(10)).flex().flex_col().child(
                            std::move(list))));
                }
                return ui::into_any_element(ui::div().size_full().flex().flex_col().child(std::move(list)));
            },
            true, { px(400), px(300) });
        rendered.clear();
        f.redraw();
        ASSERT_FALSE(rendered.empty());
        EXPECT_EQ(rendered.back(), (std::pair<size_t, size_t> { 0, 5 })) << in_popup;
        ui::Bounds<ui::Pixels> bounds = handle.scroll_handle().state().bounds;
        EXPECT_FLOAT_EQ(bounds.size.width.value, in_popup ? 150 : 400) << in_popup;
        EXPECT_FLOAT_EQ(bounds.size.height.value, in_popup ? 100 : 300) << in_popup;
    }
}

TEST(VirtualList, EmptyListRendersNothing) {
    // With no rows the item builder is not called at all, not even with the range 0 to 0.
    ListWindow w({});
    w.redraw();
    EXPECT_TRUE(w.rendered.empty());
    EXPECT_EQ(w.offset(), 0);
}

} // namespace
