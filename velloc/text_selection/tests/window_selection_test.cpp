// The window selection driven through real frames and pointer events on the headless platform.

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "ui/elements/div.h"
#include "ui/elements/drag.h"
#include "ui/elements/scroll_handle.h"
#include "velloc/input/actions.h"
#include "velloc/tests/window_fixture.h"
#include "velloc/text_selection/tests/test_participant.h"
#include "velloc/text_selection/text_selection.h"

namespace velloc {
namespace {

using namespace std::chrono_literals;
using test::char_px;
using test::Participant;
using test::ParticipantElement;
using test::row_px;

ui::Point<ui::Pixels> at(float x, float y) {
    return { ui::px(x), ui::px(y) };
}

// Participants stacked in a column at the window's top-left, one row each unless their text has
// line breaks; `shown` leaves some out of the frame.
struct Stack {
    std::deque<Participant> participants;
    std::vector<bool> shown;
    std::optional<ui::FocusHandle> focus;
    std::unique_ptr<test::WindowFixture> f;

    explicit Stack(std::vector<std::string> texts, bool copy_handlers = true) {
        f = std::make_unique<test::WindowFixture>(
            [this](ui::Window&, ui::App&) {
                ui::Div column = ui::div().track_focus(*focus).flex().flex_col().size_full();
                for (size_t i = 0; i < participants.size(); ++i) {
                    if (shown[i]) {
                        column = std::move(column).child(ParticipantElement(participants[i]));
                    }
                }
                return ui::into_any_element(std::move(column));
            },
            true, ui::Size<ui::Pixels> { ui::px(400), ui::px(300) },
            [this, texts, copy_handlers](ui::App& app) {
                focus = app.new_focus_handle();
                for (const std::string& t : texts) {
                    participants.emplace_back(app, t, copy_handlers);
                    shown.push_back(true);
                }
            });
        f->focus(*focus);
    }
    ui::App& app() { return f->app(); }
    ui::HeadlessWindow& win() { return f->platform_window(); }
    void settle() { f->t.platform.run_until_parked(); }
    std::string selected(size_t i) { return participants[i].selected(app()); }
    std::optional<TextSelectionSnapshot> snapshot(size_t i) {
        return participants[i].handle.state().read(app()).snapshot;
    }
    ui::Entity<WindowSelectionState> state() {
        return *WindowSelectionState::existing(f->handle.window_id(), app());
    }
    // A shift-press at `from`, dragged to `to` before the release.
    void shift_click(ui::Point<ui::Pixels> from, std::optional<ui::Point<ui::Pixels>> to = {}) {
        ui::Modifiers shift { .shift = true };
        win().simulate_event(ui::MouseDownEvent { ui::MouseButton::Left, from, shift, 1 });
        ui::Point<ui::Pixels> end = to.value_or(from);
        if (to) {
            win().simulate_event(ui::MouseMoveEvent { end, ui::MouseButton::Left, shift });
        }
        win().simulate_event(ui::MouseUpEvent { ui::MouseButton::Left, end, shift, 1 });
        settle();
    }
    std::string copied() {
        f->press("cmd-c");
        auto item = app().read_from_clipboard();
        return item ? item->text().value_or("") : std::string();
    }
};

TEST(WindowSelection, PressAndDragSelectsAcrossParticipantsAndReleaseKeepsIt) {
    Stack s({ "alpha one", "bravo two", "charlie three" });
    // From the second character of the first row to the middle of the third row's fifth one.
    s.win().simulate_drag(at(char_px * 1 + 1, 10), at(char_px * 4 + 5, 50));
    s.settle();
    EXPECT_EQ(s.selected(0), "lpha one");
    EXPECT_EQ(s.selected(1), "bravo two");
    EXPECT_EQ(s.selected(2), "charl");
    EXPECT_EQ(s.snapshot(0)->span, 2);
    EXPECT_EQ(s.snapshot(1)->span, 3);
    EXPECT_EQ(s.snapshot(2)->span, 1);
    const ui::PixelBuffer& frame = s.win().last_frame();
    EXPECT_LT(frame.color(20, 30).r, 0.2F) << "the middle row is highlighted";
    EXPECT_GT(frame.color(char_px * 7, 50).r, 0.8F) << "the third row ends at the head";
    EXPECT_EQ(s.copied(), "lpha one\nbravo two\ncharl");
    EXPECT_FALSE(s.state().read(s.app()).window_auto_scroll().is_running());
}

// Two participants can register one hitbox (a view whose parts join separately); a point over it
// is on both, and the smaller one takes the end whichever registered first.
TEST(WindowSelection, ParticipantsSharingAHitboxBothCountAndTheSmallerTakesThePoint) {
    Stack s({ "ab", "a much longer line" });
    s.participants[0].hitbox_from = &s.participants[1];
    s.f->redraw();
    s.win().simulate_mouse_down(at(char_px * 6, 30));
    s.settle();
    const std::optional<SelectionEndpoint>& anchor = s.state().read(s.app()).anchor();
    ASSERT_TRUE(anchor.has_value());
    EXPECT_EQ(anchor->participant_id(), s.participants[0].handle.state().entity_id());
    EXPECT_TRUE(anchor->on_participant);
    EXPECT_FALSE(anchor->inside_text);
    s.win().simulate_mouse_up(at(char_px * 6, 30));
    s.settle();
}

TEST(WindowSelection, ADragThatNeverReachesTextLeavesNothingAfterRelease) {
    Stack s({ "short" });
    // Right of the text, then below every participant.
    s.win().simulate_drag(at(300, 10), at(300, 200));
    s.settle();
    EXPECT_FALSE(s.state().read(s.app()).anchor().has_value());
    EXPECT_FALSE(s.snapshot(0).has_value());
    // A drag that starts outside text and crosses it keeps the selection.
    s.win().simulate_drag(at(300, 10), at(char_px * 2, 10));
    s.settle();
    EXPECT_EQ(s.selected(0), "ort");
}

TEST(WindowSelection, MultiClicksSelectAWordOrALineAndOtherCountsNothing) {
    Stack s({ "hello brave world\nsecond line" });
    struct Case {
        int clicks;
        std::string expected;
    };
    const Case cases[] = {
        { 2, "brave" }, { 3, "hello brave world" }, { 7, "hello brave world" }, { 0, "" }
    };
    for (const Case& c : cases) {
        s.win().simulate_click(at(char_px * 6 + 3, 10), ui::MouseButton::Left, 2);
        s.settle();
        ASSERT_EQ(s.selected(0), "brave");
        s.win().simulate_click(at(char_px * 6 + 3, 10), ui::MouseButton::Left, c.clicks);
        s.settle();
        EXPECT_EQ(s.selected(0), c.expected) << c.clicks;
    }
    // A double click beyond the end of a line maps onto no character: nothing is selected.
    s.win().simulate_click(at(char_px * 15, 30), ui::MouseButton::Left, 2);
    s.settle();
    EXPECT_EQ(s.selected(0), "");
}

TEST(WindowSelection, ShiftPressKeepsTheAnchorOrStartsAfreshWhenItsParticipantIsGone) {
    Stack s({ "first row", "second row", "third row" });
    s.win().simulate_drag(at(1, 10), at(char_px * 3 + 1, 10));
    s.settle();
    ASSERT_EQ(s.selected(0), "fir");
    s.shift_click(at(char_px * 2 + 5, 50));
    EXPECT_EQ(s.selected(0), "first row");
    EXPECT_EQ(s.selected(2), "thi");

    // The anchor's participant leaves: a shift-press starts at the pointer.
    s.shown[0] = false;
    s.f->redraw();
    s.f->redraw();
    s.shift_click(at(char_px * 4 + 3, 10), at(char_px * 5 + 5, 10));
    EXPECT_EQ(s.selected(1), "nd");
}

TEST(WindowSelection, SpansFollowDocumentOrderKeysInBothDirections) {
    Stack s({ "k1", "k2", "k3", "k4", "k5", "k6", "k7", "k8" });
    auto spans = [&] {
        std::vector<int> out;
        for (size_t i = 0; i < s.participants.size(); ++i) {
            auto snap = s.snapshot(i);
            out.push_back(snap ? snap->span : -1);
        }
        return out;
    };
    // Keys follow paint order from 1: the third row has key 3, the seventh key 7.
    s.win().simulate_drag(at(1, 2 * row_px + 10), at(9, 6 * row_px + 10));
    s.settle();
    EXPECT_EQ(spans(), (std::vector<int> { -1, -1, 2, 3, 3, 3, 1, -1 }));
    // Dragged the other way the anchor's participant holds the end: the spans stay.
    s.win().simulate_drag(at(9, 6 * row_px + 10), at(1, 2 * row_px + 10));
    s.settle();
    EXPECT_EQ(spans(), (std::vector<int> { -1, -1, 2, 3, 3, 3, 1, -1 }));
    EXPECT_EQ(s.state().read(s.app()).anchor()->participant_id(),
              s.participants[6].handle.state().entity_id());
    // Both ends in one participant: only it, even when another one shares its key.
    s.participants[4].order = 3;
    s.f->redraw();
    s.win().simulate_drag(at(1, 2 * row_px + 10), at(12, 2 * row_px + 10));
    s.settle();
    EXPECT_EQ(spans(), (std::vector<int> { -1, -1, 0, -1, -1, -1, -1, -1 }));
    // Different participants with equal keys: treated as if the head came first.
    s.win().simulate_drag(at(1, 2 * row_px + 10), at(9, 4 * row_px + 10));
    s.settle();
    EXPECT_EQ(spans()[2], 1);
    EXPECT_EQ(spans()[4], 2);
}

TEST(WindowSelection, EqualEndsShowNothingAndEventsComeOnlyOnChange) {
    Stack s({ "one", "two", "three" });
    s.win().simulate_mouse_down(at(5, 10));
    s.settle();
    for (const Participant& p : s.participants) {
        EXPECT_FALSE(p.handle.state().read(s.app()).snapshot.has_value());
    }
    int third_before = s.participants[2].changed_events;
    s.win().simulate_mouse_move(at(13, 30));
    s.settle();
    s.win().simulate_mouse_move(at(17, 30));
    s.settle();
    s.win().simulate_mouse_up(at(17, 30));
    s.settle();
    // The third row was never reached and heard nothing; redraws repeat no events.
    EXPECT_EQ(s.participants[2].changed_events, third_before);
    int second = s.participants[1].changed_events;
    s.f->redraw();
    s.f->redraw();
    EXPECT_EQ(s.participants[1].changed_events, second);
}

TEST(WindowSelection, CopyJoinsParticipantsInKeyOrderAndSkipsBlankOnes) {
    Stack s({ "fifth", "first", "   ", "third" }, false);
    s.participants[0].order = 5;
    s.participants[1].order = 1;
    s.participants[2].order = 2;
    s.participants[3].order = 3;
    s.f->redraw();
    // From the second row (key 1) up to the first (key 5): every key in between is selected.
    s.win().simulate_drag(at(20, row_px + 10), at(10, 10));
    s.settle();
    EXPECT_EQ(TextSelection::selected_text(s.f->window(), s.app()), "first\nthird\nfifth");
    // Copy trims only the whole text; an empty selection lets Copy go on.
    s.win().simulate_click(at(300, 250));
    s.settle();
    s.app().write_to_clipboard(ui::ClipboardItem::plain("kept"));
    EXPECT_EQ(s.copied(), "kept");
}

TEST(WindowSelection, AParticipantThatStopsPaintingLeavesAndItsClearHandlerRunsAfterTheUpdate) {
    Stack s({ "stay", "leave" });
    s.win().simulate_drag(at(1, 10), at(20, 30));
    s.settle();
    ASSERT_TRUE(s.snapshot(1).has_value());
    int cleared = s.participants[1].cleared_events;
    int handled = s.participants[1].clear_handler_calls;
    s.shown[1] = false;
    s.f->redraw();
    s.f->redraw();
    EXPECT_EQ(s.participants[1].cleared_events, cleared + 1);
    EXPECT_EQ(s.participants[1].clear_handler_calls, handled + 1);
    EXPECT_FALSE(s.snapshot(1).has_value());
    EXPECT_FALSE(
        s.state().read(s.app()).participants().contains(s.participants[1].handle.state().entity_id()));
    // The head's participant is gone: the selection no longer resolves.
    EXPECT_FALSE(s.snapshot(0).has_value());
}

// Whether a participant takes part follows what each frame draws: one left out can no longer be
// selected or copied, and one drawn again joins at its place in the document.
TEST(WindowSelection, AParticipantLeftOutOfTheFrameIsNotCopiedAndOneDrawnAgainKeepsDocumentOrder) {
    Stack s({ "alpha", "bravo", "charlie" });
    s.shown[1] = false;
    s.f->redraw();
    s.f->redraw();
    // Two rows now: a drag over both takes the first and the third text only.
    s.win().simulate_drag(at(1, 10), at(char_px * 7 + 2, row_px + 10));
    s.settle();
    EXPECT_EQ(s.copied(), "alpha\ncharlie");
    EXPECT_FALSE(s.snapshot(1).has_value());
    TextSelection::select_all(s.f->window(), s.app());
    s.settle();
    EXPECT_EQ(s.copied(), "alpha\ncharlie");

    s.shown[1] = true;
    s.f->redraw();
    s.win().simulate_drag(at(1, 10), at(char_px * 7 + 2, row_px * 2 + 10));
    s.settle();
    EXPECT_EQ(s.selected(1), "bravo");
    EXPECT_EQ(s.snapshot(1)->span, 3);
    EXPECT_EQ(s.copied(), "alpha\nbravo\ncharlie");
    // A press inside the returned participant starts there.
    s.win().simulate_drag(at(char_px * 1 + 1, row_px + 10), at(char_px * 3 + 1, row_px + 10));
    s.settle();
    EXPECT_EQ(s.copied(), "ra");
}

// Frames without a selection take a short path; what the next press hits is still where each
// participant was last drawn: new rows, wider rows and participants moved down by them.
TEST(WindowSelection, APressHitsTheGeometryOfTheLastFrameWithoutASelection) {
    struct Case {
        size_t changed;
        std::string text;
        ui::Point<ui::Pixels> from;
        ui::Point<ui::Pixels> to;
        size_t selected;
        std::string expected;
    };
    const std::vector<Case> cases {
        { 0, "alpha\nalpha two", at(char_px * 6 + 1, row_px + 10), at(char_px * 9 - 1, row_px + 10), 0,
          "two" },
        { 0, "alpha\nalpha two", at(char_px * 1 + 1, row_px * 2 + 10), at(char_px * 3 + 1, row_px * 2 + 10),
          1, "ra" },
        { 1, "bravo and more", at(char_px * 10 + 1, row_px + 10), at(char_px * 14 - 1, row_px + 10), 1,
          "more" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        Stack s({ "alpha", "bravo", "charlie" });
        s.f->redraw();
        s.participants[c.changed].text = c.text;
        s.f->redraw();
        s.f->redraw();
        s.win().simulate_drag(c.from, c.to);
        s.settle();
        EXPECT_EQ(s.selected(c.selected), c.expected);
        EXPECT_EQ(s.copied(), c.expected);
    }
}

// A participant whose element still renders but that skips registering keeps its place and its
// selection; once its element stops rendering it leaves at the end of that frame.
TEST(WindowSelection, ARenderedParticipantStaysWithoutRegisteringUntilItsElementGoes) {
    Stack s({ "one", "two", "three" });
    s.win().simulate_drag(at(1, 10), at(char_px * 3, row_px * 2 + 10));
    s.settle();
    ui::EntityId middle = s.participants[1].handle.state().entity_id();
    int cleared = s.participants[1].cleared_events;
    s.participants[1].registers = false;
    s.f->redraw();
    s.f->redraw();
    EXPECT_TRUE(s.state().read(s.app()).participants().contains(middle));
    EXPECT_EQ(s.participants[1].cleared_events, cleared);
    EXPECT_EQ(s.copied(), "one\ntwo\nthr");

    s.shown[1] = false;
    s.f->redraw();
    EXPECT_FALSE(s.state().read(s.app()).participants().contains(middle));
    EXPECT_EQ(s.participants[1].cleared_events, cleared + 1);
    EXPECT_EQ(s.copied(), "one\nthr");
}

TEST(WindowSelection, ClosingTheWindowClearsEveryParticipantOnce) {
    Stack s({ "one", "two" });
    s.win().simulate_drag(at(1, 10), at(20, 30));
    s.settle();
    std::vector<std::pair<int, int>> before;
    for (const Participant& p : s.participants) {
        before.emplace_back(p.cleared_events, p.clear_handler_calls);
    }
    s.win().simulate_close();
    s.settle();
    for (size_t i = 0; i < s.participants.size(); ++i) {
        const Participant& p = s.participants[i];
        EXPECT_EQ(p.cleared_events, before[i].first + 1);
        EXPECT_EQ(p.clear_handler_calls, before[i].second + 1);
        EXPECT_FALSE(p.handle.state().read(s.app()).snapshot.has_value());
    }
}

TEST(WindowSelection, ADragPayloadKeepsMovesFromChangingTheSelection) {
    Stack s({ "drag payload" });
    s.win().simulate_mouse_down(at(1, 10));
    s.win().simulate_mouse_move(at(20, 10));
    s.settle();
    std::string before = s.selected(0);
    s.app().default_global<ui::DragState>().active = ui::ActiveDrag {};
    s.win().simulate_mouse_move(at(60, 10));
    s.settle();
    EXPECT_EQ(s.selected(0), before);
    s.app().default_global<ui::DragState>().active.reset();
    s.win().simulate_mouse_up(at(60, 10));
}

// A scroll container of eight one-row participants, 100 px high, at the window's top.
struct Scrolled {
    std::deque<Participant> participants;
    ui::ScrollHandle scroll;
    std::unique_ptr<test::WindowFixture> f;

    Scrolled() {
        f = std::make_unique<test::WindowFixture>(
            [this](ui::Window&, ui::App&) {
                ui::Div list = ui::div()
                                   .id("scroller")
                                   .track_scroll(scroll)
                                   .overflow_y_scroll()
                                   .flex()
                                   .flex_col()
                                   .w(ui::px(300))
                                   .h(ui::px(100));
                for (Participant& p : participants) {
                    list = std::move(list).child(ParticipantElement(p));
                }
                return ui::into_any_element(ui::div().size_full().child(std::move(list)));
            },
            true, ui::Size<ui::Pixels> { ui::px(400), ui::px(300) },
            [this](ui::App& app) {
                for (int i = 0; i < 8; ++i) {
                    participants.emplace_back(app, "row number " + std::to_string(i));
                }
            });
        f->redraw();
    }
};

TEST(WindowSelection, ADragAtTheBottomEdgeAutoScrollsAndKeepsSelecting) {
    Scrolled s;
    auto& win = s.f->platform_window();
    win.simulate_mouse_down(at(1, 10));
    win.simulate_mouse_move(at(40, 50));
    s.f->t.platform.run_until_parked();
    EXPECT_EQ(s.participants[1].selected(s.f->app()), "row number 1");
    // 11 px into the 16 px zone at the bottom edge: 11 / 96 x 52 + 12 px per tick.
    win.simulate_mouse_move(at(40, 95));
    s.f->t.platform.run_until_parked();
    auto state = *WindowSelectionState::existing(s.f->handle.window_id(), s.f->app());
    EXPECT_TRUE(state.read(s.f->app()).window_auto_scroll().is_running());
    EXPECT_NEAR(*state.read(s.f->app()).window_auto_scroll().delta(), 11.0F / 96 * 52 + 12, 1e-3);
    for (int tick = 0; tick < 3; ++tick) {
        s.f->t.platform.advance_clock(16ms);
        s.f->t.platform.run_until_parked();
    }
    EXPECT_LT(s.scroll.offset().y.value, -30);
    // The head follows the content scrolled in under the pointer.
    EXPECT_TRUE(s.participants[6].handle.state().read(s.f->app()).snapshot.has_value());
    const ui::PixelBuffer& frame = win.last_frame();
    EXPECT_LT(frame.color(20, 50).r, 0.2F);
    // Back in the middle: the task stops; release leaves no timer behind.
    win.simulate_mouse_move(at(40, 50));
    s.f->t.platform.run_until_parked();
    EXPECT_FALSE(state.read(s.f->app()).window_auto_scroll().is_running());
    win.simulate_mouse_move(at(40, 5));
    s.f->t.platform.run_until_parked();
    EXPECT_TRUE(state.read(s.f->app()).window_auto_scroll().is_running());
    win.simulate_mouse_up(at(40, 5));
    s.f->t.platform.run_until_parked();
    EXPECT_FALSE(state.read(s.f->app()).window_auto_scroll().is_running());
}

TEST(WindowSelection, AScrollableAnchorParticipantGetsAutoScrollRequestsInstead) {
    Stack s({ "scrolls itself", "below" });
    s.participants[0].scrollable = true;
    s.f->redraw();
    s.win().simulate_mouse_down(at(1, 5));
    // 10 px above the participant's bottom: (6 / 96) x 52 + 12.
    s.win().simulate_mouse_move(at(30, 10));
    s.settle();
    ASSERT_FALSE(s.participants[0].auto_scroll_requests.empty());
    EXPECT_FLOAT_EQ(*s.participants[0].auto_scroll_requests.back(), 15.25F);
    s.win().simulate_mouse_up(at(30, 10));
    s.settle();
    EXPECT_FALSE(s.participants[0].auto_scroll_requests.back().has_value());
    EXPECT_FALSE(s.state().read(s.app()).window_auto_scroll().is_running());
}

} // namespace
} // namespace velloc
