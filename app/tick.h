#pragma once

// The one-second tick: the one place where the main thread looks at the cloud worker. Each tick
// hands a pending sign-in to the browser bridge, redraws the main view when the cloud's error
// text changed, writes what the view's typing could not write under another process's lock,
// lets the view pick up what the worker wrote, fires due pings once, or carries out a pending
// hand-off of the local data into the account's database. It ends by itself once the main
// window is gone. Main thread only.

#include <cstdint>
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
    // The earliest ping time among the tasks that could come due, for one store revision.
    struct NextPing {
        std::uint64_t revision { 0 };
        std::optional<std::int64_t> at;
    };
    std::optional<NextPing> m_next_ping;
};

// What the worker's "store changed" runs on the main loop: the view picks up the rows the
// worker committed at once instead of at the next tick. A pending hand-off is left to the tick.
void refresh_after_sync(ui::App& app, ui::WindowHandle window, const ui::WeakEntity<Quenza>& view);

// Whether a task's ping has come due at `now`: the same test the store uses to ping.
bool is_ping_due(const store::Store& store, const store::Task& task, std::int64_t now);
// The earliest ping time of a task that is due once that time has come; none when no task is.
std::optional<std::int64_t> earliest_ping(const store::Store& store);

} // namespace quenza::app
