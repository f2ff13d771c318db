// The gallery's code editor as a person uses it, on the headless platform through frames, keys
// and pointer events: completions while typing, Enter's indent, Ctrl+F, the hover, ghost text,
// the demo's warnings, code actions, go to definition, colours, semantic tokens and folds.
// Pictures at scale 1 and 2 when QUENZA_SCREENSHOT_DIR is set.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fmt/format.h>

#include "gallery/code_editor.h"
#include "kit/init.h"
#include "kit/popup_menu.h"
#include "ui/elements/accessibility.h"
#include "ui/elements/div.h"
#include "ui/elements/element_context.h"
#include "ui/tests/test_app.h"

namespace quenza::gallery {
namespace {

using namespace std::chrono_literals;
using velloc::InputBaseState;

constexpr float page_padding = 12;

struct EditorHost {
    ui::Entity<InputBaseState> field;
    ui::Subscription diagnostics;
    float height { 300 };

    ui::AnyElement render(ui::Window&, ui::Context<EditorHost>&) {
        return ui::into_any_element(ui::div()
                                        .size_full()
                                        .p(ui::px(page_padding))
                                        .bg(ui::white())
                                        .child(code_editor_element(field, height)));
    }
};

struct Gallery {
    ui::test::TestApp t;
    ui::WindowHandle handle;
    std::optional<ui::Entity<InputBaseState>> field;

    explicit Gallery(float editor_height = 300) {
        kit::init(t.app);
        ui::WindowOptions options;
        options.bounds = ui::Bounds<ui::Pixels> { {}, { ui::px(640), ui::px(340) } };
        handle = *kit::open_window<EditorHost>(t.app, options, [&](ui::Window& w, ui::App& app) {
            field = make_code_editor(w, app);
            return app.new_entity<EditorHost>([&](ui::Context<EditorHost>&) {
                return EditorHost { *field, keep_demo_diagnostics(*field, app), editor_height };
            });
        });
        settle();
    }

