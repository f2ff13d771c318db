#pragma once

// The one-second tick: the one place where the main thread looks at the cloud worker. Each tick
// hands a pending sign-in to the browser bridge, redraws the main view when the cloud's error
// text changed, lets the view pick up what the worker wrote, fires due pings once, or carries
// out a pending hand-off of the local data into the account's database. It ends by itself once
// the main window is gone. Main thread only.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/bridge/sign_in_bridge.h"
#include "app/main_view/quenza.h"
#include "ui/app.h"

namespace quenza::app {

class Tick {
public:
    Tick(std::filesystem::path default_database, ui::WindowHandle window, ui::Entity<Quenza> view,
         bridge::SignInBridge& sign_in);

    // One tick; false once the main window is gone. `refresh_settings` runs at its end either way.
    bool run_once(ui::App& app, const std::function<void(ui::App&)>& refresh_settings = {});

    // Ticks every second, the first one second from now, until the main window is gone.
    static void start(ui::App& app, Tick tick, std::function<void(ui::App&)> refresh_settings = {});

private:
    void hand_off(Quenza& view, ui::Window& window, Cx& cx, const cloud::Cloud& cloud,
                  const std::pair<cloud::Attempt, std::string>& handoff);

    std::filesystem::path m_default_database;
    ui::WindowHandle m_window;
    ui::Entity<Quenza> m_view;
    bridge::SignInBridge* m_sign_in;
    std::optional<std::string> m_last_error;
};

// What the worker's "store changed" runs on the main loop: the view picks up the rows the
// worker committed at once instead of at the next tick. A pending hand-off is left to the tick.
void refresh_after_sync(ui::App& app, ui::WindowHandle window, const ui::WeakEntity<Quenza>& view);

// Whether a task's ping has come due at `now`: the same test the store uses to ping.
bool is_ping_due(const store::Store& store, const store::Task& task, std::int64_t now);

} // namespace quenza::app
