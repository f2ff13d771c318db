// The gallery's window on the headless platform, through frames, keys and pointer events: its two
// rich-text views side by side, selections made across them and copied; the find bars of its
// code editor and text area used with clicks; the code editor's highlight decorations, the text
// area whose chips wrap whole, and the selection colour.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "gallery/gallery_view.h"
#include "gallery/selection_color.h"
#include "kit/demo_language_provider.h"
#include "kit/field_overlays.h"
#include "kit/init.h"
#include "kit/search_panel.h"
#include "ui/elements/accessibility.h"
#include "ui/elements/element_context.h"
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

    // `whole_stream`: waits until the streamed document is in whole, its fades over.
    explicit Gallery(bool whole_stream = true) {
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
        for (int i = 0; whole_stream && i < 2000 && !view->read(app()).stream_finished(); ++i) {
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
    // The box of `needle` on its row in a view: from its first to its last character, one line
    // box high.
    std::optional<ui::Bounds<ui::Pixels>> text_box(const ui::Entity<velloc::TextViewState>& state,
                                                   std::string_view needle) {
        const auto& frame = *state.read(app()).selection_adapter().frame();
        for (const velloc::TextSelectionRun& run : frame.hit_test_runs) {
            size_t found = run.text->find(needle);
            if (found == std::string::npos) {
                continue;
            }
            auto from = run.layout->position_for_index(found);
            auto to = run.layout->position_for_index(found + needle.size());
            if (!from || !to) {
                return std::nullopt;
            }
            return ui::Bounds<ui::Pixels> { *from, { to->x - from->x, run.layout->line_height() } };
        }
        return std::nullopt;
    }
    std::optional<std::string> clipboard() {
        auto item = app().read_from_clipboard();
        return item ? item->text() : std::nullopt;
    }

    void settle() {
        f->t.platform.run_until_parked();
        win().request_frame();
        f->t.platform.run_until_parked();
    }
    void keys(std::string_view keystrokes) {
        win().simulate_keystrokes(keystrokes);
        settle();
    }
    const velloc::InputBaseState& field(const ui::Entity<velloc::InputBaseState>& entity) {
        return entity.read(app());
    }
    // Where a byte offset of a field's text is drawn, in window coordinates.
    ui::Point<ui::Pixels> point_in(const ui::Entity<velloc::InputBaseState>& entity, size_t offset) {
        const velloc::InputBaseState& s = field(entity);
        auto at = s.line_and_position_for_offset(offset);
        EXPECT_TRUE(at && s.input_bounds);
        if (!at || !s.input_bounds) {
            return {};
        }
        return { ui::px(s.input_bounds->origin.x.value + at->point.x.value + 1),
                 ui::px(s.input_bounds->origin.y.value + at->point.y.value + 6) };
    }
    void click_in(const ui::Entity<velloc::InputBaseState>& entity, size_t offset) {
        win().simulate_click(point_in(entity, offset));
        settle();
    }
    // The button of that name where there is one: the replacement field is named "Replace" too.
    const ui::AccessibilityNode* node(std::string_view label) {
        const ui::AccessibilityNode* found = nullptr;
        for (const auto& n : ui::element_window(f->window()).accessibility().nodes()) {
            if (n.info.label == label) {
                if (n.info.role == ui::Role::Button) {
                    return &n;
                }
                found = found ? found : &n;
            }
        }
        return found;
    }
    void click(std::string_view label) {
        const ui::AccessibilityNode* found = node(label);
        ASSERT_TRUE(found) << label;
        win().simulate_click(found->bounds.center());
        settle();
    }
    // A press and release that reach the window together, with no frame between them, as a
    // quick click does on the desktop.
    void quick_click(ui::Point<ui::Pixels> at) {
        win().simulate_event(ui::PlatformInput { ui::MouseMoveEvent { at, std::nullopt, {}, false } });
        win().simulate_event(ui::PlatformInput { ui::MouseDownEvent { ui::MouseButton::Left, at, {}, 1 } });
        win().simulate_event(ui::PlatformInput { ui::MouseUpEvent { ui::MouseButton::Left, at, {}, 1 } });
        settle();
    }
    void quick_click(std::string_view label, bool button = true) {
        const ui::AccessibilityNode* found = nullptr;
        for (const auto& n : ui::element_window(f->window()).accessibility().nodes()) {
            if (n.info.label == label && (n.info.role == ui::Role::Button) == button) {
                found = &n;
            }
        }
        ASSERT_TRUE(found) << label;
        quick_click(found->bounds.center());
    }
    // Pixels of the last frame within `box` (logical) that `matches`.
    int pixels_in(ui::Bounds<ui::Pixels> box, const std::function<bool(ui::Rgba)>& matches) {
        const auto& frame = win().last_frame();
        float scale = float(frame.width()) / window_width;
        int count = 0;
        for (int y = int(box.top().value * scale); y < int(box.bottom().value * scale); ++y) {
            for (int x = int(box.left().value * scale); x < int(box.right().value * scale); ++x) {
                if (x >= 0 && y >= 0 && x < frame.width() && y < frame.height()) {
                    count += matches(frame.color(x, y)) ? 1 : 0;
                }
            }
        }
        return count;
    }
    // The box of a field's text [start, end) on one row.
    ui::Bounds<ui::Pixels> text_box(const ui::Entity<velloc::InputBaseState>& entity, size_t start,
                                    size_t end) {
        const velloc::InputBaseState& s = field(entity);
        auto from = s.line_and_position_for_offset(start);
        auto to = s.line_and_position_for_offset(end);
        EXPECT_TRUE(from && to && s.input_bounds && s.last_layout);
        if (!from || !to || !s.input_bounds || !s.last_layout) {
            return {};
        }
        ui::Point<ui::Pixels> origin { s.input_bounds->origin.x + from->point.x,
                                       s.input_bounds->origin.y + from->point.y };
        return { origin, { to->point.x - from->point.x, ui::px(s.last_layout->line_height) } };
    }
};

bool near(ui::Rgba c, ui::Rgba wanted, float tolerance = 0.02f) {
    return std::abs(c.r - wanted.r) < tolerance && std::abs(c.g - wanted.g) < tolerance &&
           std::abs(c.b - wanted.b) < tolerance;
}

bool dark(ui::Rgba c) {
    return c.r + c.g + c.b < 1.2f;
}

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

// The find bars' buttons used with quick clicks. A press moves the focus, and a button that gives
// it back to a field (or closes the bar) does so from inside that field's update; the platform
// asks the newly focused field about its text at once, as the desktop's does for the input
// method's candidate window, which must wait until the update is over.
TEST(GalleryFindBars, QuickClicksOnTheButtonsOfTheFindBars) {
    Gallery g(false);
    ui::Entity<velloc::InputBaseState> editor = g.view->read(g.app()).code_editor();
    const velloc::InputBaseState& code = g.field(editor);
    auto count_of = [&](std::string_view needle) {
        std::string text = code.value();
        size_t n = 0;
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
            ++n;
        }
        return n;
    };

    g.click_in(editor, code.value().find("fn main"));
    g.keys("cmd-f");
    g.win().simulate_input("accent");
    g.settle();
    size_t first = code.search.matcher.current;
    g.quick_click("\u2193");
    EXPECT_EQ(code.search.matcher.current, (first + 1) % code.search.matcher.count()) << "\u2193 goes on";

    g.quick_click(g.point_in(editor, code.value().find("border")));
    g.quick_click("\u00d7");
    EXPECT_FALSE(code.search.panel_open) << "\u00d7 closes the bar";
    EXPECT_TRUE(g.f->window().is_focused(code.focus_handle));

    g.keys("cmd-shift-f");
    g.win().simulate_input("border");
    g.settle();
    ASSERT_TRUE(code.search.replace_mode);
    g.quick_click("Replace", false);
    g.win().simulate_input("edge");
    g.settle();
    g.quick_click("Replace");
    g.quick_click("Replace");
    EXPECT_EQ(count_of("edge"), 2u) << code.value();
    EXPECT_EQ(count_of("border"), 2u) << code.value();
    g.keys("escape");

    ui::Entity<velloc::InputBaseState> notes = g.view->read(g.app()).fields().read(g.app()).notes();
    g.click_in(notes, 2);
    g.keys("cmd-f");
    g.win().simulate_input("the");
    g.settle();
    const auto& search = g.field(notes).search;
    ASSERT_GT(search.matcher.count(), 1u);
    first = search.matcher.current;
    g.quick_click("\u2193");
    EXPECT_EQ(search.matcher.current, (first + 1) % search.matcher.count()) << "\u2193 in the text area";
    // The platform was told where the query field's text is, once the click was over.
    ASSERT_TRUE(g.win().candidate_rect());
    EXPECT_TRUE(g.node("\u2193")->bounds.top() < g.win().candidate_rect()->bottom());
}