    ui::Window& window() { return t.window(handle); }
    const InputBaseState& state() { return field->read(t.app); }
    std::string text() { return state().value(); }
    void settle() {
        t.platform.run_until_parked();
        t.headless_window().request_frame();
        t.platform.run_until_parked();
    }
    void wait(std::chrono::milliseconds ms) {
        t.platform.advance_clock(ms);
        settle();
    }
    void keys(std::string_view keystrokes) {
        t.headless_window().simulate_keystrokes(keystrokes);
        settle();
    }
    void type(std::string_view text) {
        t.headless_window().simulate_input(text);
        settle();
    }
    size_t offset_of(std::string_view needle, size_t nth = 0) {
        std::string all = text();
        size_t at = all.find(needle);
        while (nth-- > 0) {
            at = all.find(needle, at + 1);
        }
        EXPECT_NE(at, std::string::npos) << needle;
        return at;
    }
    ui::Point<ui::Pixels> point_of(size_t offset) {
        const InputBaseState& s = state();
        auto at = s.line_and_position_for_offset(offset);
        EXPECT_TRUE(at && s.input_bounds);
        return { ui::px(s.input_bounds->origin.x.value + at->point.x.value + 3),
                 ui::px(s.input_bounds->origin.y.value + at->point.y.value + 6) };
    }
    // Where a byte offset is drawn as the editor is scrolled now, in window coordinates.
    ui::Point<ui::Pixels> shown_point_of(size_t offset) {
        const InputBaseState& s = state();
        auto at = s.line_and_position_for_offset(offset);
        EXPECT_TRUE(at && s.last_bounds);
        return { ui::px(s.last_bounds->origin.x.value + at->point.x.value + 3),
                 ui::px(s.last_bounds->origin.y.value + at->point.y.value + 6) };
    }
    // The painted caret's top and bottom in window coordinates.
    std::pair<float, float> caret_rows() {
        const InputBaseState& s = state();
        EXPECT_TRUE(s.last_layout->cursor_bounds);
        float top = s.last_layout->cursor_bounds->origin.y.value + s.scroll_handle.offset().y.value;
        return { top, top + s.last_layout->cursor_bounds->size.height.value };
    }
    void wheel_lines(float lines) {
        t.headless_window().simulate_scroll_wheel(point_of(offset_of("struct")),
                                                  { ui::ScrollUnit::Lines, 0, -lines });
        settle();
    }
    const ui::AccessibilityNode* first_menu_item() {
        for (const auto& node : ui::element_window(window()).accessibility().nodes()) {
            if (node.info.role == ui::Role::MenuItem) {
                return &node;
            }
        }
        return nullptr;
    }
    void click_at(size_t offset) {
        ui::Point<ui::Pixels> at = point_of(offset);
        at.x = at.x - ui::px(2);
        t.headless_window().simulate_click(at);
        settle();
    }
    // The chevron of the line holding `offset`, left of the line numbers' right edge.
    ui::Point<ui::Pixels> chevron_of(size_t offset) {
        ui::Point<ui::Pixels> line = point_of(offset);
        return { ui::px(state().input_bounds->origin.x.value + state().last_layout->gutter_width - 15),
                 line.y };
    }
    void shot(const std::string& name) {
        const char* folder = std::getenv("QUENZA_SCREENSHOT_DIR");
        if (!folder) {
            return;
        }
        for (float scale : { 1.0F, 2.0F }) {
            t.headless_window().simulate_resize(t.headless_window().bounds().size, scale);
            settle();
            EXPECT_TRUE(
                t.headless_window().save_png(fmt::format("{}/gallery_{}@{}x.png", folder, name, scale)));
        }
        t.headless_window().simulate_resize(t.headless_window().bounds().size, 1.0F);
        settle();
    }
};

TEST(GalleryCodeEditor, TypingCompletesWordsAndEnterIndents) {
    Gallery g;
    g.click_at(g.offset_of("if accent"));
    g.type("ac");
    ASSERT_TRUE(g.state().completion_menu_open) << "typing a word's first letters opens the menu";
    ASSERT_FALSE(g.state().completion_items.empty());
    EXPECT_EQ(g.state().completion_items[0].label, "accent");
    g.keys("enter");
    EXPECT_FALSE(g.state().completion_menu_open);
    EXPECT_NE(g.text().find("    accentif accent"), std::string::npos) << g.text();

    // Enter after an opening brace indents the new line by one level.
    g.click_at(g.offset_of("fn main() {") + 11);
    g.keys("enter");
    EXPECT_NE(g.text().find("fn main() {\n    \n    let accent"), std::string::npos)
        << "the new line is indented one level";
}

TEST(GalleryCodeEditor, CtrlFOpensTheSearchBarThatTakesTheKeys) {
    Gallery g;
    std::string before = g.text();
    g.click_at(g.offset_of("border"));
    g.keys("cmd-f");
    ASSERT_TRUE(g.state().search.panel_open);
    g.type("accent");
    EXPECT_EQ(g.text(), before) << "the query went to the bar, not into the code";
    EXPECT_GT(g.state().search.matcher.count(), 0u);
}

TEST(GalleryCodeEditor, HoverShowsMarkdownAboutTheWord) {
    Gallery g;
    g.t.headless_window().simulate_mouse_move(g.point_of(g.offset_of("accent", 1) + 2));
    g.wait(200ms);
    ASSERT_TRUE(g.state().hover.has_value());
    EXPECT_NE(g.state().hover->contents[0].value.find("### `accent`"), std::string::npos);
    g.shot("hover");
}

TEST(GalleryCodeEditor, GhostTextAfterLetIsAcceptedWithTab) {
    Gallery g;
    g.click_at(g.offset_of("if accent"));
    g.type("let ");
    g.wait(300ms);
    ASSERT_TRUE(g.state().inline_completion.has_value());
    EXPECT_EQ(g.state().inline_completion->insert_text, "value = 0;");
    g.keys("escape");
    EXPECT_FALSE(g.state().inline_completion.has_value()) << "Escape takes the ghost text away";
    g.keys("backspace");
    g.type(" ");
    g.wait(300ms);
    ASSERT_TRUE(g.state().inline_completion.has_value());
    g.keys("tab");
    EXPECT_NE(g.text().find("    let value = 0;if accent"), std::string::npos) << g.text();
}

TEST(GalleryCodeEditor, WarningsColoursAndSemanticTokensArrive) {
    Gallery g;
    size_t todo = g.offset_of("TODO");
    ASSERT_TRUE(g.state().diagnostics.for_offset(todo + 1).has_value());
    // An edit clears a field's diagnostics; the gallery publishes the demo's again.
    g.click_at(g.offset_of("struct"));
    g.type("x");
    EXPECT_TRUE(g.state().diagnostics.for_offset(todo + 1).has_value());
    g.wait(150ms);
    EXPECT_EQ(g.state().lsp->document_colors.size(), 2u);
    std::vector<std::string> names;
    for (const auto& token : g.state().lsp->semantic_tokens) {
        names.push_back(*token.second);
    }
    EXPECT_NE(std::find(names.begin(), names.end(), "function"), names.end()) << "println!( is a call";
    EXPECT_NE(std::find(names.begin(), names.end(), "type"), names.end()) << "Palette is a type";
    g.shot("colours");
}

TEST(GalleryCodeEditor, CodeActionsAndGoToDefinition) {
    Gallery g;
    size_t use = g.offset_of("accent", 2);
    g.click_at(use + 1);
    g.keys("cmd-.");
    ASSERT_TRUE(g.state().code_action_menu_open);
    EXPECT_EQ(g.state().code_action_items.back().action.title, "Add a TODO comment above");
    g.keys("escape");
    EXPECT_FALSE(g.state().code_action_menu_open);

    // Ctrl+click on a use selects the word where it first stands.
    ui::Modifiers command;
    command.platform = true;
    ui::Point<ui::Pixels> at = g.point_of(use + 2);
    g.t.headless_window().simulate_event(
        ui::PlatformInput { ui::MouseMoveEvent { at, std::nullopt, command, false } });
    g.settle();
    g.t.headless_window().simulate_event(
        ui::PlatformInput { ui::MouseDownEvent { ui::MouseButton::Left, at, command, 1 } });
    g.t.headless_window().simulate_event(
        ui::PlatformInput { ui::MouseUpEvent { ui::MouseButton::Left, at, command, 1 } });
    g.settle();
    size_t first = g.offset_of("accent");
    EXPECT_EQ(g.state().selections.active().range, (velloc::ByteRange { first, first + 6 }));
}

// The right-click menu offers the editor's entries; each runs on the word that was clicked.
TEST(GalleryCodeEditor, RightClickMenuGoesToDefinitionAndOpensCodeActions) {
    Gallery g;
    size_t use = g.offset_of("accent", 2);
    size_t first = g.offset_of("accent");
    auto right_click_and_choose = [&](const char* label) {
        g.t.headless_window().simulate_click(g.point_of(use + 2), ui::MouseButton::Right);
        g.settle();
        ASSERT_TRUE(kit::has_popup_menu(g.window(), g.t.app));
        const ui::AccessibilityTree& tree = ui::element_window(g.window()).accessibility();
        const ui::AccessibilityNode* definition = tree.find("Go to Definition");
        const ui::AccessibilityNode* actions = tree.find("Code Actions");
        ASSERT_TRUE(definition && actions);
        EXPECT_LT(definition->bounds.top().value, actions->bounds.top().value);
        const ui::AccessibilityNode* item = tree.find(label);
        g.t.headless_window().simulate_click(item->bounds.center());
        g.settle();
        EXPECT_FALSE(kit::has_popup_menu(g.window(), g.t.app));
    };

    right_click_and_choose("Go to Definition");
    EXPECT_EQ(g.state().selections.active().range, (velloc::ByteRange { first, first + 6 }));

    right_click_and_choose("Code Actions");
    ASSERT_TRUE(g.state().code_action_menu_open);
    EXPECT_EQ(g.state().code_action_items.back().action.title, "Add a TODO comment above");
}

TEST(GalleryCodeEditor, ChevronsFoldAndUnfoldBraceBlocks) {
    Gallery g;
    const auto& candidates = g.state().display_map.fold_map().candidates();
    ASSERT_EQ(candidates.size(), 3u) << "struct, fn and if blocks";
    EXPECT_EQ(candidates[0], (velloc::FoldRange { 2, 5 }));
    EXPECT_EQ(candidates[1], (velloc::FoldRange { 7, 13 }));
    size_t fn = g.offset_of("fn main");
    ui::Point<ui::Pixels> chevron = g.chevron_of(fn);
    g.t.headless_window().simulate_mouse_move(chevron);
    g.settle();
    g.t.headless_window().simulate_click(chevron);
    g.settle();
    EXPECT_TRUE(g.state().display_map.fold_map().is_folded_at(7));
    EXPECT_FALSE(g.state().display_map.buffer_line_to_display_row_range(9).has_value());
    g.shot("folds");

    // A block typed later folds too: its candidate arrives with the edits.
    g.click_at(g.offset_of("\nfn main"));
    g.keys("enter");
    g.type("fn later() {");
    g.keys("enter enter");
    auto line_of = [&](std::string_view needle) {
        return g.state().text().offset_to_point(g.offset_of(needle)).row;
    };
    EXPECT_TRUE(g.state().display_map.fold_map().has_candidate_at(line_of("fn later")));
    size_t main_line = line_of("fn main");
    EXPECT_TRUE(g.state().display_map.fold_map().is_folded_at(main_line))
        << "the fold below moved with its lines";

    g.t.headless_window().simulate_mouse_move(g.chevron_of(g.offset_of("fn main")));
    g.t.headless_window().simulate_click(g.chevron_of(g.offset_of("fn main")));
    g.settle();
    EXPECT_FALSE(g.state().display_map.fold_map().is_folded_at(main_line)) << "the second click unfolds";
}

// Scrolled by part of a line, the editor shows a line cut at its top and lays out lines below
// its bottom; their numbers, the cursor line's band and the chevrons (all shown while the
// pointer is on the gutter) are cut where the text is, and nothing is drawn outside the box.
TEST(GalleryCodeEditor, ScrolledGutterStaysInsideTheEditorBox) {
    constexpr float editor_height = 150;
    for (float scale : { 1.0F, 2.0F }) {
        SCOPED_TRACE(scale);
        Gallery g(editor_height);
        g.t.headless_window().simulate_resize(g.t.headless_window().bounds().size, scale);
        g.field->update(g.t.app, [](InputBaseState& s, InputBaseState::Cx& cx) {
            s.text_layout.editor_style.active_line = ui::hsla(0.6F, 0.8F, 0.5F, 1);
            cx.notify();
        });
        g.settle();
        size_t palette = g.offset_of("struct Palette");
        g.click_at(palette + 2);
        float lh = g.state().last_layout->line_height;
        g.t.headless_window().simulate_scroll_wheel(g.point_of(palette),
                                                    { ui::ScrollUnit::Pixels, 0, -2.5F * lh });
        g.settle();
        ASSERT_FLOAT_EQ(g.state().scroll_handle.offset().y.value, -2.5F * lh)
            << "the cursor line is cut in half at the top";
        ui::Point<ui::Pixels> gutter { ui::px(g.state().input_bounds->origin.x.value + 4),
                                       ui::px(page_padding + editor_height / 2) };
        g.t.headless_window().simulate_mouse_move(gutter);
        g.settle();
        g.shot("scrolled_gutter");
        g.t.headless_window().simulate_resize(g.t.headless_window().bounds().size, scale);
        g.settle();

        const ui::PixelBuffer& frame = g.t.headless_window().last_frame();
        ASSERT_EQ(frame.width(), static_cast<int>(640 * scale));
        float right = 640 - page_padding;
        float bottom = page_padding + editor_height;
        int outside = 0;
        int first_y = -1;
        for (int y = 0; y < frame.height(); ++y) {
            float ly = static_cast<float>(y) / scale;
            for (int x = 0; x < frame.width(); ++x) {
                float lx = static_cast<float>(x) / scale;
                if (lx >= page_padding && lx < right && ly >= page_padding && ly < bottom) {
                    continue;
                }
                ui::Rgba c = frame.color(x, y);
                if (c.r < 0.99F || c.g < 0.99F || c.b < 0.99F) {
                    ++outside;
                    first_y = first_y < 0 ? y : first_y;
                }
            }
        }
        EXPECT_EQ(outside, 0) << "pixels drawn outside the editor's box, the first on row " << first_y;

        // Nor does the cursor line's chevron, cut off at the top, take a press above the box.
        g.t.headless_window().simulate_click({ g.chevron_of(palette).x, ui::px(page_padding - 1) });
        g.settle();
        EXPECT_FALSE(g.state().display_map.fold_map().is_folded_at(2));
    }
}

// Rows of pixels that differ between two frames of the same size, in the columns from `left`
// to `right` (all when not given): first and last, or none.
std::optional<std::pair<int, int>> changed_rows(const ui::PixelBuffer& a, const ui::PixelBuffer& b,
                                                int left = 0, std::optional<int> right = {}) {
    std::optional<std::pair<int, int>> rows;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = left; x < right.value_or(a.width()); ++x) {
            ui::Rgba p = a.color(x, y);
            ui::Rgba q = b.color(x, y);
            if (p.r != q.r || p.g != q.g || p.b != q.b) {
                rows = std::pair { rows ? rows->first : y, y };
                break;
            }
        }
    }
    return rows;
}

