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

} // namespace
} // namespace quenza::gallery
