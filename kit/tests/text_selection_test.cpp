// The window text selection around kit widgets: buttons take their press without starting a
// selection, and dialogs get a selection scope of their own.

#include <gtest/gtest.h>

#include <deque>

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

} // namespace
} // namespace kit