// Scrolled by three lines, the editor still opens its menus under the caret's line as drawn,
// and the hover over the word under the pointer; a hover whose word scrolled out shows nothing.
TEST(GalleryCodeEditor, MenusAndHoverFollowTheScroll) {
    constexpr float editor_height = 150;
    for (float scale : { 1.0F, 2.0F }) {
        SCOPED_TRACE(scale);
        Gallery g(editor_height);
        g.t.headless_window().simulate_resize(g.t.headless_window().bounds().size, scale);
        g.settle();
        float lh = g.state().last_layout->line_height;

        // The hover, before anything has the focus (no caret blinks between the frames), once
        // the colours and tokens that come late have arrived.
        g.wait(200ms);
        g.wheel_lines(3);
        ASSERT_FLOAT_EQ(g.state().scroll_handle.offset().y.value, -3 * lh);
        size_t word = g.offset_of("border", 2);
        ui::Point<ui::Pixels> pointer = g.shown_point_of(word + 2);
        ASSERT_GT(pointer.y.value, page_padding + editor_height / 2) << "a word in the editor's lower half";
        g.t.headless_window().simulate_mouse_move(pointer);
        g.settle();
        ui::PixelBuffer plain = g.t.headless_window().last_frame();
        g.wait(200ms);
        ASSERT_TRUE(g.state().hover.has_value()) << "the lower rows of a scrolled editor take the hover";
        EXPECT_EQ(g.state().hover_range.start, word);
        // Under the pointer: the scrollbar that shows at the right edge does not count.
        auto column = static_cast<int>(pointer.x.value * scale);
        auto bubble = changed_rows(plain, g.t.headless_window().last_frame(), column - 4, column + 4);
        ASSERT_TRUE(bubble);
        // Above the word's row, or below it when there is no room above (shadows included).
        float bubble_top = static_cast<float>(bubble->first) / scale;
        float bubble_bottom = static_cast<float>(bubble->second + 1) / scale;
        float word_top = pointer.y.value - 6;
        bool above = std::abs(bubble_bottom - word_top) < lh;
        bool below = bubble_top >= word_top - 1 && bubble_top < word_top + 2 * lh;
        EXPECT_TRUE(above || below) << "the bubble spans " << bubble_top << " to " << bubble_bottom
                                    << " for a word's row at " << word_top;
        g.shot("hover_scrolled");

        g.wheel_lines(-3);

        // The completion menu under the caret's line as drawn.
        g.click_at(g.offset_of("    border: Colour"));
        g.wheel_lines(3);
        ASSERT_FLOAT_EQ(g.state().scroll_handle.offset().y.value, -3 * lh);
        g.type("p");
        ASSERT_TRUE(g.state().completion_menu_open);
        ASSERT_FLOAT_EQ(g.state().scroll_handle.offset().y.value, -3 * lh) << "typing kept the view";
        const ui::AccessibilityNode* item = g.first_menu_item();
        ASSERT_TRUE(item);
        auto [caret_top, caret_bottom] = g.caret_rows();
        float gap = item->bounds.origin.y.value - caret_bottom;
        EXPECT_GE(gap, 0) << "the menu covers the caret's line";
        EXPECT_LT(gap, lh) << "the menu opens rows below the caret";
        g.shot("completion_scrolled");
        g.keys("escape");

        // The code-action menu too.
        g.keys("cmd-.");
        ASSERT_TRUE(g.state().code_action_menu_open);
        item = g.first_menu_item();
        ASSERT_TRUE(item);
        gap = item->bounds.origin.y.value - g.caret_rows().second;
        EXPECT_GE(gap, 0);
        EXPECT_LT(gap, lh);
        g.shot("code_actions_scrolled");
        g.keys("escape");

        // The keys scroll the view away from a word with its hover up: the hover shows nothing.
        size_t colour = g.offset_of("Colour", 1);
        g.t.headless_window().simulate_mouse_move(g.shown_point_of(colour + 2));
        g.wait(200ms);
        ASSERT_TRUE(g.state().hover.has_value());
        ASSERT_EQ(g.state().hover_range.start, colour);
        g.keys("cmd-end");
        ASSERT_TRUE(g.state().hover.has_value());
        ASSERT_GT(g.state().last_layout->visible_lines.front(), 4u) << "the word's line is above the view";
        ui::PixelBuffer out_of_view = g.t.headless_window().last_frame();
        ui::Modifiers alt;
        alt.alt = true;
        g.t.headless_window().simulate_event(ui::PlatformInput {
            ui::MouseMoveEvent { g.shown_point_of(g.text().size()), std::nullopt, alt } });
        g.settle();
        ASSERT_FALSE(g.state().hover.has_value());
        EXPECT_FALSE(changed_rows(out_of_view, g.t.headless_window().last_frame()))
            << "a hover for text scrolled out of view was drawn";
        g.t.headless_window().simulate_event(ui::PlatformInput { ui::ModifiersChangedEvent {} });
    }
}