// A code action of the demo language highlights every occurrence of the word at the caret with
// the editor's decorations: a band behind each (a range decoration) and bold text (a text
// decoration). Typing moves them with their words; another code action clears them.
TEST(GalleryCodeEditorDecorations, HighlightEveryOccurrenceThroughACodeAction) {
    Gallery g(false);
    ui::Entity<velloc::InputBaseState> editor = g.view->read(g.app()).code_editor();
    auto occurrences = [&] {
        return kit::DemoLanguageProvider::occurrences(g.field(editor).text(), "accent");
    };
    ASSERT_EQ(occurrences().size(), 4u);
    auto band = [&] {
        return ui::white().blend(g.field(editor).text_layout.resolved_style.primary.opacity(0.12F)).to_rgba();
    };
    // "let accent", away from the caret's line and its band.
    auto let_accent = [&] {
        size_t at = g.field(editor).value().find("let accent") + 4;
        return g.text_box(editor, at, at + 6);
    };
    int plain_ink = g.pixels_in(let_accent(), dark);
    auto band_pixels = [&] {
        return g.pixels_in(let_accent(), [&](ui::Rgba c) { return near(c, band(), 0.005F); });
    };
    int plain_band = band_pixels();
    auto pick = [&](std::string_view title) {
        g.keys("cmd-.");
        ASSERT_TRUE(g.field(editor).code_action_menu_open);
        g.click(title);
        g.settle();
    };

    g.click_in(editor, g.field(editor).value().find("accent: Colour") + 2);
    pick("Highlight every \u201caccent\u201d");
    const auto& layout = g.field(editor).text_layout;
    ASSERT_TRUE(
        layout.range_decorations.collections().contains(kit::DemoLanguageProvider::highlight_collection));
    auto ranges = [&] {
        std::vector<velloc::ByteRange> out;
        for (const auto& d : layout.range_decorations.collections().begin()->second.decorations) {
            out.push_back(d.range);
        }
        return out;
    };
    EXPECT_EQ(ranges(), occurrences());
    ui::Bounds<ui::Pixels> box = let_accent();
    EXPECT_GT(g.pixels_in(box, [&](ui::Rgba c) { return near(c, band()); }),
              int(box.size.width.value * box.size.height.value * 0.3F))
        << "the band behind the word";
    EXPECT_GT(g.pixels_in(box, dark), plain_ink * 5 / 4) << "the word in bold";
    int highlighted_band = band_pixels();

    // Typed before a highlighted word, the decorations move with it.
    g.click_in(editor, g.field(editor).value().find("let accent"));
    g.win().simulate_input("x");
    g.settle();
    EXPECT_NE(g.field(editor).value().find("xlet accent"), std::string::npos);
    EXPECT_EQ(ranges(), occurrences());

    pick("Clear the highlights");
    EXPECT_TRUE(layout.range_decorations.collections().empty());
    EXPECT_TRUE(layout.text_decorations.collections().empty());
    EXPECT_LT(band_pixels(), std::max(plain_band, highlighted_band / 10));
}

