// Dialogs and sheets on the headless platform: the one close order (ask, report, callbacks),
// presses outside, and focus traps cycling Tab inside them.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "velloc/actions.h"
#include "velloc/button.h"
#include "velloc/dialog.h"
#include "velloc/focus_trap.h"
#include "velloc/input/actions.h"
#include "velloc/sheet.h"
#include "velloc/tests/window_fixture.h"
#include "velloc/text_selection/tests/test_participant.h"

namespace velloc {
namespace {

using Log = std::vector<std::string>;

// The switch has no default, so a compiler that warns about unhandled enumerators can point here
// when a reason is added. The return after it covers a value outside the enumeration, so the
// function returns a string on every path.
const char* reason_name(DialogChangeReason reason) {
    switch (reason) {
    case DialogChangeReason::Trigger:
        return "trigger";
    case DialogChangeReason::Backdrop:
        return "backdrop";
    case DialogChangeReason::Cancel:
        return "cancel";
    case DialogChangeReason::Confirm:
        return "confirm";
    }
    return "";
}

// A window with a press-recording area behind a dialog whose panel (100×60) sits in the
// middle of the 400×300 window.
struct DialogScene {
    // The handle's listener, the dialog's callbacks and the area behind all append here in the
    // order they run. Comparing the whole log therefore checks which callbacks ran, that no others
    // did, and their order.
    Log log;
    // Starts open, so the cases can close the dialog without a trigger opening it first.
    DialogHandle handle { true };
    // Empty until show() creates the fixture, because a focus handle comes from an App. The
    // builder dereferences it, so the fixture's setup callback has to fill it before the first
    // build.
    std::optional<ui::FocusHandle> focus;
    // This is the value on_cancel returns: true lets the close go on, false refuses it and leaves
    // the dialog open. veto_ok works the same way for on_ok.
    bool veto_cancel { true };
    bool veto_ok { true };
    bool alert { false };
    bool keyboard { true };
    bool content_occludes { true };
    ui::Pixels backdrop_top { 0 };
    // Declared last and so destroyed first, while the log, the handle and the flags that the
    // window's callbacks use still exist. Those callbacks capture this, so a scene must stay at
    // one address for its whole life.
    std::unique_ptr<test::WindowFixture> f;

