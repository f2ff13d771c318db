// Replace-all in a soft-wrapped text area leaves most lines to be wrapped when they are shown or
// asked about. Driven through the window beside a field holding the same text wrapped whole,
// the two must not be told apart: not where keys and clicks put the caret, not the pixels, not
// the scroll position, and at the end of the text not the row count nor the scroll height.

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

#include "ui/elements/view.h"
#include "ui/tests/test_app.h"
#include "velloc/input/actions.h"
#include "velloc/input/input_state.h"

namespace velloc::wrapped_replace_all_test {
namespace {

constexpr float field_width = 380;
constexpr float field_height = 260;
// The overlay scrollbar's strip at the right edge: its thumb follows the estimated height.
constexpr float scrollbar_strip = 18;

// Lines of many lengths, so that an estimate of their rows from their length is often wrong.
std::string lines_with_needles(size_t count) {
    static const char* const words[] = { "a", "needle",      "words", "between",  "\xE4\xB8\xAD\xE6\x96\x87",
                                         "x", "longer-word", "it",    "sentence", "\xF0\x9F\x8E\x89" };
    std::mt19937 random(3);
    std::string text;
    for (size_t line = 0; line < count; ++line) {
        size_t n = random() % 9 == 0 ? 0 : random() % 40;
        for (size_t i = 0; i < n; ++i) {
            text += words[random() % std::size(words)];
            text += ' ';
        }
        text += "needle\n";
    }
    return text;
}

struct ShownArea {
    ui::test::TestApp t;
    ui::WindowHandle handle;
    std::optional<ui::Entity<InputBaseState>> field;

    explicit ShownArea(const std::string& text) {
        input::state::init(t.app);
        ui::WindowOptions options;
        options.bounds = ui::Bounds<ui::Pixels> { {}, { ui::px(field_width), ui::px(field_height) } };
        handle = *t.app.open_window(options, [&](ui::Window& w, ui::App& app) {
            field = app.new_entity_in<InputBaseState>(w, [](ui::Window& w, InputBaseState::Cx& cx) {
                return InputBaseState::make(w, cx, TextareaMode {}).searchable_field(true);
            });
            ui::set_root_view(w, ui::AnyView(*field));
        });
        t.platform.run_until_parked();
        update([&](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) {
            s.set_value(text, w, cx);
            s.focus(w, cx);
        });
    }
    template<typename F> void update(F f) {
        field->update(t.app, [&](InputBaseState& s, InputBaseState::Cx& cx) { f(s, t.window(handle), cx); });
        t.platform.run_until_parked();
    }
    const InputBaseState& state() { return field->read(t.app); }
    ui::HeadlessWindow& window() { return *t.platform.last_window(); }
    float line_height() { return state().last_layout->line_height; }
    float scroll_y() { return state().scroll_handle.offset().y.value; }
    ByteRange selection() { return state().selections.active().range; }