// The narrow text area of chips: typing before a chip pushes it whole onto the next row (never
// cut at the right edge) and the area grows by that row.
TEST(GalleryTokenArea, ChipsWrapWholeAndTheAreaGrows) {
    Gallery g(false);
    ui::Entity<velloc::InputBaseState> area = g.view->read(g.app()).fields().read(g.app()).token_notes();
    // The area's "@Theo" chip (the single-line field above holds one too).
    auto chip = [&] {
        for (const auto& n : ui::element_window(g.f->window()).accessibility().nodes()) {
            if (n.info.label == "Theo" && g.field(area).input_bounds->contains(n.bounds.center())) {
                return n.bounds;
            }
        }
        ADD_FAILURE() << "no chip in the area";
        return ui::Bounds<ui::Pixels> {};
    };
    auto text_right = [&] {
        const velloc::InputBaseState& s = g.field(area);
        return (s.input_bounds->origin.x + s.input_bounds->size.width).value;
    };
    auto height = [&] { return g.field(area).input_bounds->size.height.value; };
    // The chip's top from the area's.
    auto chip_row_top = [&] { return chip().top().value - g.field(area).input_bounds->origin.y.value; };
    const size_t rows = g.field(area).layout_mode.rows();
    const float first_height = height();
    const float first_top = chip_row_top();
    ASSERT_GE(rows, 1u);

    g.click_in(area, 0);
    for (int typed = 0; g.field(area).layout_mode.rows() == rows && typed < 60; ++typed) {
        g.win().simulate_input("so ");
        g.settle();
        ui::Bounds<ui::Pixels> now = chip();
        ASSERT_LE(now.right().value, text_right() + 0.5F) << "the chip is cut at the right edge";
        ASSERT_LE(now.size.height.value, g.field(area).last_layout->line_height) << "one row high";
    }
    const velloc::InputBaseState& s = g.field(area);
    float line_height = s.last_layout->line_height;
    ASSERT_EQ(s.layout_mode.rows(), rows + 1) << "typing never added a row";
    EXPECT_NEAR(height(), first_height + line_height, 0.5F) << "the area grew by that row";
    ui::Bounds<ui::Pixels> moved = chip();
    EXPECT_GE(chip_row_top(), first_top + line_height) << "the chip went down a row, whole";
    // The chip is drawn where it now stands, in its fill.
    EXPECT_GT(g.pixels_in(moved, [](ui::Rgba c) { return near(c, ui::rgb(0xDBEAFE).to_rgba()); }),
              int(moved.size.width.value * moved.size.height.value * 0.3F));
}