// The darkest pixel drawn over a piece of one row of text, at scale 1: the colour of its glyphs.
ui::Rgba ink_between(Gallery& g, size_t from, size_t to) {
    ui::Point<ui::Pixels> a = g.shown_point_of(from);
    ui::Point<ui::Pixels> b = g.shown_point_of(to);
    const ui::PixelBuffer& frame = g.t.headless_window().last_frame();
    float lh = g.state().last_layout->line_height;
    ui::Rgba darkest { 1, 1, 1, 1 };
    // Short of the end, where a caret may stand.
    for (int y = static_cast<int>(a.y.value - 6); y < static_cast<int>(a.y.value - 6 + lh); ++y) {
        for (int x = static_cast<int>(a.x.value - 3); x < static_cast<int>(b.x.value - 6); ++x) {
            ui::Rgba c = frame.color(x, y);
            if (c.r + c.g + c.b < darkest.r + darkest.g + darkest.b) {
                darkest = c;
            }
        }
    }
    return darkest;
}

void expect_same_ink(ui::Rgba a, ui::Rgba b, std::string_view what) {
    EXPECT_NEAR(a.r, b.r, 0.06) << what;
    EXPECT_NEAR(a.g, b.g, 0.06) << what;
    EXPECT_NEAR(a.b, b.b, 0.06) << what;
}