    void keys(std::string_view keystrokes) {
        window().simulate_keystrokes(keystrokes);
        t.platform.run_until_parked();
    }
    void wheel(float dy) {
        window().simulate_scroll_wheel({ ui::px(100), ui::px(100) }, { ui::ScrollUnit::Pixels, 0, dy });
        t.platform.run_until_parked();
    }
    void click(ui::Point<ui::Pixels> at) {
        window().simulate_click(at);
        t.platform.run_until_parked();
    }
    void drag(ui::Point<ui::Pixels> from, ui::Point<ui::Pixels> to) {
        window().simulate_drag(from, to);
        t.platform.run_until_parked();
    }
};

int differing_pixels(ShownArea& a, ShownArea& b) {
    const ui::PixelBuffer& pa = a.window().last_frame();
    const ui::PixelBuffer& pb = b.window().last_frame();
    if (pa.width() != pb.width() || pa.height() != pb.height()) {
        return -1;
    }
    int right = pa.width() - static_cast<int>(scrollbar_strip);
    int differ = 0;
    for (int y = 0; y < pa.height(); ++y) {
        for (int x = 0; x < right; ++x) {
            differ += pa.pixel(x, y) != pb.pixel(x, y) ? 1 : 0;
        }
    }
    return differ;
}

TEST(WrappedReplaceAll, LinesWrappedLaterMoveTheCaretAndPaintAsATextWrappedWhole) {
    std::string text = lines_with_needles(3000);
    ShownArea replaced(text);
    ShownArea whole(text);
    for (ShownArea* f : { &replaced, &whole }) {
        f->update([&](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) {
            s.search_query_changed("needle", false, cx);
            EXPECT_GT(s.replace_all_search_matches("pin", w, cx), 3000U);
            if (f == &whole) {
                (void)s.display_map.wrapper().line_entry(s.text().line_count() - 1);
                EXPECT_FALSE(s.display_map.wrapper().has_estimates());
            }
        });
    }
    // The frame after it wrapped what it showed, not the whole text; the caret at the end of the
    // text stays out of view.
    EXPECT_TRUE(replaced.state().display_map.wrapper().has_estimates());
    EXPECT_EQ(replaced.selection(), whole.selection());
    EXPECT_EQ(replaced.scroll_y(), 0);
    EXPECT_EQ(replaced.scroll_y(), whole.scroll_y());
    EXPECT_EQ(differing_pixels(replaced, whole), 0);

    float lh = replaced.line_height();
    struct Step {
        const char* name;
        std::function<void(ShownArea&)> act;
    };
    auto keys = [](const char* k) { return [k](ShownArea& f) { f.keys(k); }; };
    auto click_at = [lh](float x, float row) {
        return [=](ShownArea& f) { f.click({ ui::px(x), ui::px((row + 0.5F) * lh) }); };
    };
    std::vector<Step> steps = {
        { "start of the text", keys("cmd-home") },
        { "down by rows", keys("down down down") },
        { "a page down", keys("pagedown") },
        { "pages down", keys("pagedown pagedown pagedown") },
        { "up a row", keys("up") },
        { "a click on a row below", click_at(150, 6) },
        { "the wheel far down", [lh](ShownArea& f) { f.wheel(-900 * lh); } },
        { "a click there", click_at(40, 3) },
        { "a drag over rows",
          [lh](ShownArea& f) {
              f.drag({ ui::px(60), ui::px(1.5F * lh) }, { ui::px(200), ui::px(7.5F * lh) });
          } },
        { "a page up", keys("pageup") },
        { "end of the text", keys("cmd-end") },
        { "up from the end", keys("pageup up") },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act(replaced);
        step.act(whole);
        EXPECT_EQ(replaced.selection(), whole.selection());
        EXPECT_EQ(replaced.state().active_affinity, whole.state().active_affinity);
        EXPECT_EQ(replaced.scroll_y(), whole.scroll_y());
        EXPECT_EQ(differing_pixels(replaced, whole), 0);
    }
    // At the end of the text every row is known: the row count and the scroll height too.
    EXPECT_FALSE(replaced.state().display_map.wrapper().has_estimates());
    EXPECT_EQ(replaced.state().display_map.wrap_row_count(), whole.state().display_map.wrap_row_count());
    EXPECT_EQ(replaced.state().content_size, whole.state().content_size);
}

// Lines of wide characters first (which the estimate learns from: many bytes to a row), then
// plain lines that wrap into more rows than their length suggests: paging down to the end must
// not stop where the estimate ends.
TEST(WrappedReplaceAll, PagingIntoLinesWithMoreRowsThanEstimatedReachesTheEnd) {
    std::string text;
    for (int line = 0; line < 120; ++line) {
        for (int word = 0; word < 12; ++word) {
            text += "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97 ";
        }
        text += "needle\n";
    }
    for (int line = 0; line < 300; ++line) {
        for (int word = 0; word < 12; ++word) {
            text += "plain words ";
        }
        text += "needle\n";
    }
    ShownArea replaced(text);
    ShownArea whole(text);
    for (ShownArea* f : { &replaced, &whole }) {
        f->update([&](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) {
            s.search_query_changed("needle", false, cx);
            (void)s.replace_all_search_matches("pin", w, cx);
            if (f == &whole) {
                (void)s.display_map.wrapper().line_entry(s.text().line_count() - 1);
            }
        });
        f->keys("cmd-home");
    }
    ASSERT_TRUE(replaced.state().display_map.wrapper().has_estimates());
    ASSERT_LT(replaced.state().display_map.wrap_row_count(), whole.state().display_map.wrap_row_count())
        << "the estimate counts too few rows";
    for (int page = 0; page < 200 && whole.selection().start < whole.state().text().len(); ++page) {
        SCOPED_TRACE(page);
        for (ShownArea* f : { &replaced, &whole }) {
            f->keys(page % 5 == 4 ? "down" : "pagedown");
        }
        ASSERT_EQ(replaced.selection(), whole.selection());
        ASSERT_EQ(replaced.scroll_y(), whole.scroll_y());
    }
    EXPECT_EQ(differing_pixels(replaced, whole), 0);
}

// An auto-growing area counts rows only up to its tallest: a replace-all far past it wraps no
// more than that, and the area is as tall as with the text wrapped whole.
TEST(WrappedReplaceAll, AutoGrowCountsRowsUpToItsMaximum) {
    std::string text = lines_with_needles(2000);
    ShownArea grow(text);
    grow.update([](InputBaseState& s, ui::Window&, InputBaseState::Cx&) {
        s.layout_mode = LayoutMode::auto_grow(2, 6);
    });
    grow.update([&](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) {
        s.search_query_changed("needle", false, cx);
        (void)s.replace_all_search_matches("pin", w, cx);
    });
    EXPECT_EQ(grow.state().layout_mode.rows(), 6U);
    EXPECT_TRUE(grow.state().display_map.wrapper().has_estimates());
}

} // namespace
} // namespace velloc::wrapped_replace_all_test
