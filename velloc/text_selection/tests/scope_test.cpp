// Selection scopes through real frames: markers give participants their scope, and only the
// active scope's participants take part.

#include <gtest/gtest.h>

#include <deque>

#include "ui/elements/div.h"
#include "velloc/tests/window_fixture.h"
#include "velloc/text_selection/tests/test_participant.h"
#include "velloc/text_selection/text_selection.h"

namespace velloc {
namespace {

using test::Participant;
using test::ParticipantElement;

ui::Point<ui::Pixels> at(float x, float y) {
    return { ui::px(x), ui::px(y) };
}

TEST(TextSelectionScope, IdentifiersStartAtOneAndGrow) {
    // Other tests of this program may have taken some already; 0 is never handed out.
    TextSelectionScopeId a = TextSelectionScopeId::new_id();
    // The values are consecutive only because nothing else takes an identifier between the two
    // calls.
    TextSelectionScopeId b = TextSelectionScopeId::new_id();
    EXPECT_GE(a.value, 1u);
    EXPECT_EQ(b.value, a.value + 1);
}

// Rows: outside every marker, inside the outer marker, inside both, and in the outer again.
struct Nested {
    // A deque, because participants cannot be copied and the elements and callbacks hold
    // references to them: adding at the end leaves the existing ones in place.
    std::deque<Participant> participants;
    TextSelectionScopeId outer { TextSelectionScopeId::new_id() };
    TextSelectionScopeId inner { TextSelectionScopeId::new_id() };
    // Declared last and therefore destroyed first, while the participants and scopes its frame
    // builder uses still exist.
    std::unique_ptr<test::WindowFixture> f;

    Nested() {
        f = std::make_unique<test::WindowFixture>(
            [this](ui::Window&, ui::App&) {
                // The column is built from the inside out, but the scopes are pushed when the
                // finished tree runs its phases, outer before inner.
                ui::Div inner_column = ui::div().flex().flex_col().child(ParticipantElement(participants[2]));
                ui::Div outer_column =
                    ui::div()
                        .flex()
                        .flex_col()
                        .child(ParticipantElement(participants[1]))
                        .child(TextSelectionScopeMarker(ui::into_any_element(std::move(inner_column)), inner))
                        .child(ParticipantElement(participants[3]));
                return ui::into_any_element(ui::div()
                                                .flex()
                                                .flex_col()
                                                .child(ParticipantElement(participants[0]))
                                                .child(TextSelectionScopeMarker(
                                                    ui::into_any_element(std::move(outer_column)), outer)));
            },
            true, ui::Size<ui::Pixels> { ui::px(400), ui::px(300) },
            [this](ui::App& app) {
                // The frame builder indexes participants 0 to 3, so all four must be there before
                // it first runs.
                for (const char* t : { "root row", "outer row", "inner row", "outer again" }) {
                    participants.emplace_back(app, t);
                }
            });
        // Scopes are read from registrations made while painting, so a frame has to be drawn
        // before the tests look at them.
        f->redraw();
    }
    ui::App& app() { return f->app(); }
    // Dereferenced unchecked, so it needs a window whose selection state already exists.
    ui::Entity<WindowSelectionState> state() {
        return *WindowSelectionState::existing(f->handle.window_id(), app());
    }
    // Participants are keyed by the entity of their state; `at` throws for one that has not
    // registered, instead of giving a default scope.
    TextSelectionScopeId scope_of(size_t i) {
        return state()
            .read(app())
            .participants()
            .at(participants[i].handle.state().entity_id())
            .registration->scope;
    }
    bool selected(size_t i) { return participants[i].handle.state().read(app()).snapshot.has_value(); }
};

TEST(TextSelectionScope, ParticipantsTakeTheInnermostMarkersScope) {
    Nested n;
    EXPECT_EQ(n.scope_of(0), TextSelectionScopeId::root());
    EXPECT_EQ(n.scope_of(1), n.outer);
    EXPECT_EQ(n.scope_of(2), n.inner);
    // This row follows the inner marker, so it shows that leaving that marker brings the outer
    // scope back.
    EXPECT_EQ(n.scope_of(3), n.outer);
    // Between frames the stack is empty, as each of the marker's phases has popped what it pushed.
    EXPECT_FALSE(current_text_selection_scope(n.f->handle.window_id(), n.app()));
}

TEST(TextSelectionScope, OnlyTheActiveScopeTakesPartAndSwitchingClearsTheSelection) {
    Nested n;
    auto& win = n.f->platform_window();
    // Rows are 20 px high, so y 10 lies in the first and y 70 in the fourth: the drag spans all
    // four, and only the scope can keep a row out.
    win.simulate_drag(at(1, 10), at(40, 70));
    n.f->t.platform.run_until_parked();
    EXPECT_TRUE(n.selected(0));
    EXPECT_FALSE(n.selected(1)) << "not in the root scope, though between the ends";
    EXPECT_FALSE(n.selected(2));

    // Activating the scope already active keeps the selection.
    TextSelection::activate_scope(TextSelectionScopeId::root(), n.f->window(), n.app());
    EXPECT_TRUE(n.selected(0));

    // Compared as differences, since the first drag may already have raised the counts.
    int cleared = n.participants[0].cleared_events;
    int handled = n.participants[0].clear_handler_calls;
    TextSelection::activate_scope(n.outer, n.f->window(), n.app());
    n.f->t.platform.run_until_parked();
    EXPECT_FALSE(n.selected(0));
    EXPECT_EQ(n.participants[0].cleared_events, cleared + 1);
    EXPECT_EQ(n.participants[0].clear_handler_calls, handled + 1);
    // A drag from the root row over everything: the root row is no end, the outer rows are.
    win.simulate_drag(at(1, 10), at(40, 70));
    n.f->t.platform.run_until_parked();
    EXPECT_FALSE(n.selected(0));
    EXPECT_TRUE(n.selected(1));
    // The inner row lies between two selected rows and inside the outer marker, yet stays out: a
    // scope must match exactly, and being nested in the active one is not enough.
    EXPECT_FALSE(n.selected(2));
    EXPECT_TRUE(n.selected(3));
}

TEST(TextSelectionScope, AScopeActivatedBeforeTheStateExistsIsWhereItStarts) {
    test::WindowFixture f([](ui::Window&, ui::App&) { return ui::into_any_element(ui::div()); }, false);
    TextSelectionScopeId first = TextSelectionScopeId::new_id();
    TextSelectionScopeId second = TextSelectionScopeId::new_id();
    TextSelection::activate_scope(first, f.window(), f.app());
    // The second call replaces the first scope for this window; the two are not stacked.
    TextSelection::activate_scope(second, f.window(), f.app());
    EXPECT_EQ(TextSelection::selected_text(f.window(), f.app()), "");
    // The state is acquired only after both activations, so the scope it reports must have been
    // kept for the window until then.
    auto state = WindowSelectionState::acquire(f.handle.window_id(), f.app());
    EXPECT_EQ(state.read(f.app()).active_scope(), second);
}

} // namespace
} // namespace velloc
