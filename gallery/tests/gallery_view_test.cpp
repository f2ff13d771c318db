// The gallery's window on the headless platform, through frames and pointer events: its two
// rich-text views side by side, selections made across them and copied.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "gallery/gallery_view.h"
#include "kit/init.h"
#include "velloc/tests/window_fixture.h"
#include "velloc/text/text_view_state.h"
#include "velloc/text_selection/text_selection.h"
#include "velloc/theme.h"

namespace quenza::gallery {
namespace {

using namespace std::chrono_literals;

constexpr float window_width = 900;
// Tall enough beside the field samples and the code editor that the sample's table is laid out
// while its last row is still below the view.
constexpr float window_height = 872;

struct Gallery {
    std::optional<ui::Entity<GalleryView>> view;
    std::unique_ptr<velloc::test::WindowFixture> f;

    Gallery() {
        f = std::make_unique<velloc::test::WindowFixture>(
            [this](ui::Window& window, ui::App& app) {
                if (!view) {
                    view = app.new_entity<GalleryView>(
                        [&](ui::Context<GalleryView>& cx) { return GalleryView(window, cx); });
                }
                return ui::AnyView(*view).into_element();
            },
            true, ui::Size<ui::Pixels> { ui::px(window_width), ui::px(window_height) },
            [](ui::App& app) { kit::init(app); });
        // The whole document streamed, its fades over.
        for (int i = 0; i < 2000 && !view->read(app()).stream_finished(); ++i) {
            f->t.platform.advance_clock(30ms);
            f->t.platform.run_until_parked();
        }
        f->t.platform.advance_clock(2s);
        f->redraw();
        f->redraw();
    }
    ui::App& app() { return f->app(); }
    ui::HeadlessWindow& win() { return f->platform_window(); }

    // Where `needle` (its `nth` occurrence among the painted runs) is drawn in a view: the
    // window point of the caret before its byte `at`, on the middle of its row.
    std::optional<ui::Point<ui::Pixels>> find(const ui::Entity<velloc::TextViewState>& state,
                                              std::string_view needle, size_t at = 0) {
        const auto& frame = *state.read(app()).selection_adapter().frame();
        for (const velloc::TextSelectionRun& run : frame.hit_test_runs) {
            size_t found = run.text->find(needle);
            if (found == std::string::npos) {
                continue;
            }
            auto point = run.layout->position_for_index(found + at);
            if (!point) {
                return std::nullopt;
            }
            return ui::Point<ui::Pixels> { point->x, point->y + run.layout->line_height() * 0.5f };
        }
        return std::nullopt;
    }
    // Pixels in the selection colour between x0 and x1 (logical), over the whole height.
    int selected_pixels(float x0, float x1) {
        auto style = velloc::TextViewStyle::from_colors(velloc::Theme::global(app()).tokens.colors, false);
        auto wanted = ui::white().blend(style.selection_color).to_rgba();
        const auto& frame = win().last_frame();
        float scale = float(frame.width()) / window_width;
        int count = 0;
        for (int y = 0; y < frame.height(); ++y) {
            for (int x = int(x0 * scale); x < int(x1 * scale); ++x) {
                ui::Rgba c = frame.color(x, y);
                count += std::abs(c.r - wanted.r) < 0.02f && std::abs(c.g - wanted.g) < 0.02f &&
                         std::abs(c.b - wanted.b) < 0.02f;
            }
        }
        return count;
    }
    std::optional<std::string> clipboard() {
        auto item = app().read_from_clipboard();
        return item ? item->text() : std::nullopt;
    }
};

// From "First step" in the Markdown sample on the left to "point two" in the streamed document
// on the right: the left view is selected from there to its end (its image copied whole), the
// right one from its start to there.
TEST(GalleryView, ADragAcrossTheSideBySideViewsSelectsAndCopiesBothParts) {
    Gallery g;
    const auto& sample = g.view->read(g.app()).sample();
    const auto& stream = g.view->read(g.app()).stream();
    auto from = g.find(sample, "First step");
    auto to = g.find(stream, "point two", std::string_view("point tw").size());
    ASSERT_TRUE(from && to);
    ASSERT_GT(to->x.value, 450.0f) << "the streamed view stands right of the sample";
    g.win().simulate_drag({ from->x + ui::px(1), from->y }, *to, 8);
    g.f->redraw();
    g.f->press("cmd-c");
    auto copied = g.clipboard();
    ASSERT_TRUE(copied);
    const std::string& text = *copied;
    for (std::string_view part :
         { "First step", "Second step", "nested two", "apples", "return 0;", "beside the text and @ada",
           "A quoted paragraph.", "Section 1", "point one of section 1", "point tw" }) {
        EXPECT_NE(text.find(part), std::string::npos) << part << " in:\n" << text;
    }
    EXPECT_EQ(text.find("Rich text gallery"), std::string::npos) << text;
    EXPECT_EQ(text.find("point two"), std::string::npos) << text;
    EXPECT_LT(text.find("A quoted paragraph."), text.find("Section 1")) << text;
    // The image is an image, not text with its data cut off.
    EXPECT_EQ(text.find("![A blue square]"), std::string::npos) << text;

    // Both views show their part.
    EXPECT_GT(g.selected_pixels(0, 450), 2000);
    EXPECT_GT(g.selected_pixels(450, window_width), 1500);
}

// Typing in the find box highlights the matches in the Markdown sample and scrolls the current
// one into view: one in a block that is laid out but reaches below the viewport (the table's
// last row), then one in a block further down that is not laid out yet.
TEST(GalleryView, TheFindBoxRevealsTheCurrentMatch) {
    Gallery g;
    const auto& sample = g.view->read(g.app()).sample();
    auto offset = [&] { return sample.read(g.app()).list_state().scroll_offset().value; };
    auto view_bottom = [&] {
        auto bounds = sample.read(g.app()).bounds();
        return (bounds.origin.y + bounds.size.height).value;
    };
    auto pears = g.find(sample, "pears");
    ASSERT_TRUE(pears) << "the table is laid out";
    ASSERT_GT(pears->y.value, view_bottom()) << "and its last row is out of view";
    // The box stands above the sample, under its title.
    g.win().simulate_click({ ui::px(60), ui::px(46) });
    g.f->redraw();
    auto current_pixels = [&] {
        const auto& frame = g.win().last_frame();
        float scale = float(frame.width()) / window_width;
        int count = 0;
        for (int y = int(70 * scale); y < int(view_bottom() * scale); ++y) {
            for (int x = 0; x < int(450 * scale); ++x) {
                ui::Rgba c = frame.color(x, y);
                count += c.r > 0.95f && std::abs(c.g - 0.573f) < 0.05f && std::abs(c.b - 0.235f) < 0.05f;
            }
        }
        return count;
    };
    auto settle = [&] {
        for (int i = 0; i < 6; ++i) {
            g.f->t.platform.advance_clock(16ms);
            g.f->redraw();
        }
    };
    g.f->press("p e a r s");
    settle();
    EXPECT_EQ(g.view->read(g.app()).find_box().read(g.app()).match_count(), 1u);
    EXPECT_LT(offset(), 0.0f);
    pears = g.find(sample, "pears");
    ASSERT_TRUE(pears);
    EXPECT_LT(pears->y.value, view_bottom());
    EXPECT_GT(current_pixels(), 50);

    for (int i = 0; i < 5; ++i) {
        g.f->press("backspace");
    }
    g.f->press("q u o t e d");
    settle();
    EXPECT_LT(offset(), -100.0f);
    EXPECT_GT(current_pixels(), 50);
    auto quoted = g.find(sample, "A quoted paragraph.");
    ASSERT_TRUE(quoted);
    EXPECT_LT(quoted->y.value, 520.0f);
    // The image just above it is drawn from its data: URL.
    const auto& frame = g.win().last_frame();
    float scale = float(frame.width()) / window_width;
    int blue = 0;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < int(450 * scale); ++x) {
            ui::Rgba c = frame.color(x, y);
            blue += std::abs(c.r - 0.184f) < 0.03f && std::abs(c.g - 0.435f) < 0.03f &&
                    std::abs(c.b - 0.871f) < 0.03f;
        }
    }
    EXPECT_GT(blue, int(300 * scale * scale));
}

