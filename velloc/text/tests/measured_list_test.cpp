// A long document shown through a measured list: only the blocks in view are built, yet the
// scroll range is that of the whole document laid out at once, at the top, the middle and the end.

#include <gtest/gtest.h>

#include <functional>

#include <fmt/format.h>

#include "velloc/tests/window_fixture.h"
#include "velloc/text/format/markdown.h"
#include "velloc/text/render/measured_list.h"
#include "velloc/text/render/paragraph_render.h"
#include "velloc/text/tests/screenshot.h"

namespace velloc {
namespace {

std::string long_document(size_t sections, std::string_view changed = {}) {
    std::string source;
    for (size_t i = 0; i < sections; ++i) {
        source += fmt::format("## Section {}\n\n", i);
        // Paragraphs of different lengths wrap onto different numbers of rows.
        std::string words;
        for (size_t w = 0; w < 4 + (i * 7) % 40; ++w) {
            words += fmt::format("word{} ", w);
        }
        source += (i == 5 && !changed.empty() ? std::string(changed) : words) + "\n\n";
        if (i % 3 == 0) {
            source += "- one\n- two\n  - nested\n\n";
        }
        if (i % 4 == 1) {
            source += "```\ncode line\nsecond line\n```\n\n";
        }
        if (i % 5 == 2) {
            source += "| a | b |\n|---|---|\n| 1 | 2 |\n\n";
        }
    }
    return source;
}

ParsedDocument parse(std::string_view source, NodeContext& context) {
    auto document = markdown::parse(source, context);
    EXPECT_TRUE(document.has_value());
    return document ? *document : ParsedDocument {};
}

ui::Div page() {
    return ui::div()
        .size_full()
        .bg(ui::white())
        .text_color(ui::black())
        .text_size(ui::px(14))
        .line_height(ui::px(20))
        .flex()
        .flex_col();
}

constexpr ui::Size<ui::Pixels> window_size { ui::px(420), ui::px(300) };

// The height of the document laid out whole, read from the scroll range of a container.
float whole_height(const ParsedDocument& document, const NodeContext& context) {
    ui::ScrollHandle handle;
    test::WindowFixture fixture(
        [&](ui::Window& window, ui::App& app) {
            return ui::into_any_element(
                page().child(ui::div()
                                 .id("whole")
                                 .size_full()
                                 .flex()
                                 .flex_col()
                                 .overflow_y_scroll()
                                 .track_scroll(handle)
                                 .child(ui::div().flex_shrink_0().flex().flex_col().child(
                                     document.render_root(context, window, app)))));
        },
        false, window_size);
    fixture.redraw();
    return handle.max_offset().height.value + window_size.height.value;
}

struct ListWindow {
    NodeContext context;
    ParsedDocument document;
    MeasuredListState state;
    test::WindowFixture fixture;

    explicit ListWindow(std::string_view source)
        : context(make_context()), document(parse(source, context)),
          fixture(
              [this](ui::Window& window, ui::App& app) {
                  return ui::into_any_element(
                      page().child(document.render_root(&state, context, window, app)));
              },
              false, window_size) {}

