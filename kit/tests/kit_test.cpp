// The kit's window layers on the headless platform: dialogs and sheets open focused, close by
// their keys, buttons and presses outside, and give the focus back; the kit theme feeds the
// widget layer's theme.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kit/button.h"
#include "kit/dialog.h"
#include "kit/init.h"
#include "kit/overlays.h"
#include "kit/popup_menu.h"
#include "kit/sheet.h"
#include "kit/theme.h"
#include "kit/title_bar.h"
#include "kit/window_layers.h"
#include "ui/elements/accessibility.h"
#include "ui/elements/element_context.h"
#include "ui/tests/test_app.h"
#include "velloc/global_state.h"
#include "velloc/theme.h"

namespace kit {
namespace {

// The focus target and click source behind the layers. The log belongs to the scene that made the
// view, so clicks on "Add" land in the same list as the dialog's entries.
struct MainView {
    ui::FocusHandle list;
    std::vector<std::string>* log;

    ui::AnyElement render(ui::Window&, ui::Context<MainView>&) {
        return ui::into_any_element(
            ui::div()
                .size_full()
                .flex()
                .flex_col()
                .track_focus(list)
                .child(TitleBar().child(ui::text("Title")))
                .child(Button("add").label("Add").on_click(
                    [log = log](const ui::ClickEvent&, ui::Window&, ui::App&) { log->push_back("add"); })));
    }
};

// One kit window on the headless platform, with the main view focused before the test body starts.
// Its helpers make each change inside an app update and then run the pending work, so a test can
// assert right after the call.
struct KitScene {
    ui::test::TestApp t;
    std::vector<std::string> log;
    ui::WindowHandle handle;
    // Optional because the entity can only be made inside the window's build callback, while the
    // constructor is already running.
    std::optional<ui::Entity<MainView>> view;

