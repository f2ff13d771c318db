/*
 * Draws the settings window's content and turns clicks into cloud commands. `render` builds the
 * tab row, then calls `cloud` or `mcp` for the selected tab, and each of those takes one status
 * snapshot and derives its rows from it. Button clicks go through `send` to the cloud worker's
 * queue, so their effect appears only when a later render reads a changed snapshot. The selected
 * tab is the one thing a click changes in the pane itself. `create` gives the pane the window's
 * focus and keeps it following the system appearance.
 */
#include "app/settings/settings_pane.h"

#include <fmt/format.h>

#include "app/actions.h"
#include "app/cloud_state.h"
#include "app/settings/settings.h"
#include "app/theme/apply_palette.h"
#include "core/cloud/service.h"
#include "kit/button.h"
#include "kit/theme.h"
#include "ui/app.h"
#include "ui/elements/div.h"
#include "ui/elements/svg_element.h"

namespace quenza::settings {

namespace {

// The tabs are drawn from left to right in this order.
constexpr Pane panes[] = { Pane::Cloud, Pane::Mcp };

const ui::Hsla tab_selected_text = ui::rgb(0x007AFF);
const ui::Hsla tab_icon = ui::rgb(0x1D1D1F);

// A kit button at its own width; the kit button announces itself. The kit's plain control
// fill is nearly the pane's grey, so the button sits on a white, lightly bordered face of its own.
ui::AnyElement button(ui::ElementId id, std::string label, std::function<void(ui::App&)> on_click) {
    // `self_start` keeps the face from stretching across the column it is placed in, and
    // `flex_shrink_0` keeps it from being squeezed beside long text.
    return ui::into_any_element(
        ui::div()
            .self_start()
            .flex_shrink_0()
            .bg(ui::rgb(0xFFFFFF))
            .rounded(ui::px(8))
            .border_1()
            .border_color(ui::hsla(0, 0, 0, 0.12F))
            .child(kit::Button(std::move(id))
                       .ghost()
                       .label(std::move(label))
                       .on_click([on_click = std::move(on_click)](const ui::ClickEvent&, ui::Window&,
                                                                  ui::App& app) { on_click(app); })));
}

// Only queues the command and returns, so callers must not expect the status to have changed
// afterwards. The `CloudState` global must already be set.
void send(ui::App& app, cloud::Command command) {
    app.global<CloudState>().cloud.send(std::move(command));
}

// A line of text, announced as such.
ui::Div line(std::string text) {
    // The text is used twice: the label takes it first and the child may then consume it. That
    // order is guaranteed because a chained call's object is evaluated before its arguments.
    return ui::div().role(ui::Role::StaticText).aria_label(text).child(std::move(text));
}

} // namespace

std::string_view pane_label(Pane pane) {
    return pane == Pane::Cloud ? "Cloud" : "MCP";
}

// Returns the block unfinished, as a column, so that callers can append their own rows under the
// paragraphs with the same gap and padding.
ui::Div information(std::string title, const std::vector<std::string>& paragraphs) {
    ui::Div block = ui::div()
                        .flex()
                        .flex_col()
                        .p(ui::px(36))
                        .gap(ui::px(20))
                        .max_w(ui::px(660))
                        .child(line(std::move(title)).text_size(ui::px(18)).font_weight(600));
    for (const std::string& paragraph : paragraphs) {
        // Builder calls consume the element and hand it back, hence the move and the reassignment
        // here and wherever rows are added in a loop or under a condition.
        block = std::move(block).child(line(paragraph).line_height(ui::px(21)));
    }
    return block;
}

SettingsPane SettingsPane::create(ui::Window& window, ui::Context<SettingsPane>& cx) {
    SettingsPane pane(cx.app().new_focus_handle());
    // The root element in `render` tracks this same handle and carries the "Settings" key context.
    // Focusing it at once lets the window's close shortcuts work before the user has clicked
    // anything.
    window.focus(pane.m_focus_handle);
    // The kit theme is synchronised first, the palette is applied on top of it, and the windows
    // are redrawn last so that they show both changes.
    auto on_appearance = [](ui::Window& window, ui::App& app) {
        kit::Theme::sync_system_appearance(window, app);
        theme::apply_palette(app);
        app.refresh_windows();
    };
    // The subscription is stored in the pane, which ties the observer to the pane's lifetime.
    pane.m_subscriptions.push_back(cx.observe_window_appearance(
        window, [on_appearance](SettingsPane&, ui::Window& window, ui::Context<SettingsPane>& cx) {
            on_appearance(window, cx.app());
        }));
    // The framework does not report the appearance of a new window, so the observer's steps
    // run once right after it opens.
    cx.app().defer(
        [handle = window.handle(), on_appearance](ui::App& app) { (void)handle.update(app, on_appearance); });
    return pane;
}

ui::AnyElement SettingsPane::render(ui::Window&, ui::Context<SettingsPane>& cx) {
    // The click handlers hold the pane weakly, so they do not keep it alive, and a click that
    // arrives after it is gone has no effect.
    auto weak = cx.weak_entity();
    ui::Div tabs = ui::div().flex().flex_row().gap(ui::px(8));
    for (Pane p : panes) {
        bool selected = p == m_pane;
        ui::Div tab =
            ui::div()
                .id(p == Pane::Cloud ? "cloud-pane" : "mcp-pane")
                .role(ui::Role::Tab)
                .aria_label(std::string(pane_label(p)))
                .aria_selected(selected)
                .w(ui::px(76))
                .h(ui::px(46))
                .flex()
                .flex_col()
                .items_center()
                .justify_center()
                .gap(ui::px(3))
                .rounded(ui::px(6))
                .text_size(ui::px(11))
                .cursor_pointer()
                .child(ui::svg()
                           .path(p == Pane::Cloud
                                     ? "icons/cloud.svg"
                                     : "icons/point.topleft.down.to.point.bottomright.curvepath.svg")
                           .size(ui::px(22))
                           .flex_shrink_0()
                           .text_color(selected ? tab_selected_text : tab_icon))
                .child(std::string(pane_label(p)))
                .on_click([weak, p](const ui::ClickEvent&, ui::Window&, ui::App& app) {
                    (void)weak.update(app, [&](SettingsPane& self, ui::Context<SettingsPane>& cx) {
                        // Changing the field alone draws nothing; `notify` asks for the render
                        // that reads it.
                        self.m_pane = p;
                        cx.notify();
                    });
                });
        // This colours the tab's label and background; the icon was given its own colour above.
        if (selected) {
            tab = std::move(tab).bg(ui::hsla(0, 0, 0, 0.07F)).text_color(tab_selected_text);
        }
        tabs = std::move(tabs).child(std::move(tab));
    }

    // The title's 28 and the tabs' 46 make 74, which leaves 8 of the 82 for the bottom border and
    // the space above it.
    ui::Div header = ui::div()
                         .flex_shrink_0()
                         .h(ui::px(82))
                         .flex()
                         .flex_col()
                         .items_center()
                         .border_b(ui::px(1))
                         .border_color(ui::hsla(0, 0, 0, 0.1F))
                         .child(ui::div()
                                    .h(ui::px(28))
                                    .flex()
                                    .flex_row()
                                    .items_center()
                                    .font_weight(600)
                                    .child(std::string(pane_label(m_pane))))
                         .child(std::move(tabs));

    // `min_h_0` lets the body become shorter than its content, so that long content scrolls inside
    // the inner element instead of pushing past the window. The id differs by tab, so the two
    // contents count as different elements.
    ui::Div body =
        ui::div().flex_1().min_h_0().child(ui::div()
                                               .id(m_pane == Pane::Cloud ? "cloud-content" : "mcp-content")
                                               .size_full()
                                               .overflow_y_scroll()
                                               .child(m_pane == Pane::Cloud ? cloud(cx) : mcp(cx)));

    // The key context must match the name used by the bindings in `settings::init`, or the close
    // shortcuts would not reach this window. The handler removes just the window; the stored
    // handle stays until `open` replaces it.
    return ui::into_any_element(ui::div()
                                    .id("settings")
                                    .track_focus(m_focus_handle)
                                    .key_context("Settings")
                                    .size_full()
                                    .flex()
                                    .flex_col()
                                    .font_family(".SystemUIFont")
                                    .text_size(ui::px(13))
                                    .line_height(ui::px(16))
                                    .bg(ui::rgb(0xECECEC))
                                    .text_color(ui::hsla(0, 0, 0, 0.85F))
                                    .on_action<actions::Close>([](const actions::Close&, ui::Window& window,
                                                                  ui::App&) { window.remove_window(); })
                                    .child(std::move(header))
                                    .child(std::move(body)));
}

// Account rows, the sign-in button and the refresh button are decided separately. With an account
// that needs sign-in and sign-in available, the pane shows "Sign-in required for", "Sign Out",
// "Sign In Again" and "Retry / Refresh" together.
ui::AnyElement SettingsPane::cloud(ui::Context<SettingsPane>& cx) {
    cloud::Status status = cx.app().global<CloudState>().cloud.snapshot();
    ui::Div block = information(
        "Local first. Cloud optional.",
        { "Tasks, projects, and Inbox notes are saved on this computer, even without internet or an account. "
          "Appearance and navigation stay on this device.",
          "When available, Google sign-in opens your system browser. A backup precedes the first merge; "
          "local and cloud records are combined without matching titles." });
    block = std::move(block).child(line(status.message).id("cloud-status"));
    if (status.account) {
        block = std::move(block)
                    .child(line(status.needs_sign_in ? fmt::format("Sign-in required for {}", *status.account)
                                                     : fmt::format("Signed in as {}", *status.account)))
                    .child(button("cloud-sign-out", "Sign Out", [](ui::App& app) {
                        // Besides queueing the sign-out, this drops a browser sign-in that is
                        // still under way.
                        send(app, cloud::command::SignOut {});
                        authentication_cancel(app);
                    }));
    }
    // Hidden while the account is signed in and in order, and also whenever the worker reports
    // that sign-in is not available.
    if (status.sign_in_available && (!status.account || status.needs_sign_in)) {
        // The attempt is generated inside the handler, so each click starts one of its own rather
        // than reusing a value from the time of drawing.
        block = std::move(block).child(button(
            "cloud-sign-in", status.needs_sign_in ? "Sign In Again" : "Sign in with Google",
            [](ui::App& app) { send(app, cloud::command::StartSignIn { cloud::Attempt::random() }); }));
        if (!status.signup_available) {
            block = std::move(block).child(
                line("New account enrollment is currently unavailable. Existing accounts can sign in."));
        }
    }
    // Offered in every state, with or without an account.
    block = std::move(block).child(button("cloud-refresh", "Retry / Refresh",
                                          [](ui::App& app) { send(app, cloud::command::Refresh {}); }));
    return ui::into_any_element(std::move(block));
}

ui::AnyElement SettingsPane::mcp(ui::Context<SettingsPane>& cx) {
    cloud::Status status = cx.app().global<CloudState>().cloud.snapshot();
    ui::Div block = information(
        "Hosted MCP",
        { fmt::format(
              "Connect an MCP-compatible app to {}/mcp. Authorize it in your browser to access your "
              "personal cloud content \u2014 never appearance settings. No MCP process runs inside this app.",
              cloud::service_origin),
          "Revocation is confirmed only after server acknowledgement. It does not delete your tasks or "
          "projects." });
    // Returning here keeps the app rows off the screen without an account, even if the snapshot
    // still holds some.
    if (!status.account) {
        block = std::move(block).child(line("Sign in to Cloud to view and revoke authorized apps. No live "
                                            "authorization list has been fetched.")
                                           .id("mcp-list-status"));
        return ui::into_any_element(std::move(block));
    }
    // A stale list changes only this heading: the rows last fetched and their "Revoke" buttons are
    // still drawn below it.
    block = std::move(block).child(
        line(status.stale ? "Offline / stale \u2014 authorization changes are not confirmed."
                          : "Authorized apps \u00B7 live server list")
            .id("mcp-list-status"));
    if (status.apps.empty()) {
        block = std::move(block).child(line("No authorized apps in the last fetched list."));
    }
    // The index is part of the button's id, so two apps give "revoke-app" 0 and 1 instead of
    // clashing. The handler copies the client id because `status` is local and is gone by the time
    // of a click.
    for (size_t i = 0; i < status.apps.size(); ++i) {
        const cloud::AuthorizedApp& app = status.apps[i];
        block = std::move(block).child(
            ui::div()
                .flex()
                .flex_row()
                .items_center()
                .justify_between()
                .gap(ui::px(16))
                .child(ui::div()
                           .flex()
                           .flex_col()
                           .gap(ui::px(4))
                           .child(line(app.name))
                           .child(line(fmt::format("Last authorized: {}",
                                                   app.last_authorized_at.value_or("Unknown")))))
                .child(button(ui::ElementId("revoke-app", i), "Revoke",
                              [client_id = app.client_id](ui::App& app) {
                                  // The row is not removed here; it disappears once a later
                                  // snapshot no longer lists the app.
                                  send(app, cloud::command::RevokeApp { client_id });
                              })));
    }
    return ui::into_any_element(std::move(block));
}

} // namespace quenza::settings