    static NodeContext make_context() {
        NodeContext context;
        context.style = std::make_shared<TextViewStyle>();
        return context;
    }
    // Draws frames until the list has measured every block, as it does a batch per frame.
    void settle() {
        fixture.redraw();
        for (int frame = 0; frame < 100 && !state.is_fully_measured(); ++frame) {
            fixture.redraw();
        }
    }
    size_t built() const { return state.built_range().second - state.built_range().first; }
    float origin_of(size_t index) const {
        float y = 0;
        for (size_t i = 0; i < index; ++i) {
            y += *state.height(i);
        }
        return y;
    }
};

TEST(MeasuredDocumentList, BuildsOnlyVisibleBlocksAndKeepsTheWholeScrollHeight) {
    ListWindow view(long_document(120));
    // The first frame builds what is in view and measures a batch; the scroll height is exact
    // once every block is measured.
    EXPECT_FALSE(view.state.is_fully_measured());
    view.settle();
    size_t count = view.document.blocks->size();
    ASSERT_GT(count, 300u);
    ASSERT_EQ(view.state.item_count(), count);
    ASSERT_TRUE(view.state.is_fully_measured());
    float whole = whole_height(view.document, view.context);
    EXPECT_NEAR(view.state.content_height(), whole, 1.0f);
    EXPECT_NEAR(view.state.scroll_handle().max_offset().height.value, whole - window_size.height.value, 1.0f);
    EXPECT_EQ(view.state.built_range().first, 0u);
    EXPECT_LT(view.built(), 30u);

    // The middle: the block at the top of the viewport is the one whose box holds that offset.
    float middle = whole / 2;
    view.state.set_scroll_offset(ui::px(-middle));
    view.settle();
    size_t first = view.state.built_range().first;
    EXPECT_LE(view.origin_of(first), middle);
    EXPECT_GT(view.origin_of(first + 1), middle);
    EXPECT_LT(view.built(), 30u);
    EXPECT_FLOAT_EQ(view.state.scroll_offset().value, -middle);

    // Past the end: clamped to the last screenful, which ends with the last block.
    view.state.set_scroll_offset(ui::px(-1e7f));
    view.fixture.redraw();
    EXPECT_NEAR(view.state.scroll_offset().value, -(whole - window_size.height.value), 1.0f);
    EXPECT_EQ(view.state.built_range().second, count);
    EXPECT_LT(view.built(), 30u);
    EXPECT_NEAR(view.origin_of(count), whole, 1.0f);
}

TEST(MeasuredDocumentList, WheelScrollsAndAChangedBlockAloneIsMeasuredAgain) {
    ListWindow view(long_document(30));
    view.settle();
    view.fixture.platform_window().simulate_scroll_wheel({ ui::px(100), ui::px(100) },
                                                         ui::ScrollDelta { ui::ScrollUnit::Pixels, 0, -120 });
    view.fixture.t.platform.run_until_parked();
    EXPECT_FLOAT_EQ(view.state.scroll_offset().value, -120);
    EXPECT_GT(view.state.built_range().first, 0u);

    std::vector<float> before;
    for (size_t i = 0; i < view.state.item_count(); ++i) {
        before.push_back(*view.state.height(i));
    }
    std::string longer(600, 'x');
    for (size_t i = 60; i < longer.size(); i += 60) {
        longer[i] = ' ';
    }
    view.document = parse(long_document(30, longer), view.context);
    view.settle();
    ASSERT_EQ(view.state.item_count(), before.size());
    size_t changed = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        if (*view.state.height(i) != before[i]) {
            ++changed;
        }
    }
    EXPECT_EQ(changed, 1u);
    EXPECT_NEAR(view.state.content_height(), whole_height(view.document, view.context), 1.0f);
    // The block at the top of the viewport kept its place: the change lies below it.
    EXPECT_FLOAT_EQ(view.state.scroll_offset().value, -120);

    // Another view style measures every block again; an equal copy keeps the heights.
    auto copy = std::make_shared<TextViewStyle>(*view.context.style);
    view.context.style = copy;
    view.fixture.redraw();
    EXPECT_TRUE(view.state.is_fully_measured());
    auto wider_gaps = std::make_shared<TextViewStyle>(*copy);
    wider_gaps->gap = 2;
    view.context.style = wider_gaps;
    view.settle();
    EXPECT_NEAR(view.state.content_height(), whole_height(view.document, view.context), 1.0f);

    // A document with a different number of blocks starts afresh.
    view.document = parse("One paragraph.", view.context);
    view.fixture.redraw();
    EXPECT_EQ(view.state.item_count(), 1u);
    EXPECT_EQ(view.state.scroll_offset().value, 0);
    view.document = parse("", view.context);
    view.fixture.redraw();
    EXPECT_EQ(view.state.item_count(), 0u);
    EXPECT_EQ(view.built(), 0u);
}

// Items of a few heights that count how often the list lays them out.
struct CountingList {
    MeasuredListState state;
    size_t laid_out { 0 };
    test::WindowFixture fixture;