    DialogScene() {
        handle.on_change([this](bool open, DialogChangeReason reason, ui::Window&, ui::App&) {
            log.push_back(fmt::format("change {} {}", open, reason_name(reason)));
        });
    }
    // The builder reads the flags whenever it runs, so a case has to set them before calling this
    // to have them in the first frame.
    void show() {
        f = std::make_unique<test::WindowFixture>(
            [this](ui::Window&, ui::App& app) {
                // into_dialog() gives the alert the same type as a plain dialog, so both go
                // through the one chain of settings and callbacks below.
                Dialog dialog = alert ? AlertDialog(app).into_dialog() : Dialog(app);
                dialog =
                    std::move(dialog)
                        .handle(handle)
                        .focus_handle(*focus)
                        .keyboard(keyboard)
                        .backdrop_top(backdrop_top)
                        .backdrop(ui::div().size_full())
                        .content(
                            ui::div()
                                .when(content_occludes, [](ui::Div d) { return std::move(d).occlude(); })
                                .w(ui::px(100))
                                .h(ui::px(60))
                                .child(DialogClose().trigger(Button("close").w(ui::px(20)).h(ui::px(20)))))
                        .on_cancel([this](const ui::ClickEvent&, ui::Window&, ui::App&) {
                            // Logged before the answer is returned, so a refused attempt still
                            // leaves "cancel?" as its only entry.
                            log.push_back("cancel?");
                            return veto_cancel;
                        })
                        .on_ok([this](const ui::ClickEvent&, ui::Window&, ui::App&) {
                            log.push_back("ok?");
                            return veto_ok;
                        })
                        .request_close([this](bool confirmed, ui::Window&, ui::App&) {
                            // The cases expect true here after Enter and false after Escape, a
                            // backdrop press or the close control.
                            log.push_back(fmt::format("request {}", confirmed));
                        })
                        .on_close(
                            [this](const ui::ClickEvent&, ui::Window&, ui::App&) { log.push_back("close"); });
                // The recording area fills the window and is the dialog's parent, so a press that
                // gets past the dialog adds "behind". An empty log after a click means that the
                // press was swallowed and that nothing was asked to close.
                return ui::into_any_element(
                    ui::div()
                        .id("behind")
                        .size_full()
                        .on_any_mouse_down([this](const ui::MouseDownEvent&, ui::Window&, ui::App&) {
                            log.push_back("behind");
                        })
                        .child(std::move(dialog)));
            },
            true, ui::Size<ui::Pixels> { ui::px(400), ui::px(300) },
            [this](ui::App& app) { focus = app.new_focus_handle(); });
        // The key cases need focus on the dialog's own handle, so that a key press starts from the
        // dialog and not from the area around it.
        f->focus(*focus);
    }
};

// An accepted close runs in four steps: the question, the handle's change, request_close, then
// on_close. A refusal stops after the question, so the handle stays open and the later callbacks
// stay silent. Enter asks on_ok, while Escape, the backdrop and the close control ask on_cancel;
// that is why Enter still closes while cancel refuses.
TEST(Dialog, ClosesInOneOrderForEveryCause) {
    // setup runs on a scene without a window and may only change its flags. act runs after show()
    // and may use the fixture.
    struct Case {
        const char* name;
        std::function<void(DialogScene&)> setup;
        std::function<void(DialogScene&)> act;
        Log expected;
        bool stays_open;
    };
    auto key = [](const char* k) { return [k](DialogScene& s) { s.f->press(k); }; };
    auto click = [](float x, float y, ui::MouseButton button = ui::MouseButton::Left) {
        // Captures by value because the returned function runs long after click() has returned;
        // references to its parameters would dangle by then.
        return [=](DialogScene& s) {
            s.f->platform_window().simulate_click({ ui::px(x), ui::px(y) }, button);
        };
    };
    auto none = [](DialogScene&) {};
    // The 100×60 panel centred in 400×300 covers x 150 to 250 and y 120 to 180, with the 20×20
    // close control in its top left corner. So (160, 130) hits the control, (200, 170) hits the
    // panel clear of the control, and (20, 20) lies outside. With backdrop_top at 50, y 20 is
    // above the backdrop and the press reaches the area behind.
    Case cases[] = {
        { "escape",
          none,
          key("escape"),
          { "cancel?", "change false cancel", "request false", "close" },
          false },
        { "escape refused",
          [](DialogScene& s) { s.veto_cancel = false; },
          key("escape"),
          { "cancel?" },
          true },
        { "enter", none, key("enter"), { "ok?", "change false confirm", "request true", "close" }, false },
        { "enter refused", [](DialogScene& s) { s.veto_ok = false; }, key("enter"), { "ok?" }, true },
        { "enter while cancel refuses",
          [](DialogScene& s) { s.veto_cancel = false; },
          key("enter"),
          { "ok?", "change false confirm", "request true", "close" },
          false },
        { "backdrop left press",
          none,
          click(20, 20),
          { "cancel?", "change false backdrop", "request false", "close" },
          false },
        { "backdrop refused",
          [](DialogScene& s) { s.veto_cancel = false; },
          click(20, 20),
          { "cancel?" },
          true },
        { "backdrop right press is swallowed", none, click(20, 20, ui::MouseButton::Right), {}, true },
        { "press on the panel", none, click(200, 170), {}, true },
        // The content is the dialog's own even where it lets the pointer through to what is behind.
        { "press on a panel that lets the pointer through",
          [](DialogScene& s) { s.content_occludes = false; },
          click(200, 170),
          { "behind" },
          true },
        { "press above the backdrop top reaches behind",
          [](DialogScene& s) { s.backdrop_top = ui::px(50); },
          click(20, 20),
          { "behind" },
          true },
        { "alert ignores presses outside", [](DialogScene& s) { s.alert = true; }, click(20, 20), {}, true },
        { "alert closes on escape",
          [](DialogScene& s) { s.alert = true; },
          key("escape"),
          { "cancel?", "change false cancel", "request false", "close" },
          false },
        { "close control",
          none,
          click(160, 130),
          { "cancel?", "change false cancel", "request false", "close" },
          false },
        { "no keys without the keyboard flag",
          [](DialogScene& s) { s.keyboard = false; },
          key("escape"),
          {},
          true },
        { "close control without the keyboard flag",
          [](DialogScene& s) { s.keyboard = false; },
          click(160, 130),
          { "cancel?", "change false cancel", "request false", "close" },
          false },
    };
    for (const Case& c : cases) {
        // Each case gets a new scene, since an earlier one may have closed its handle and filled
        // its log.
        DialogScene scene;
        c.setup(scene);
        scene.show();
        // Read after show() has set the focus and before the action, so it is the value that
        // closing has to leave alone. The dereference needs a focused element to exist.
        ui::FocusId focused = *scene.f->window().focused_id();
        c.act(scene);
        EXPECT_EQ(scene.log, c.expected) << c.name;
        // Checked apart from the log: the log shows what was reported, this shows the state the
        // handle ended in.
        EXPECT_EQ(scene.handle.is_open(), c.stays_open) << c.name;
        // Closing moves no focus (a press on the close control focuses that control).
        if (std::string_view(c.name).find("close control") == std::string_view::npos) {
            EXPECT_EQ(scene.f->window().focused_id(), focused) << c.name;
        }
    }
}

TEST(Dialog, HandleReportsOnlyRealChanges) {
    test::WindowFixture f([](ui::Window&, ui::App&) { return ui::into_any_element(ui::div()); });
    DialogHandle handle(false);
    int calls = 0;
    handle.on_change([&](bool, DialogChangeReason, ui::Window&, ui::App&) { ++calls; });
    // The handle starts closed. Opening it is a change, opening it again is not, and closing it is
    // a change, so three calls give two reports.
    f.app().update([&] {
        handle.set_open(true, DialogChangeReason::Trigger, f.window(), f.app());
        handle.set_open(true, DialogChangeReason::Trigger, f.window(), f.app());
        handle.set_open(false, DialogChangeReason::Cancel, f.window(), f.app());
    });
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(handle.is_open());
}

// The press alone has to open the dialog, so the first check comes before the button is released.
// "behind" must stay out of the log, which shows that the trigger keeps the press from the area
// around it.
TEST(Dialog, TriggerOpensOnAPressAndKeepsIt) {
    Log log;
    DialogHandle handle(false);
    handle.on_change([&](bool open, DialogChangeReason reason, ui::Window&, ui::App&) {
        log.push_back(fmt::format("change {} {}", open, reason_name(reason)));
    });
    test::WindowFixture f([&](ui::Window&, ui::App& app) {
        return ui::into_any_element(
            ui::div()
                .id("behind")
                .size_full()
                .on_any_mouse_down(
                    [&](const ui::MouseDownEvent&, ui::Window&, ui::App&) { log.push_back("behind"); })
                .child(DialogTrigger(ui::div().w(ui::px(40)).h(ui::px(20)))
                           .handle(handle)
                           .on_open([&](ui::Window&, ui::App&) { log.push_back("opened"); }))
                .child(Dialog(app).handle(handle).content(ui::div().w(ui::px(10)).h(ui::px(10)))));
    });
    f.platform_window().simulate_mouse_down({ ui::px(10), ui::px(10) });
    // The order matters: the handle reports its change before the trigger calls on_open.
    EXPECT_EQ(log, (Log { "change true trigger", "opened" }));
    EXPECT_TRUE(handle.is_open());
    f.platform_window().simulate_mouse_up({ ui::px(10), ui::px(10) });
    // Open already: the handle reports nothing new.
    f.platform_window().simulate_mouse_down({ ui::px(10), ui::px(10) });
    // The second press adds "opened" without a change, so on_open runs for each press on the
    // trigger, even when the handle was already open.
    EXPECT_EQ(log, (Log { "change true trigger", "opened", "opened" }));
}

// Tab order: a, b behind the dialog; x, y, z in it.
struct TrapScene {
    std::vector<ui::FocusHandle> behind;
    std::vector<ui::FocusHandle> inside;
    // Optional so that a test can let go of the scene's handle while the window lives on. While
    // dialog_open is true the builder dereferences it, so set dialog_open to false before
    // resetting it.
    std::optional<ui::FocusHandle> dialog_focus;
    bool dialog_open { true };
    bool sheet { false };
    // Declared last for the same reason as in DialogScene: the builder uses the members above
    // through this.
    std::unique_ptr<test::WindowFixture> f;