    KitScene() {
        init(t.app);
        ui::WindowOptions options;
        options.bounds = ui::Bounds<ui::Pixels> { {}, { ui::px(500), ui::px(400) } };
        // The callback keeps the entity in the scene as well as handing it to the window, so that
        // list() can later read the focus handle from it.
        auto opened = open_window<MainView>(t.app, options, [this](ui::Window&, ui::App& app) {
            view = app.new_entity<MainView>([this](ui::Context<MainView>& cx) {
                return MainView { cx.focus_handle(), &log };
            });
            return *view;
        });
        handle = *opened;
        // The work queued by opening the window runs first; the focus then moves to a view that is
        // already in place.
        t.platform.run_until_parked();
        focus_list();
    }
    ui::Window& window() { return t.window(handle); }
    ui::HeadlessWindow& platform_window() { return t.headless_window(); }
    const ui::FocusHandle& list() { return view->read(t.app).list; }
    void focus_list() {
        t.app.update([&] { window().focus(list()); });
        t.platform.run_until_parked();
    }
    // Runs f within an app update, then lets the platform go idle. Focus changes and redraws that
    // f queued are done when this returns.
    void run(std::function<void(ui::Window&, ui::App&)> f) {
        t.app.update([&] { f(window(), t.app); });
        t.platform.run_until_parked();
    }
    // Takes one or more keystrokes separated by spaces, such as "tab enter", and sends them in
    // that order.
    void press(const char* keys) {
        platform_window().simulate_keystrokes(keys);
        t.platform.run_until_parked();
    }
    size_t dialogs() { return WindowLayers::of(window(), t.app)->read(t.app).dialog_count(); }
};

// Builds an alert that logs both its button and its closing. The returned builder holds the bare
// log pointer, so the log has to outlive the dialog.
DialogBuilder purge_alert(std::vector<std::string>* log) {
    return [log](Dialog d, ui::Window&, ui::App&) {
        return std::move(d)
            .w(ui::px(268))
            .p(ui::px(12))
            .rounded(ui::px(16))
            .bg(ui::rgb(0xF5F5F7))
            .child("Purge 3 items?")
            .footer(ui::div().flex().flex_col().w_full().gap(ui::px(8)).child(
                Button("purge").label("Purge").full_width().on_click(
                    [log](const ui::ClickEvent&, ui::Window& w, ui::App& app) {
                        // Logged before the close, which is why the button case expects "purge"
                        // and then "closed".
                        log->push_back("purge");
                        close_dialog(w, app);
                    })))
            .on_close([log](const ui::ClickEvent&, ui::Window&, ui::App&) { log->push_back("closed"); });
    };
}

// Each way of closing gets a fresh scene and must run on_close exactly once. The "enter" case
// expects no "purge" entry: the focus is on the dialog and not on its button.
TEST(KitDialog, OpensFocusedAndClosingGivesTheFocusBack) {
    struct Case {
        const char* name;
        std::function<void(KitScene&)> close;
        std::vector<std::string> expected;
    };
    Case cases[] = {
        { "escape", [](KitScene& s) { s.press("escape"); }, { "closed" } },
        { "enter", [](KitScene& s) { s.press("enter"); }, { "closed" } },
        { "close_dialog",
          [](KitScene& s) { s.run([](ui::Window& w, ui::App& app) { close_dialog(w, app); }); },
          { "closed" } },
        // The panel is 268 wide in the middle of the 500 px window; its button is at its foot.
        { "button in the footer",
          [](KitScene& s) {
              auto& w = s.platform_window();
              // The button's height on screen depends on the text layout, so the clicks walk down
              // the middle of the panel from y 200 in 4 px steps until one closes the dialog.
              // Stopping there keeps further clicks off the view below.
              for (float y = 200; y < 300; y += 4) {
                  if (s.dialogs() == 0) {
                      break;
                  }
                  w.simulate_click({ ui::px(250), ui::px(y) });
              }
          },
          { "purge", "closed" } },
    };
    for (const Case& c : cases) {
        KitScene s;
        s.run([&](ui::Window& w, ui::App& app) { open_alert_dialog(w, app, purge_alert(&s.log)); });
        EXPECT_EQ(s.dialogs(), 1u) << c.name;
        EXPECT_FALSE(s.window().is_focused(s.list())) << c.name;
        // Presses outside an alert close nothing.
        s.platform_window().simulate_click({ ui::px(10), ui::px(390) });
        EXPECT_EQ(s.dialogs(), 1u) << c.name;
        c.close(s);
        EXPECT_EQ(s.dialogs(), 0u) << c.name;
        EXPECT_EQ(s.log, c.expected) << c.name;
        EXPECT_TRUE(s.window().is_focused(s.list())) << c.name;
    }
}

// Each dialog gives the focus back to whatever had it when the dialog opened: the second to the
// first, and the first to the list.
TEST(KitDialog, StackedDialogsCloseTopFirstAndRestoreInTurn) {
    KitScene s;
    std::vector<std::string> log;
    s.run([&](ui::Window& w, ui::App& app) {
        open_dialog(w, app, [](Dialog d, ui::Window&, ui::App&) { return std::move(d).child("first"); });
    });
    // Taken while only the first dialog is open, so it names the focus that the first dialog took
    // for itself.
    std::optional<ui::FocusId> first_focus = s.window().focused_id();
    s.run([&](ui::Window& w, ui::App& app) {
        open_dialog(w, app, [](Dialog d, ui::Window&, ui::App&) { return std::move(d).child("second"); });
    });
    EXPECT_EQ(s.dialogs(), 2u);
    s.press("escape");
    EXPECT_EQ(s.dialogs(), 1u);
    // Focus must come back to the remaining dialog here, not jump to the list, or the next key
    // would miss the dialog.
    EXPECT_EQ(s.window().focused_id(), first_focus);
    // A plain dialog closes on a press outside.
    s.platform_window().simulate_click({ ui::px(10), ui::px(390) });
    EXPECT_EQ(s.dialogs(), 0u);
    EXPECT_TRUE(s.window().is_focused(s.list()));
}

// "Keep editing" and "Discard" in the footer of a dialog whose enter confirms.
DialogBuilder unsaved_changes(std::vector<std::string>* log) {
    // The handlers only log and do not close the dialog, so a test can tell a pressed button (one
    // dialog left) from a confirmed dialog (none left).
    auto button = [log](const char* id, const char* label, const char* entry) {
        return Button(id).label(label).on_click(
            [log, entry](const ui::ClickEvent&, ui::Window&, ui::App&) { log->push_back(entry); });
    };
    return [log, button](Dialog d, ui::Window&, ui::App&) {
        return std::move(d)
            .child("Discard your changes?")
            .footer(ui::div()
                        .flex()
                        .gap(ui::px(8))
                        .child(button("keep", "Keep editing", "keep"))
                        .child(button("discard", "Discard", "discard")))
            .on_ok([log](const ui::ClickEvent&, ui::Window&, ui::App&) {
                log->push_back("ok");
                // True lets the dialog close after confirming; the plain "enter" case relies on it
                // to end with no dialogs.
                return true;
            });
    };
}

// Focus starts on the dialog itself, so enter confirms at once. One tab reaches "Keep editing" and
// two reach "Discard"; shift-tab wraps round to "Discard". A focused button uses up the key, so
// "ok" must not appear beside its entry.
TEST(KitDialog, AFocusedButtonTakesEnterAndSpaceAndOnlyThenTheDialogConfirms) {
    struct Case {
        const char* keys;
        std::vector<std::string> log;
        size_t dialogs_left;
    };
    const Case cases[] = {
        { "enter", { "ok" }, 0 },
        { "tab enter", { "keep" }, 1 },
        { "tab space", { "keep" }, 1 },
        { "tab tab enter", { "discard" }, 1 },
        { "shift-tab space", { "discard" }, 1 },
    };
    for (const Case& c : cases) {
        KitScene s;
        s.run([&](ui::Window& w, ui::App& app) { open_dialog(w, app, unsaved_changes(&s.log)); });
        s.press(c.keys);
        EXPECT_EQ(s.log, c.log) << c.keys;
        EXPECT_EQ(s.dialogs(), c.dialogs_left) << c.keys;
        // The buttons reach the accessibility tree as buttons with their labels.
        if (c.dialogs_left) {
            const ui::AccessibilityNode* keep =
                ui::element_window(s.window()).accessibility().find("Keep editing");
            ASSERT_NE(keep, nullptr);
            EXPECT_EQ(keep->info.role, ui::Role::Button);
        }
    }
}

// Layers stack in the order they open, whatever kind they are and however many came before.
TEST(KitLayers, ASheetOpenedOverADialogIsAboveIt) {
    auto sheet = [](ui::Window& w, ui::App& app) {
        open_sheet(w, app,
                   [](Sheet sheet, ui::Window&, ui::App&) { return std::move(sheet).child("Details"); });
    };
    // Moves the test clock on by 500 ms so that the entrance motions are over; pixels read halfway
    // through one would not compare.
    auto settle = [](KitScene& s) {
        s.t.platform.advance_clock(std::chrono::milliseconds(500));
        s.t.platform.run_until_parked();
    };
    // The sheet's panel covers the window's right 320 px, the dialog's backdrop the whole window.
    const ui::Point<ui::Pixels> on_sheet { ui::px(480), ui::px(200) };
    // A scene with a sheet and no dialog supplies the reference colour. If the dialog's backdrop
    // were drawn over the sheet in the second scene, the same pixel would come out different.
    KitScene alone;
    alone.run(sheet);
    settle(alone);
    uint32_t sheet_pixel = alone.platform_window().last_frame().pixel(480, 200);

    KitScene s;
    s.run([&](ui::Window& w, ui::App& app) { open_dialog(w, app, unsaved_changes(&s.log)); });
    s.run(sheet);
    settle(s);
    // Copies the entity handle, so that the layers can be read again after each later input.
    auto layers = *WindowLayers::of(s.window(), s.t.app);
    EXPECT_EQ(s.platform_window().last_frame().pixel(480, 200), sheet_pixel);
    // A press on the sheet is the sheet's, and escape closes the sheet, then the dialog.
    s.platform_window().simulate_click(on_sheet);
    s.t.platform.run_until_parked();
    EXPECT_EQ(s.dialogs(), 1u);
    EXPECT_TRUE(layers.read(s.t.app).has_sheet());
    s.press("escape");
    EXPECT_FALSE(layers.read(s.t.app).has_sheet());
    EXPECT_EQ(s.dialogs(), 1u);
    s.press("escape");
    EXPECT_EQ(s.dialogs(), 0u);
}

// Guards against a stacking order that climbs with each opened layer: after 1200 dialogs such a
// count could pass the level at which menus are drawn.
TEST(KitLayers, MenusStayAboveDialogsInALongSession) {
    KitScene s;
    auto plain = [](Dialog d, ui::Window&, ui::App&) { return std::move(d).child("A dialog"); };
    s.run([&](ui::Window& w, ui::App& app) {
        // Every dialog is opened and closed within a single update, and one more is then left open
        // for the menu to cover.
        for (int i = 0; i < 1200; ++i) {
            open_dialog(w, app, plain);
            close_dialog(w, app);
        }
        open_dialog(w, app, plain);
    });
    std::vector<int64_t> chosen;
    // The menu opens over the dialog's panel, which spans x 50 to 450 in the middle.
    s.run([&](ui::Window& w, ui::App& app) {
        // The menu is described in JSON, and the chosen item's tag, here 7, is what the callback
        // receives.
        show_popup_menu(w, app, R"([{"label":"Archive","tag":7}])", { ui::px(200), ui::px(180) },
                        [&](int64_t tag, ui::Window&, ui::App&) { chosen.push_back(tag); });
    });
    s.t.platform.advance_clock(std::chrono::milliseconds(500));
    s.t.platform.run_until_parked();
    // The item's place is read from its accessibility bounds, so the test does not depend on how
    // the menu is laid out around the given point.
    const ui::AccessibilityNode* item = ui::element_window(s.window()).accessibility().find("Archive");
    ASSERT_NE(item, nullptr);
    ui::Point<ui::Pixels> at { item->bounds.origin.x + ui::px(20), item->bounds.origin.y + ui::px(10) };
    // The pointer moves onto the item before it clicks, as a real one would, so the menu sees the
    // hover first.
    s.platform_window().simulate_mouse_move(at);
    s.platform_window().simulate_click(at);
    s.t.platform.run_until_parked();
    // Exactly one tag shows that the menu took the click once, and the dialog still open shows
    // that the click did not also reach what lies below.
    EXPECT_EQ(chosen, std::vector<int64_t> { 7 });
    EXPECT_EQ(s.dialogs(), 1u);
}

// What the kit and the widget layer draw reaches the window's accessibility tree with its role
// and label, not only the component's own data.
TEST(KitAccessibility, ComponentsAnnounceTheirRolesAndLabels) {
    KitScene s;
    s.run([&](ui::Window& w, ui::App& app) {
        open_alert_dialog(w, app, purge_alert(&s.log));
        auto overlays = *WindowOverlays::of(w, app);
        // The toast goes through the window's overlays, which are separate from the layers that
        // hold dialogs and sheets.
        overlays.read(app).toasts().update(app, [](ToastManager& m, ui::Context<ToastManager>& cx) {
            m.push({ "Saved", "" }, std::nullopt, cx);
        });
    });
    // The tree is read only after the clock has moved and the pending work has run, so it
    // describes a frame with both the alert and the toast in it.
    s.t.platform.advance_clock(std::chrono::milliseconds(500));
    s.t.platform.run_until_parked();
    const ui::AccessibilityTree& tree = ui::element_window(s.window()).accessibility();
    auto count = [&](ui::Role role) {
        return std::ranges::count_if(tree.nodes(),
                                     [&](const ui::AccessibilityNode& n) { return n.info.role == role; });
    };
    struct Case {
        const char* label;
        ui::Role role;
    };
    for (const Case& c : { Case { "Add", ui::Role::Button }, Case { "Purge", ui::Role::Button },
                           Case { "Saved", ui::Role::Alert } }) {
        const ui::AccessibilityNode* node = tree.find(c.label);
        ASSERT_NE(node, nullptr) << c.label;
        EXPECT_EQ(node->info.role, c.role) << c.label;
    }
    // Exactly one, so that a dialog announced by two nested elements would fail as well as one not
    // announced at all.
    EXPECT_EQ(count(ui::Role::AlertDialog), 1);
}

// Both ways of closing start from a new scene, so the second cannot pass on focus left behind by
// the first.
TEST(KitSheet, EscapeAndPressesOutsideCloseItAndGiveTheFocusBack) {
    for (bool by_escape : { true, false }) {
        KitScene s;
        s.run([](ui::Window& w, ui::App& app) {
            open_sheet(w, app,
                       [](Sheet sheet, ui::Window&, ui::App&) { return std::move(sheet).child("Details"); });
        });
        auto layers = *WindowLayers::of(s.window(), s.t.app);
        EXPECT_TRUE(layers.read(s.t.app).has_sheet());
        EXPECT_FALSE(s.window().is_focused(s.list()));
        if (by_escape) {
            s.press("escape");
        } else {
            // The sheet takes the right 320 px of the 500 px window and so begins at x 180; x 20
            // falls on its backdrop.
            s.platform_window().simulate_click({ ui::px(20), ui::px(200) });
        }
        EXPECT_FALSE(layers.read(s.t.app).has_sheet());
        EXPECT_TRUE(s.window().is_focused(s.list()));
    }
}

TEST(KitButton, ClaimsThePressAndClicks) {
    KitScene s;
    // The "Add" button sits under the 52 px title bar.
    s.platform_window().simulate_click({ ui::px(20), ui::px(66) });
    EXPECT_EQ(s.log, std::vector<std::string> { "add" });
    // The press also sets a flag in the widget layer's global state, so that pressing a button
    // does not start a text selection. It is still set after the click.
    EXPECT_TRUE(s.t.app.global<velloc::GlobalState>().suppress_text_selection);
}

// Follows one theme through three states: the light default, the system's dark mode, and light
// again with custom values. After each, the widget layer's theme must match the kit's.
TEST(KitTheme, DerivesTheLayerThemeAndFollowsTheMode) {
    KitScene s;
    // A copy, not a reference, so it keeps the values of this moment and has to be fetched again
    // after a later change.
    velloc::Theme base = velloc::Theme::global(s.t.app);
    const Theme& kit = Theme::global(s.t.app);
    EXPECT_EQ(base.tokens.colors.text, kit.colors.foreground);
    EXPECT_EQ(base.tokens.typography.base.size, kit.font_size);
    EXPECT_EQ(base.scrollbar.fade_in, std::chrono::milliseconds(300));
    EXPECT_EQ(base.scrollbar.fade_out, std::chrono::milliseconds(500));
    EXPECT_EQ(base.scrollbar.thickness_duration, std::chrono::milliseconds(300));
    EXPECT_FALSE(base.scrollbar.slide_in_on_thumb_hover);
    EXPECT_FALSE(base.dark);
    EXPECT_EQ(s.window().rem_size(), ui::px(kit.font_size));

    s.platform_window().simulate_appearance(ui::WindowAppearance::Dark);
    // The simulated appearance changes only what the window reports; this call brings the kit and
    // the widget layer into line with it.
    s.run([](ui::Window& w, ui::App& app) { Theme::sync_system_appearance(w, app); });
    EXPECT_TRUE(velloc::Theme::global(s.t.app).dark);
    EXPECT_EQ(velloc::Theme::global(s.t.app).tokens.colors.surface, ThemeColors::default_dark().background);

    // What the settings pane does: back to light, then its own font, radius and colours.
    Theme::change(ThemeMode::Light, s.t.app);
    // Edits made through this reference change the kit's own theme. Reconcile then derives the
    // widget layer's theme from them, so it has to come after the last edit.
    Theme& theme = Theme::global_mut(s.t.app);
    theme.font_size = 13;
    theme.radius = 8;
    theme.colors.foreground = ui::rgb(0x000000);
    theme.scrollbar_show = velloc::ScrollbarShowMode::OnHover;
    Theme::reconcile(s.t.app);
    base = velloc::Theme::global(s.t.app);
    EXPECT_FALSE(base.dark);
    EXPECT_EQ(base.tokens.typography.base.size, 13);
    EXPECT_EQ(base.tokens.radius.md, 8);
    EXPECT_EQ(base.tokens.colors.text, ui::rgb(0x000000));
    // Follows from the OnHover show mode set above; under the default theme the same flag was
    // false.
    EXPECT_TRUE(base.scrollbar.slide_in_on_thumb_hover);
}

} // namespace
} // namespace kit