// A drag that leaves its view for a point over no view, beside the other column, stays in its
// own view: from "Streamed" down past the streamed view's bottom, and from "First step" up to the
// find box's row. The other view neither shows nor gives any of its text.
TEST(GalleryView, ADragPastAViewsEdgeBesideTheOtherColumnStaysInItsView) {
    Gallery g;
    const auto& sample = g.view->read(g.app()).sample();
    const auto& stream = g.view->read(g.app()).stream();
    auto drag_and_copy = [&](ui::Point<ui::Pixels> from, ui::Point<ui::Pixels> to) {
        g.app().write_to_clipboard(ui::ClipboardItem::plain(""));
        g.win().simulate_drag(from, to, 8);
        g.f->redraw();
        g.f->press("cmd-c");
        return g.clipboard().value_or("");
    };

    // Pixels of the selection's colour that the gallery shows without a selection.
    int left_unselected = g.selected_pixels(0, 450);
    int right_unselected = g.selected_pixels(450, window_width);
    auto streamed = g.find(stream, "Streamed");
    ASSERT_TRUE(streamed);
    ui::Bounds<ui::Pixels> right = stream.read(g.app()).bounds();
    std::string copied = drag_and_copy({ streamed->x + ui::px(1), streamed->y },
                                       { right.left() + ui::px(40), right.bottom() + ui::px(30) });
    EXPECT_TRUE(copied.starts_with("Streamed words arrive")) << copied;
    EXPECT_EQ(copied.find("Rich text gallery"), std::string::npos) << copied;
    EXPECT_EQ(g.selected_pixels(0, 450), left_unselected);
    EXPECT_GT(g.selected_pixels(450, window_width), 1500);

    auto step = g.find(sample, "First step");
    ASSERT_TRUE(step);
    ui::Bounds<ui::Pixels> left = sample.read(g.app()).bounds();
    copied = drag_and_copy({ step->x + ui::px(1), step->y },
                           { left.left() + ui::px(40), left.top() - ui::px(12) });
    EXPECT_TRUE(copied.starts_with("Rich text gallery")) << copied;
    EXPECT_EQ(copied.find("First step"), std::string::npos) << copied;
    EXPECT_EQ(copied.find("Streamed"), std::string::npos) << copied;
    EXPECT_EQ(g.selected_pixels(450, window_width), right_unselected);
    EXPECT_GT(g.selected_pixels(0, 450), 1500);
}

} // namespace
} // namespace quenza::gallery