// Text after the frame's last coloured token is drawn in the text's colour, not in that
// token's: the rest of the println line, and letters typed on the last line.
TEST(GalleryCodeEditor, TextAfterTheLastColouredTokenKeepsTheTextColour) {
    Gallery g;
    size_t plain_use = g.offset_of("accent !=");
    ui::Rgba text_ink = ink_between(g, plain_use, plain_use + 6);
    size_t string_start = g.offset_of("\"{} on {}\"");
    ui::Rgba string_ink = ink_between(g, string_start + 1, string_start + 3);
    ASSERT_GT(std::abs(string_ink.r - text_ink.r) + std::abs(string_ink.g - text_ink.g) +
                  std::abs(string_ink.b - text_ink.b),
              0.2)
        << "strings have a colour of their own";
    size_t after_string = g.offset_of(", accent, border);") + 2;
    expect_same_ink(ink_between(g, after_string, after_string + 6), text_ink,
                    "the arguments after the string");

    // A type's name typed on the last line takes its colour; what follows it does not.
    g.click_at(g.text().size());
    g.type("Colour zzzz");
    g.wait(300ms);
    size_t typed = g.text().size() - 4;
    expect_same_ink(ink_between(g, typed, typed + 4), text_ink, "letters typed after a type's name");
}

// A paste of a thousand lines and more over everything shows the caret at once, at the end:
// the line numbers grow a digit, so the text wraps narrower than when the paste asked to scroll.
TEST(GalleryCodeEditor, ALongPasteOverEverythingShowsTheCaret) {
    for (size_t lines : { 800, 1000, 1200 }) {
        SCOPED_TRACE(lines);
        Gallery g(250);
        std::string pasted;
        for (size_t i = 0; i < lines; ++i) {
            // Lines of many lengths, the longer ones wrapping into two and three rows.
            pasted += std::string(20 + (i * 37) % 150, 'x') + " yy zz\n";
        }
        g.click_at(g.offset_of("struct"));
        g.t.platform.write_to_clipboard(ui::ClipboardItem::plain(pasted));
        g.keys("cmd-a cmd-v");
        ASSERT_EQ(g.text().size(), pasted.size());
        ASSERT_EQ(g.state().cursor_offset(), pasted.size());
        auto [top, bottom] = g.caret_rows();
        const ui::Bounds<ui::Pixels>& view = *g.state().input_bounds;
        EXPECT_GE(top, view.origin.y.value) << "the caret is above the view";
        EXPECT_LE(bottom, view.origin.y.value + view.size.height.value) << "the caret is below the view";
    }
}