    explicit TrapScene(int inside_count, bool use_sheet = false) : sheet(use_sheet) {
        f = std::make_unique<test::WindowFixture>(
            [this](ui::Window&, ui::App& app) {
                // The buttons behind are added before the dialog or sheet, which puts them first
                // in the Tab order. Each button tracks a handle from the vectors, so focused() can
                // recognise it later by id.
                ui::Div content = ui::div().flex().flex_row();
                for (size_t i = 0; i < behind.size(); ++i) {
                    content = std::move(content).child(Button(ui::ElementId("behind", i))
                                                           .track_focus(behind[i])
                                                           .w(ui::px(20))
                                                           .h(ui::px(20)));
                }
                // Built even when the dialog is closed, but then never added to the content. The
                // inside handles still exist in that case, with no element on screen to stop at.
                ui::Div panel = ui::div().occlude().flex().flex_row();
                for (size_t i = 0; i < inside.size(); ++i) {
                    panel = std::move(panel).child(Button(ui::ElementId("inside", i))
                                                       .track_focus(inside[i])
                                                       .w(ui::px(20))
                                                       .h(ui::px(20)));
                }
                // Sheet and dialog get the same panel and the same focus handle, so the tests can
                // expect the same Tab path from both.
                if (dialog_open && sheet) {
                    content = std::move(content).child(
                        Sheet(app).focus_handle(*dialog_focus).content(std::move(panel)));
                } else if (dialog_open) {
                    content = std::move(content).child(
                        Dialog(app).focus_handle(*dialog_focus).content(std::move(panel)));
                }
                return ui::into_any_element(std::move(content));
            },
            true, ui::Size<ui::Pixels> { ui::px(400), ui::px(300) },
            [this, inside_count](ui::App& app) {
                // There are two stops behind in every scene; only the number inside varies, and it
                // may be zero.
                for (int i = 0; i < 2; ++i) {
                    behind.push_back(app.new_focus_handle());
                }
                for (int i = 0; i < inside_count; ++i) {
                    inside.push_back(app.new_focus_handle());
                }
                dialog_focus = app.new_focus_handle();
            });
    }
    // Which handle has focus: "a", "b", "x", "y", "z", "dialog" or "none".
    std::string focused() {
        auto id = f->window().focused_id();
        if (!id) {
            return "none";
        }
        for (size_t i = 0; i < behind.size(); ++i) {
            if (behind[i].id() == *id) {
                // The index is added to the letter, so index 1 gives "b" here and "y" below. One
                // letter per stop lets a test join the results into a path string.
                return std::string(1, char('a' + i));
            }
        }
        for (size_t i = 0; i < inside.size(); ++i) {
            if (inside[i].id() == *id) {
                return std::string(1, char('x' + i));
            }
        }
        // Reached only when no button matched. It dereferences dialog_focus, so after a reset
        // focused() may be called only while a button or nothing has focus.
        return *id == dialog_focus->id() ? "dialog" : "other";
    }
};

TEST(FocusTrap, TabAndShiftTabCycleInsideADialogAndASheet) {
    for (bool sheet : { false, true }) {
        TrapScene s(3, sheet);
        s.f->focus(s.inside[0]);
        std::string path;
        // From x, three Tabs give y, z and, wrapping at the end, x. Four Shift-Tabs then give z by
        // wrapping at the start, y, x and z again, so both ends are crossed in both directions. An
        // "a" or "b" in the path would mean focus had left the trap.
        for (const char* key : { "tab", "tab", "tab", "shift-tab", "shift-tab", "shift-tab", "shift-tab" }) {
            s.f->press(key);
            path += s.focused();
        }
        EXPECT_EQ(path, "yzxzyxz") << (sheet ? "sheet" : "dialog");
    }
}

TEST(FocusTrap, WithoutATrapTabVisitsEveryStop) {
    TrapScene s(3);
    s.dialog_open = false;
    // The first frame was drawn with the dialog, so the flag takes effect only once the window is
    // drawn again.
    s.f->redraw();
    s.f->focus(s.behind[0]);
    std::string path;
    for (int i = 0; i < 3; ++i) {
        s.f->press("tab");
        path += s.focused();
    }
    // Only a and b are left on screen: from a, Tab goes to b, wraps to a, then goes to b again.
    EXPECT_EQ(path, "bab");
}

TEST(FocusTrap, AlonePerStopCyclesTheWindowBackToTheStart) {
    TrapScene s(1);
    s.f->focus(s.inside[0]);
    s.f->press("tab");
    // With a single stop inside, the next stop in the trap is that same one. Landing on a or b
    // would mean that the trap had let focus out.
    EXPECT_EQ(s.focused(), "x");
}

TEST(FocusTrap, ATrapWithoutStopsGivesUpOutsideIt) {
    TrapScene s(0);
    s.f->focus(*s.dialog_focus);
    s.f->press("tab");
    std::string where = s.focused();
    // Nothing inside can take focus, so Tab must still reach a stop behind and not hang or stay
    // put. Either stop is accepted, so the test does not fix where the search starts.
    EXPECT_TRUE(where == "a" || where == "b") << where;
}

TEST(FocusTrap, StaleTrapsLeaveTheRegistryWithTheirHandles) {
    auto s = std::make_unique<TrapScene>(2);
    s->f->focus(s->inside[0]);
    EXPECT_EQ(s->f->app().global<FocusTrapManager>().size(), 1u);
    // Not drawn, still held: kept but never active.
    s->dialog_open = false;
    s->f->redraw();
    s->f->focus(s->behind[0]);
    // Focus is on a button behind and the dialog is no longer drawn, so no trap may claim the next
    // Tab, although the entry is still registered.
    EXPECT_FALSE(focus_trap::active_focus_trap(s->f->window(), s->f->app()));
    EXPECT_EQ(s->f->app().global<FocusTrapManager>().size(), 1u);
    // Lets go of the scene's handle to the trap. The next registration must leave one entry, the
    // new one; two would mean that the stale trap was kept. The new trap gets a downgraded handle
    // and stays alive because behind still holds the strong one.
    s->dialog_focus.reset();
    s->f->app().global<FocusTrapManager>().register_trap(99, { ui::ElementId("other") },
                                                         s->behind[1].downgrade());
    EXPECT_EQ(s->f->app().global<FocusTrapManager>().size(), 1u);
}

// Escape runs the sheet's own callbacks first and the Cancel action then goes on to the element
// around it, so "outer cancel" comes last.
TEST(Sheet, EscapeClosesThenCancelGoesOn) {
    Log log;
    std::optional<ui::FocusHandle> focus;
    bool overlay = true;
    bool closable = true;
    std::optional<ui::Pixels> top;
    test::WindowFixture f(
        [&](ui::Window&, ui::App& app) {
            Sheet sheet =
                Sheet(app)
                    .focus_handle(*focus)
                    .overlay(overlay)
                    .overlay_closable(closable)
                    .backdrop(ui::div().size_full())
                    .content(ui::div().occlude().w(ui::px(100)).h_full())
                    .request_close([&](ui::Window&, ui::App&) { log.push_back("request"); })
                    .on_close([&](const ui::ClickEvent&, ui::Window&, ui::App&) { log.push_back("close"); });
            // Applied only when a case gives a value; otherwise the sheet keeps its own default.
            if (top) {
                sheet = std::move(sheet).backdrop_top(*top);
            }
            return ui::into_any_element(ui::div()
                                            .id("outer")
                                            .size_full()
                                            .key_context("Outer")
                                            .on_action<Cancel>([&](const Cancel&, ui::Window&, ui::App&) {
                                                log.push_back("outer cancel");
                                            })
                                            .on_any_mouse_down([&](const ui::MouseDownEvent&, ui::Window&,
                                                                   ui::App&) { log.push_back("behind"); })
                                            .child(std::move(sheet)));
        },
        true, { ui::px(400), ui::px(300) }, [&](ui::App& app) { focus = app.new_focus_handle(); });
    f.focus(*focus);
    f.press("escape");
    EXPECT_EQ(log, (Log { "request", "close", "outer cancel" }));

    // All cases share the window above. No callback removes the sheet and the builder adds it each
    // time, so it is still there after Escape and after each closing press.
    struct Case {
        const char* name;
        bool overlay;
        bool closable;
        std::optional<ui::Pixels> top;
        ui::MouseButton button;
        Log expected;
    };
    Case cases[] = {
        { "left press outside", true, true, {}, ui::MouseButton::Left, { "request", "close" } },
        { "right press is swallowed", true, true, {}, ui::MouseButton::Right, {} },
        { "not closable swallows", true, false, {}, ui::MouseButton::Left, {} },
        { "no overlay lets it through", false, true, {}, ui::MouseButton::Left, { "behind" } },
        { "above the top reaches behind", true, true, ui::px(250), ui::MouseButton::Left, { "behind" } },
    };
    // The click at (300, 200) is the same in each case; only the settings and the button differ. A
    // top of 250 puts y 200 above the backdrop, so the press goes through to the area behind.
    for (const Case& c : cases) {
        overlay = c.overlay;
        closable = c.closable;
        top = c.top;
        // The builder reads the changed settings only when it runs, so the redraw has to come
        // before the click. Clearing the log then drops the entries of the case before.
        f.redraw();
        log.clear();
        f.platform_window().simulate_click({ ui::px(300), ui::px(200) }, c.button);
        EXPECT_EQ(log, c.expected) << c.name;
    }
}

TEST(Root, CopiesTheTrimmedWindowSelectionOrLetsCopyGoOn) {
    int unhandled = 0;
    std::optional<ui::FocusHandle> focus;
    // Appending to a deque leaves references to the earlier participants valid and does not need
    // to move them.
    std::deque<test::Participant> participants;
    test::WindowFixture f(
        [&](ui::Window&, ui::App&) {
            ui::Div column = ui::div().track_focus(*focus).size_full().flex().flex_col();
            for (test::Participant& p : participants) {
                column = std::move(column).child(test::ParticipantElement(p));
            }
            return ui::into_any_element(std::move(column));
        },
        true, { ui::px(200), ui::px(200) },
        [&](ui::App& app) {
            focus = app.new_focus_handle();
            // Copied whole: white space only, then words with white space around them.
            participants.emplace_back(app, " \u3000 ", false);
            participants.emplace_back(app, "  two  words\u00a0", false);
        });
    f.focus(*focus);
    // This handler on the app counts the copies that the window did not handle, so it shows
    // whether Copy went on.
    f.app().on_action<input::Copy>([&](const input::Copy&, ui::App&) { ++unhandled; });
    // Known text on the clipboard makes an unwanted write visible, and gives the first read
    // something to return.
    f.app().write_to_clipboard(ui::ClipboardItem::plain("before"));
    // Both ends of this drag are in the first participant, which holds only white space. Trimming
    // leaves nothing to copy, so the clipboard must keep "before" and the action must reach the
    // app.
    f.platform_window().simulate_drag({ ui::px(1), ui::px(5) }, { ui::px(20), ui::px(5) });
    f.t.platform.run_until_parked();
    f.press("cmd-c");
    EXPECT_EQ(f.app().read_from_clipboard()->text(), "before");
    EXPECT_EQ(unhandled, 1);
    // This drag ends in the second participant, so the selection now has words in it.
    f.platform_window().simulate_drag({ ui::px(1), ui::px(5) }, { ui::px(20), ui::px(25) });
    f.t.platform.run_until_parked();
    f.press("cmd-c");
    // Trimming works on the joined selection and takes the ideographic and no-break spaces too,
    // which an ASCII-only trim would leave. The two spaces between the words stay. The count stays
    // at 1, so this copy was handled and did not go on.
    EXPECT_EQ(f.app().read_from_clipboard()->text(), "two  words");
    EXPECT_EQ(unhandled, 1);
}

} // namespace
} // namespace velloc