    explicit CountingList(size_t count)
        : fixture(
              [this](ui::Window&, ui::App&) {
                  return ui::into_any_element(page().child(MeasuredList(
                      ui::ElementId("counting"), state, [this](size_t index, ui::Window&, ui::App&) {
                          ++laid_out;
                          return ui::into_any_element(ui::div().h(ui::px(12 + float(index % 5) * 7)));
                      })));
              },
              false, window_size) {
        state.reset(count);
    }
    size_t built() const { return state.built_range().second - state.built_range().first; }
    // The items laid out by one frame.
    size_t frame() {
        laid_out = 0;
        fixture.redraw();
        return laid_out;
    }
};

// A frame of a long list costs what it shows: while items are unmeasured it lays out the ones in
// view and one batch more, and once all are measured only the ones in view, wherever it is
// scrolled and whatever lies above.
TEST(MeasuredList, AFrameLaysOutTheItemsInViewAndAtMostOneBatch) {
    constexpr size_t count = 6000;
    constexpr size_t batch = 64;
    CountingList list(count);
    auto measure_all = [&] {
        // The first frame at a width measures too, however the state stood before it. Beside the
        // batch, a frame lays out the items in view and those it measured while finding the view.
        for (int frame = 0; frame == 0 || (frame < 200 && !list.state.is_fully_measured()); ++frame) {
            size_t laid_out = list.frame();
            EXPECT_LE(laid_out, 4 * list.built() + batch);
        }
        ASSERT_TRUE(list.state.is_fully_measured());
    };
    measure_all();

    struct Case {
        const char* name;
        std::function<void(CountingList&)> act;
    };
    const Case cases[] = {
        { "unchanged", [](CountingList&) {} },
        { "scrolled to the middle",
          [](CountingList& l) { l.state.set_scroll_offset(ui::px(-l.state.content_height() / 2)); } },
        { "wheel",
          [](CountingList& l) {
              l.fixture.platform_window().simulate_scroll_wheel(
                  { ui::px(100), ui::px(100) }, ui::ScrollDelta { ui::ScrollUnit::Pixels, 0, -500 });
          } },
        { "near the end", [](CountingList& l) { l.state.set_scroll_offset(ui::px(-1e7f)); } },
    };
    for (const Case& c : cases) {
        c.act(list);
        size_t laid_out = list.frame();
        EXPECT_GT(list.built(), 0u) << c.name;
        EXPECT_LT(list.built(), 40u) << c.name;
        EXPECT_EQ(laid_out, list.built()) << c.name;
    }

    // A new width measures again: the ones in view at once, the rest a batch per frame, while
    // the item at the top of the view stays there.
    list.state.set_scroll_offset(ui::px(-list.state.content_height() / 2));
    list.frame();
    size_t top_item = list.state.built_range().first;
    list.fixture.platform_window().simulate_resize({ ui::px(300), window_size.height });
    measure_all();
    EXPECT_EQ(list.state.built_range().first, top_item);
    size_t laid_out = list.frame();
    EXPECT_EQ(laid_out, list.built());
    // So does an owner that drops every height (the view's style changed) after the frame.
    list.state.invalidate_all();
    measure_all();
    EXPECT_EQ(list.state.built_range().first, top_item);
}

TEST(MeasuredDocumentList, PicturesAtScaleOneAndTwo) {
    ListWindow view(long_document(40));
    view.settle();
    view.state.set_scroll_offset(ui::px(-900));
    for (float scale : { 1.0f, 2.0f }) {
        view.fixture.platform_window().simulate_resize(window_size, scale);
        view.fixture.redraw();
        test::save_screenshot(view.fixture.platform_window(),
                              scale == 1 ? "render_list_1x.png" : "render_list_2x.png");
    }
}

} // namespace
} // namespace velloc
