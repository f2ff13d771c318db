// The window text selection around kit widgets: buttons take their press without starting a
// selection, and dialogs get a selection scope of their own.

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <string>

#include "kit/button.h"
#include "kit/dialog.h"
#include "kit/init.h"
#include "kit/window_layers.h"
#include "ui/tests/test_app.h"
#include "velloc/text_selection/tests/test_participant.h"
#include "velloc/text_selection/text_selection.h"

namespace kit {
namespace {

using velloc::test::Participant;
using velloc::test::ParticipantElement;

struct SelectableView {
    Participant* text;
    ui::AnyElement render(ui::Window&, ui::Context<SelectableView>&) {
        return ui::into_any_element(ui::div()
                                        .size_full()
                                        .flex()
                                        .flex_col()
                                        .gap(ui::px(40))
                                        .child(ParticipantElement(*text))
                                        .child(Button("ok").label("Press me")));
    }
};

struct Scene {
    // Declared first: their handlers may still be called while the app shuts down.
    std::deque<Participant> participants;
    ui::test::TestApp t;
    ui::WindowHandle handle;

    Scene() {
        init(t.app);
        participants.emplace_back(t.app, "behind the dialog");
        participants.emplace_back(t.app, "inside the dialog");
        ui::WindowOptions options;
        options.bounds = ui::Bounds<ui::Pixels> { {}, { ui::px(500), ui::px(400) } };
        handle = *open_window<SelectableView>(t.app, options, [this](ui::Window&, ui::App& app) {
            return app.new_entity<SelectableView>(
                [this](ui::Context<SelectableView>&) { return SelectableView { &participants[0] }; });
        });
        t.platform.run_until_parked();
    }
    ui::Window& window() { return t.window(handle); }
    ui::HeadlessWindow& win() { return t.headless_window(); }
    bool selected(size_t i) { return participants[i].handle.state().read(t.app).snapshot.has_value(); }
    ui::Bounds<ui::Pixels> bounds_of(size_t i) {
        auto state = *velloc::WindowSelectionState::existing(handle.window_id(), t.app);
        return state.read(t.app)
            .participants()
            .at(participants[i].handle.state().entity_id())
            .registration->bounds;
    }
    void select(size_t i) {
        ui::Bounds<ui::Pixels> b = bounds_of(i);
        win().simulate_drag(b.origin + ui::Point<ui::Pixels> { ui::px(1), ui::px(5) },
                            b.origin + ui::Point<ui::Pixels> { ui::px(60), ui::px(5) });
        t.platform.run_until_parked();
    }
};

TEST(KitTextSelection, AButtonPressClearsTheSelectionButStartsNone) {
    Scene s;
    s.select(0);
    ASSERT_TRUE(s.selected(0));
    ui::Bounds<ui::Pixels> text = s.bounds_of(0);
    // The button lies 40 px below the text row.
    s.win().simulate_drag(text.origin + ui::Point<ui::Pixels> { ui::px(10), ui::px(70) },
                          text.origin + ui::Point<ui::Pixels> { ui::px(10), ui::px(5) });
    s.t.platform.run_until_parked();
    EXPECT_FALSE(s.selected(0));
    auto state = *velloc::WindowSelectionState::existing(s.handle.window_id(), s.t.app);
    EXPECT_FALSE(state.read(s.t.app).anchor().has_value());
    EXPECT_EQ(velloc::TextSelection::selected_text(s.window(), s.t.app), "");
}

TEST(KitTextSelection, ADialogClearsTheSelectionBehindItAndSelectsInItsOwnScope) {
    Scene s;
    s.select(0);
    ASSERT_TRUE(s.selected(0));
    int handled = s.participants[0].clear_handler_calls;
    s.t.app.update([&] {
        open_dialog(s.window(), s.t.app, [&](Dialog d, ui::Window&, ui::App&) {
            return std::move(d).child(ParticipantElement(s.participants[1]));
        });
    });
    s.t.platform.run_until_parked();
    s.t.platform.advance_clock(std::chrono::milliseconds(300));
    s.t.platform.run_until_parked();
    EXPECT_FALSE(s.selected(0));
    EXPECT_GT(s.participants[0].clear_handler_calls, handled);
    s.select(1);
    EXPECT_TRUE(s.selected(1));
    EXPECT_FALSE(s.selected(0));
    EXPECT_EQ(velloc::TextSelection::selected_text(s.window(), s.t.app), "inside t");

    // Closing the dialog clears its selection and gives the root scope back.
    s.t.app.update([&] { close_dialog(s.window(), s.t.app); });
    s.t.platform.run_until_parked();
    EXPECT_FALSE(s.selected(1));
    s.select(0);
    EXPECT_TRUE(s.selected(0));
}

TEST(KitTextSelection, ALongPressSelectsAWordWithHandlesAndTheEditMenuCopies) {
    Scene s;
    using velloc::test::char_px;
    ui::Bounds<ui::Pixels> text = s.bounds_of(0);
    auto at = [&](float x, float y) { return text.origin + ui::Point<ui::Pixels> { ui::px(x), ui::px(y) }; };
    // Stray gesture events without a press change nothing.
    s.win().simulate_event(ui::LongPressEvent { ui::LongPressPhase::Changed, at(1, 5), at(60, 5), {} });
    s.win().simulate_event(ui::TouchDragEvent { ui::TouchPhase::Moved, at(1, 5), at(60, 5), {} });
    s.t.platform.run_until_parked();
    EXPECT_FALSE(s.selected(0));

    // "behind the dialog": a long press on "the" selects it.
    s.win().simulate_touch_down(at(char_px * 8 + 3, 10));
    s.t.platform.advance_clock(std::chrono::milliseconds(600));
    s.t.platform.run_until_parked();
    s.win().simulate_touch_up(at(char_px * 8 + 3, 10));
    s.t.platform.run_until_parked();
    EXPECT_EQ(s.participants[0].selected(s.t.app), "the");
    auto touch = velloc::TextSelection::touch_selection(s.window(), s.t.app);
    ASSERT_TRUE(touch);
    EXPECT_TRUE(touch->visible);
    EXPECT_FALSE(velloc::TouchSelectionSnapshot::is_empty(*touch));
    EXPECT_EQ(touch->start_caret.origin.x, text.origin.x + ui::px(char_px * 7));
    EXPECT_EQ(touch->end_caret.origin.x, text.origin.x + ui::px(char_px * 10));
    // The end handle's knob hangs below the caret.
    ui::Rgba knob = s.win().last_frame().color(int(touch->end_caret.origin.x.value),
                                               int(touch->end_caret.bottom().value) + 5);
    EXPECT_GT(knob.r, 0.9F);
    EXPECT_LT(knob.b, 0.2F);

    // Dragging the end handle to the end of "dialog" extends the selection.
    ui::Point<ui::Pixels> grab { touch->end_caret.origin.x, touch->end_caret.bottom() + ui::px(5) };
    s.win().simulate_touch_down(grab);
    s.win().simulate_touch_move(grab + ui::Point<ui::Pixels> { ui::px(30), ui::px(0) });
    s.win().simulate_touch_move(grab + ui::Point<ui::Pixels> { ui::px(char_px * 7 - 2), ui::px(0) });
    s.win().simulate_touch_up(grab + ui::Point<ui::Pixels> { ui::px(char_px * 7 - 2), ui::px(0) });
    s.t.platform.run_until_parked();
    EXPECT_EQ(s.participants[0].selected(s.t.app), "the dialog");
    touch = velloc::TextSelection::touch_selection(s.window(), s.t.app);
    ASSERT_TRUE(touch && touch->visible);

    // The menu sits below the selection (there is no room above it); Copy is its first button.
    ui::Bounds<ui::Pixels> around = *velloc::TouchSelectionSnapshot::bounds(*touch);
    s.win().simulate_click({ around.left() + ui::px(16), around.bottom() + ui::px(26) });
    s.t.platform.run_until_parked();
    ASSERT_TRUE(s.t.app.read_from_clipboard());
    EXPECT_EQ(s.t.app.read_from_clipboard()->text(), "the dialog");
    EXPECT_FALSE(velloc::TextSelection::touch_selection(s.window(), s.t.app)->visible);
    EXPECT_TRUE(s.selected(0)) << "copying keeps the selection";
}

// Three paragraphs of drawn text in a kit window at a given scale, for looking at the selection.
struct Paragraphs {
    std::deque<Participant> participants;
    ui::test::TestApp t;
    ui::WindowHandle handle;