// Selections in the gallery's fields and the code editor's search matches paint in the app's
// selection colour, not the widget layer's pale fallback.
TEST(GallerySelectionColor, SelectionsAndMatchesPaintInTheAppsColour) {
    Gallery g(false);
    ui::Rgba wanted = selection_color().to_rgba();
    auto painted = [&](const ui::Entity<velloc::InputBaseState>& entity) {
        return g.pixels_in(*g.field(entity).input_bounds, [&](ui::Rgba c) { return near(c, wanted); });
    };
    ui::Entity<velloc::InputBaseState> notes = g.view->read(g.app()).fields().read(g.app()).notes();
    ASSERT_EQ(painted(notes), 0);
    g.click_in(notes, 2);
    g.keys("cmd-a");
    EXPECT_GT(painted(notes), 1000) << "the selection of the text area";

    ui::Entity<velloc::InputBaseState> editor = g.view->read(g.app()).code_editor();
    g.click_in(editor, g.field(editor).value().find("fn main"));
    g.keys("cmd-f");
    g.win().simulate_input("accent");
    g.settle();
    EXPECT_GT(painted(editor), 6 * 7 * 10) << "the current match of the code editor's search";
    ui::Hsla tint = selection_color();
    tint.s = 0.1F;
    EXPECT_GT(g.pixels_in(*g.field(editor).input_bounds,
                          [&](ui::Rgba c) { return near(c, tint.to_rgba(), 0.01F); }),
              3 * 6 * 7 * 10)
        << "the other matches, in the colour's pale tint";

    // The find bar's own fields: its query, and the replacement once the bar replaces.
    auto panel = kit::search_panel_of(editor, g.app());
    ASSERT_TRUE(panel);
    ui::Entity<velloc::InputBaseState> query = panel->read(g.app()).query_field();
    ui::Entity<velloc::InputBaseState> replacement = panel->read(g.app()).replace_field();
    g.keys("cmd-a");
    EXPECT_GT(painted(query), 6 * 7 * 10) << "the query's selection";
    g.keys("escape");
    g.keys("cmd-shift-f");
    g.click_in(replacement, 0);
    g.win().simulate_input("colour");
    g.settle();
    g.keys("cmd-a");
    EXPECT_GT(painted(replacement), 6 * 7 * 10) << "the replacement's selection";
}

// The gallery selects in the app's opaque colour: a selection in the Markdown sample lies under
// its text, which stays as legible as it was. Triple-click the heading, then select everything
// and look at inline code, a table cell and the code block, at scale 1 and 2.
TEST(GalleryRichTextSelection, SelectedTextStaysReadable) {
    for (float scale : { 1.0f, 2.0f }) {
        SCOPED_TRACE(scale);
        Gallery g(false);
        g.win().simulate_resize({ ui::px(window_width), ui::px(window_height) }, scale);
        g.f->redraw();
        const auto& sample = g.view->read(g.app()).sample();
        ui::Rgba wanted = selection_color().to_rgba();
        auto selected = [&](ui::Bounds<ui::Pixels> box) {
            return g.pixels_in(box, [&](ui::Rgba c) { return near(c, wanted); });
        };
        // The ink of each piece of text before it is selected.
        std::vector<std::pair<std::string_view, int>> ink;
        auto note_ink = [&](std::initializer_list<std::string_view> needles) {
            for (std::string_view needle : needles) {
                auto box = g.text_box(sample, needle);
                ASSERT_TRUE(box) << needle;
                ink.push_back({ needle, g.pixels_in(*box, dark) });
                EXPECT_GT(ink.back().second, 20) << needle;
            }
        };
        auto expect_readable = [&] {
            for (const auto& [needle, before] : ink) {
                auto box = g.text_box(sample, needle);
                ASSERT_TRUE(box) << needle;
                EXPECT_GT(selected(*box), int(box->size.width.value * box->size.height.value * 0.2f))
                    << needle << " is selected";
                EXPECT_GE(g.pixels_in(*box, dark), before * 9 / 10) << needle << " is still legible";
            }
            ink.clear();
        };

        note_ink({ "Rich text gallery" });
        ui::Point<ui::Pixels> heading = g.text_box(sample, "Rich text gallery")->center();
        for (int count = 1; count <= 3; ++count) {
            g.win().simulate_click(heading, ui::MouseButton::Left, count);
        }
        g.f->redraw();
        EXPECT_EQ(sample.read(g.app()).multi_click_text(), "Rich text gallery");
        expect_readable();

        note_ink({ "A paragraph with", "inline code" });
        g.f->press("cmd-a");
        g.f->redraw();
        ASSERT_TRUE(sample.read(g.app()).all_selected());
        expect_readable();

        // Down to the table and the code block: the selection stays.
        g.f->press("escape");
        g.win().simulate_click(heading);
        g.f->redraw();
        ui::Bounds<ui::Pixels> bounds = sample.read(g.app()).bounds();
        g.win().simulate_scroll_wheel(bounds.center(), ui::ScrollDelta { ui::ScrollUnit::Pixels, 0, -300 });
        g.f->redraw();
        g.f->redraw();
        note_ink({ "apples", "return 0;" });
        g.f->press("cmd-a");
        g.f->redraw();
        expect_readable();
    }
}

