/*
 * Installs the settings shortcuts and action handlers, and keeps the settings window single by
 * remembering its handle and pane in an app global. `init` stores that global and the callbacks
 * first, because the handlers and `open` read them later. `open` tries the remembered window
 * before making another, while `refresh` reaches the remembered pane to have it drawn again.
 * Closing the window leaves the record behind, so both learn that it is gone from a failed
 * `update`.
 */
#include "app/settings/settings.h"

#include <cstdio>

#include <fmt/format.h>

#include "app/actions.h"
#include "app/settings/actions.h"
#include "kit/init.h"

namespace quenza::settings {

namespace {

template<typename A> ui::BoxedAction make() {
    return std::make_unique<A>();
}

// Centres the window on the first display in the list: for a 1920×1080 display at 0,0 the centre
// is 960,540, so the origin becomes 570,230.
ui::WindowOptions window_options(ui::App& app) {
    ui::Size<ui::Pixels> size { ui::px(window_width_px), ui::px(window_height_px) };
    ui::Bounds<ui::Pixels> screen;
    if (auto displays = app.displays(); !displays.empty()) {
        screen = displays.front().bounds;
    }
    ui::Point<ui::Pixels> centre = screen.center();
    ui::WindowOptions options;
    options.bounds =
        ui::Bounds<ui::Pixels> { { centre.x - size.width / 2, centre.y - size.height / 2 }, size };
    options.title = "Settings";
    options.focus = true;
    options.show = true;
    options.resizable = false;
    return options;
}

} // namespace

void init(ui::App& app, Bridges bridges) {
    actions::register_all();
    // Naming the variable template for each action instantiates it for that type; the value itself
    // is not needed.
    static const bool registered = ui::action_registered<OpenSettings> &&
                                   ui::action_registered<AboutTheQuenza> &&
                                   ui::action_registered<CheckForUpdates>;
    (void)registered;
    app.set_global(SettingsWindow {});
    app.set_global(std::move(bridges));
    std::vector<ui::KeyBinding> bindings;
    bindings.emplace_back("cmd-,", make<OpenSettings>(), std::nullopt);
    bindings.emplace_back("cmd-w", make<actions::Close>(), "Settings");
    // Escape is left alone where the Input context also applies, so pressing it in a text field
    // does not close the window.
    bindings.emplace_back("escape", make<actions::Close>(), "Settings && !Input");
    app.bind_keys(std::move(bindings));
    app.on_action<OpenSettings>([](const OpenSettings&, ui::App& app) {
        if (auto opened = open(app); !opened) {
            std::fputs(fmt::format("Could not open Settings: {:#}\n", opened.error()).c_str(), stderr);
        }
    });
    app.on_action<AboutTheQuenza>([](const AboutTheQuenza&, ui::App& app) {
        // Calling an empty std::function throws, so a callback that was not supplied is skipped.
        if (auto& show = app.global<Bridges>().show_about) {
            show(app);
        }
    });
    app.on_action<CheckForUpdates>([](const CheckForUpdates&, ui::App& app) {
        if (auto& unavailable = app.global<Bridges>().updates_unavailable) {
            unavailable(app);
        }
    });
}

base::Result<ui::WindowHandle> open(ui::App& app) {
    auto& stored = app.global<SettingsWindow>().opened;
    if (stored) {
        ui::WindowHandle handle = stored->first;
        // Fails once the window has been closed; control then falls through to opening a new one.
        if (handle.update(app, [](ui::Window& window, ui::App&) { window.activate_window(); })) {
            app.activate(true);
            return handle;
        }
    }
    std::optional<ui::Entity<SettingsPane>> pane;
    auto opened =
        kit::open_window<SettingsPane>(app, window_options(app), [&](ui::Window& window, ui::App& app) {
            pane = app.new_entity_in<SettingsPane>(window,
                                                   [](ui::Window& window, ui::Context<SettingsPane>& cx) {
                                                       return SettingsPane::create(window, cx);
                                                   });
            return *pane;
        });
    if (!opened) {
        return std::unexpected(opened.error());
    }
    // Replaces a stale pair, and only after success, so a failed open leaves the earlier record as
    // it was.
    app.global<SettingsWindow>().opened.emplace(*opened, *pane);
    app.activate(true);
    return *opened;
}

void refresh(ui::App& app) {
    // The global is absent until `init` has run, so an early tick does nothing.
    auto* stored = app.try_global<SettingsWindow>();
    if (!stored || !stored->opened) {
        return;
    }
    auto [handle, pane] = *stored->opened;
    (void)handle.update(app, [&](ui::Window&, ui::App& app) {
        pane.update(app, [](SettingsPane&, ui::Context<SettingsPane>& cx) { cx.notify(); });
    });
}

void authentication_cancel(ui::App& app) {
    if (auto* bridges = app.try_global<Bridges>(); bridges && bridges->authentication_cancel) {
        bridges->authentication_cancel(app);
    }
}

} // namespace quenza::settings