// The hover ends when the pointer leaves the text, whether for the page beside the editor or
// out of the window; a menu opened under a hover that is still up is not covered by it.
TEST(GalleryCodeEditor, HoverEndsWhenThePointerLeavesTheText) {
    Gallery g;
    auto rest_on = [&](size_t offset) {
        g.t.headless_window().simulate_mouse_move(g.shown_point_of(offset));
        g.wait(200ms);
        ASSERT_TRUE(g.state().hover.has_value());
    };
    size_t word = g.offset_of("accent", 1) + 2;
    rest_on(word);
    g.t.headless_window().simulate_mouse_move({ ui::px(640 - page_padding / 2), ui::px(100) });
    g.settle();
    EXPECT_FALSE(g.state().hover.has_value()) << "the pointer went to the page beside the editor";

    rest_on(word);
    g.t.headless_window().simulate_event(
        ui::PlatformInput { ui::MouseExitEvent { { ui::px(300), ui::px(-1) }, {} } });
    g.settle();
    EXPECT_FALSE(g.state().hover.has_value()) << "the pointer left the window";

    // Typing on an empty line with the pointer resting on a word three lines below: the menu
    // opens over where the word's hover stands, and a click on its first item picks it.
    g.click_at(g.offset_of("\n\nfn main") + 1);
    rest_on(g.offset_of("border", 1) + 2);
    g.type("p");
    ASSERT_TRUE(g.state().completion_menu_open);
    const ui::AccessibilityNode* item = g.first_menu_item();
    ASSERT_TRUE(item);
    std::string label = *item->info.label;
    g.shot("completion_under_hover");
    g.t.headless_window().simulate_click({ item->bounds.center().x, item->bounds.origin.y + ui::px(4) });
    g.settle();
    EXPECT_FALSE(g.state().completion_menu_open);
    EXPECT_NE(g.text().find("\n" + label + "\nfn main"), std::string::npos) << g.text();
}