// A match of "Find in document" is shown wherever it lies: in inline code, over the code's box,
// and in an inline object (the @ada mention), which is marked whole and scrolled into view.
TEST(GalleryView, TheFindBoxShowsMatchesInCodeAndInInlineObjects) {
    Gallery g(false);
    const auto& sample = g.view->read(g.app()).sample();
    // The current match's orange, also under the mention's translucent fill.
    auto marked = [&](ui::Bounds<ui::Pixels> box) {
        return g.pixels_in(box, [](ui::Rgba c) { return c.r > 0.75f && c.b < 0.5f && c.r - c.b > 0.35f; });
    };
    auto settle = [&] {
        for (int i = 0; i < 6; ++i) {
            g.f->t.platform.advance_clock(16ms);
            g.f->redraw();
        }
    };
    g.win().simulate_click({ ui::px(60), ui::px(46) });
    g.f->redraw();

    // The first of three: "inline code".
    g.f->press("i n l i n e");
    settle();
    EXPECT_EQ(g.view->read(g.app()).find_box().read(g.app()).match_count(), 3u);
    auto code = g.text_box(sample, "inline");
    ASSERT_TRUE(code);
    EXPECT_GT(marked(*code), int(code->size.width.value * code->size.height.value * 0.5f));

    for (int i = 0; i < 6; ++i) {
        g.f->press("backspace");
    }
    g.f->press("a d a");
    settle();
    EXPECT_EQ(g.view->read(g.app()).find_box().read(g.app()).match_count(), 1u);
    // The object stands right after this run of its paragraph.
    auto before = g.text_box(sample, "beside the text and ");
    ASSERT_TRUE(before) << "the paragraph is scrolled into view";
    ui::Bounds<ui::Pixels> object { { before->right(), before->top() }, { ui::px(60), before->size.height } };
    ui::Bounds<ui::Pixels> view = sample.read(g.app()).bounds();
    EXPECT_TRUE(view.contains(object.origin) && object.bottom() <= view.bottom()) << "in view";
    EXPECT_GT(marked(object), int(30 * object.size.height.value * 0.5f));
}

// A press in a field's frame, left of its first line, focuses that field with the caret where
// the line starts: what is typed next goes there, not into the field that had the focus.
TEST(GalleryFields, APressInAFieldsPaddingTypesIntoIt) {
    Gallery g(false);
    const FieldSamples& samples = g.view->read(g.app()).fields().read(g.app());
    const ui::Entity<velloc::InputBaseState> fields[] = { samples.tokens(), samples.notes(),
                                                          g.view->read(g.app()).code_editor() };
    const char* names[] = { "single-line field", "text area", "code editor" };
    for (size_t i = 0; i < std::size(fields); ++i) {
        SCOPED_TRACE(names[i]);
        g.click_in(fields[(i + 1) % std::size(fields)], 0);
        const velloc::InputBaseState& field = g.field(fields[i]);
        std::string before = field.value();
        ASSERT_TRUE(field.last_bounds);
        g.win().simulate_click({ field.last_bounds->origin.x - ui::px(4), g.point_in(fields[i], 0).y });
        g.settle();
        EXPECT_TRUE(g.f->window().is_focused(field.focus_handle));
        g.win().simulate_input("z");
        g.settle();
        EXPECT_EQ(field.value(), "z" + before);
    }
}

} // namespace
} // namespace quenza::gallery