    explicit Paragraphs(float scale) {
        init(t.app);
        for (const char* text : { "The first paragraph holds one line.", "A second one\nruns over two lines.",
                                  "And a third closes the page." }) {
            participants.emplace_back(t.app, text);
            participants.back().paints_text = true;
        }
        t.platform.set_scale_factor(scale);
        ui::WindowOptions options;
        options.bounds = ui::Bounds<ui::Pixels> { {}, { ui::px(420), ui::px(260) } };
        handle = *open_window<Column>(t.app, options, [this](ui::Window&, ui::App& app) {
            return app.new_entity<Column>([this](ui::Context<Column>&) { return Column { &participants }; });
        });
        t.platform.run_until_parked();
    }
    struct Column {
        std::deque<Participant>* participants;
        ui::AnyElement render(ui::Window&, ui::Context<Column>&) {
            ui::Div column = ui::div().size_full().flex().flex_col().gap(ui::px(12)).p(ui::px(60));
            for (Participant& p : *participants) {
                column = std::move(column).child(ParticipantElement(p));
            }
            return ui::into_any_element(std::move(column));
        }
    };
    ui::Window& window() { return t.window(handle); }
    ui::HeadlessWindow& win() { return t.headless_window(); }
    ui::Point<ui::Pixels> origin_of(size_t i) {
        auto state = *velloc::WindowSelectionState::existing(handle.window_id(), t.app);
        return state.read(t.app)
            .participants()
            .at(participants[i].handle.state().entity_id())
            .registration->bounds.origin;
    }
    // The point in the middle of character `column` of row `row` of paragraph `i`.
    ui::Point<ui::Pixels> char_at(size_t i, size_t column, size_t row = 0) {
        using velloc::test::char_px;
        using velloc::test::row_px;
        return origin_of(i) + ui::Point<ui::Pixels> { ui::px(char_px * (float(column) + 0.5F)),
                                                      ui::px(row_px * (float(row) + 0.5F)) };
    }
    // The colour of the device pixel under a window point.
    ui::Rgba color_at(ui::Point<ui::Pixels> p) {
        float scale = win().scale_factor();
        return win().last_frame().color(int(p.x.value * scale), int(p.y.value * scale));
    }
    void shot(const std::string& name) {
        if (const char* folder = std::getenv("QUENZA_SCREENSHOT_DIR")) {
            float scale = win().scale_factor();
            EXPECT_TRUE(win().save_png(std::string(folder) + "/" + name + "_scale" +
                                       std::to_string(int(scale)) + ".png"));
        }
    }
};

bool is_highlight(ui::Rgba c) {
    return c.b > 0.8F && c.r < 0.5F;
}

// A drag from the middle of the first paragraph into the third, and a long press with its
// handles and edit menu, at scale 1 and 2: the highlight covers the dragged characters only,
// the knobs hang at the selection's ends and the menu sits above the selection.
TEST(KitTextSelection, TheSelectionLooksRightAtEachScale) {
    for (float scale : { 1.0F, 2.0F }) {
        SCOPED_TRACE(scale);
        Paragraphs s(scale);
        // From "paragraph" in the first to "third" in the last.
        s.win().simulate_drag(s.char_at(0, 10) - ui::Point<ui::Pixels> { ui::px(3), ui::px(0) },
                              s.char_at(2, 11) - ui::Point<ui::Pixels> { ui::px(3), ui::px(0) });
        s.t.platform.run_until_parked();
        EXPECT_EQ(velloc::TextSelection::selected_text(s.window(), s.t.app),
                  "paragraph holds one line.\nA second one\nruns over two lines.\nAnd a third");
        s.shot("selection_drag");
        EXPECT_FALSE(
            is_highlight(s.color_at(s.char_at(0, 9) - ui::Point<ui::Pixels> { ui::px(2), ui::px(0) })));
        EXPECT_TRUE(
            is_highlight(s.color_at(s.char_at(0, 10) + ui::Point<ui::Pixels> { ui::px(-3), ui::px(-8) })));
        EXPECT_TRUE(
            is_highlight(s.color_at(s.char_at(1, 0, 1) + ui::Point<ui::Pixels> { ui::px(-3), ui::px(-8) })));
        EXPECT_TRUE(
            is_highlight(s.color_at(s.char_at(2, 10) + ui::Point<ui::Pixels> { ui::px(3), ui::px(-8) })));
        EXPECT_FALSE(is_highlight(s.color_at(s.char_at(2, 11))));

        // A long press on "second" selects it with handles and the edit menu.
        s.win().simulate_touch_down(s.char_at(1, 4));
        s.t.platform.advance_clock(std::chrono::milliseconds(600));
        s.t.platform.run_until_parked();
        s.win().simulate_touch_up(s.char_at(1, 4));
        s.t.platform.run_until_parked();
        EXPECT_EQ(velloc::TextSelection::selected_text(s.window(), s.t.app), "second");
        auto touch = velloc::TextSelection::touch_selection(s.window(), s.t.app);
        ASSERT_TRUE(touch && touch->visible);
        s.shot("selection_touch");
        // Knobs: above the start caret, below the end caret.
        ui::Rgba start_knob =
            s.color_at(touch->start_caret.origin + ui::Point<ui::Pixels> { ui::px(0), ui::px(-5) });
        ui::Rgba end_knob = s.color_at({ touch->end_caret.origin.x, touch->end_caret.bottom() + ui::px(5) });
        EXPECT_GT(start_knob.r, 0.9F);
        EXPECT_GT(end_knob.r, 0.9F);
        // The menu's Copy button lies above the selection, clear of the start knob.
        ui::Bounds<ui::Pixels> around = *velloc::TouchSelectionSnapshot::bounds(*touch);
        s.win().simulate_click({ around.left() + ui::px(16), around.top() - ui::px(26) });
        s.t.platform.run_until_parked();
        ASSERT_TRUE(s.t.app.read_from_clipboard());
        EXPECT_EQ(s.t.app.read_from_clipboard()->text(), "second");
    }
}

// A word at the right end of a line: the menu would stick out of the window at the word's left
// edge, so it moves in until it fits.
TEST(KitTextSelection, TheEditMenuStaysInsideTheWindow) {
    Paragraphs s(1);
    s.win().simulate_touch_down(s.char_at(0, 31));
    s.t.platform.advance_clock(std::chrono::milliseconds(600));
    s.t.platform.run_until_parked();
    s.win().simulate_touch_up(s.char_at(0, 31));
    s.t.platform.run_until_parked();
    ASSERT_EQ(velloc::TextSelection::selected_text(s.window(), s.t.app), "line");
    const ui::AccessibilityNode* select_all =
        ui::element_window(s.window()).accessibility().find("Select All");
    ASSERT_NE(select_all, nullptr);
    EXPECT_LE(select_all->bounds.right(), ui::px(420));
    EXPECT_GT(select_all->bounds.left(), ui::px(0));
    s.win().simulate_click(select_all->bounds.center());
    s.t.platform.run_until_parked();
    EXPECT_EQ(velloc::TextSelection::selected_text(s.window(), s.t.app),
              "The first paragraph holds one line.");
}

} // namespace
} // namespace kit