// Ctrl+click follows a word's definition also while a hover card is up, on the word the card
// tells of and on another one; the card closes with the jump.
TEST(GalleryCodeEditor, CtrlClickUnderAHoverCardGoesToTheDefinition) {
    struct Case {
        const char* rest_on;
        size_t rest_nth;
        size_t click_nth;
    };
    for (const Case& c : { Case { "accent", 2, 2 }, Case { "border", 2, 3 } }) {
        SCOPED_TRACE(c.rest_on);
        Gallery g;
        g.t.headless_window().simulate_mouse_move(g.point_of(g.offset_of(c.rest_on, c.rest_nth) + 2));
        g.wait(200ms);
        ASSERT_TRUE(g.state().hover.has_value());

        ui::Modifiers command;
        command.platform = true;
        ui::Point<ui::Pixels> at = g.point_of(g.offset_of("accent", c.click_nth) + 3);
        g.t.headless_window().simulate_event(
            ui::PlatformInput { ui::MouseMoveEvent { at, std::nullopt, command, false } });
        g.settle();
        ASSERT_FALSE(g.state().hover_definition.links->empty()) << "the word under Ctrl is a link";
        g.t.headless_window().simulate_event(
            ui::PlatformInput { ui::MouseDownEvent { ui::MouseButton::Left, at, command, 1 } });
        g.t.headless_window().simulate_event(
            ui::PlatformInput { ui::MouseUpEvent { ui::MouseButton::Left, at, command, 1 } });
        g.settle();
        size_t first = g.offset_of("accent");
        EXPECT_EQ(g.state().selections.active().range, (velloc::ByteRange { first, first + 6 }));
        EXPECT_FALSE(g.state().hover.has_value()) << "the card stayed up after the jump";
        EXPECT_TRUE(g.state().hover_definition.links->empty());
    }
}

// The warning's card stays while the pointer is elsewhere in the window, as the text's other
// hover feedback does not, and goes when the pointer leaves the window.
TEST(GalleryCodeEditor, WarningCardEndsWhenThePointerLeavesTheWindow) {
    Gallery g;
    g.t.headless_window().simulate_mouse_move(g.point_of(g.offset_of("TODO") + 1));
    g.settle();
    ASSERT_TRUE(g.state().hovered_diagnostic.has_value());
    ui::PixelBuffer with_card = g.t.headless_window().last_frame();

    g.t.headless_window().simulate_mouse_move({ ui::px(640 - page_padding / 2), ui::px(100) });
    g.settle();
    EXPECT_TRUE(g.state().hovered_diagnostic.has_value()) << "the pointer went to the page beside the editor";

    g.t.headless_window().simulate_event(
        ui::PlatformInput { ui::MouseExitEvent { { ui::px(300), ui::px(-1) }, {} } });
    g.settle();
    EXPECT_FALSE(g.state().hovered_diagnostic.has_value()) << "the pointer left the window";
    EXPECT_TRUE(changed_rows(with_card, g.t.headless_window().last_frame())) << "the card is still drawn";
}

} // namespace
} // namespace quenza::gallery
