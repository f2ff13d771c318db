#pragma once

// The settings window and the three actions of the settings module. `init` runs once at
// start-up (after the kit and the `CloudState` global): it installs the bindings (ctrl-, opens
// the window from anywhere; ctrl-w and escape close it) and the application-level handlers.
// `open` brings the one settings window to the front, or opens a new one (780×620, centred,
// not resizable) with a fresh pane on Cloud. The tick calls `refresh` every second so that the
// pane shows the cloud worker's progress. Main thread only.

#include <functional>
#include <optional>
#include <utility>

#include "app/settings/settings_pane.h"
#include "base/error.h"
#include "ui/app.h"

namespace quenza::settings {

// What the settings actions need of the desktop side of the program.
struct Bridges {
    std::function<void(ui::App&)> show_about;
    // Updates come with the system's packages, so no updater ever runs here; this says so.
    std::function<void(ui::App&)> updates_unavailable;
    // Forgets a browser sign-in still in progress.
    std::function<void(ui::App&)> authentication_cancel;
};

// The window opened by `open`, and its pane; it stays after the user closed the window until
// the next `open` finds it gone.
struct SettingsWindow {
    std::optional<std::pair<ui::WindowHandle, ui::Entity<SettingsPane>>> opened;
};

inline constexpr float window_width_px = 780;
inline constexpr float window_height_px = 620;

void init(ui::App& app, Bridges bridges);
base::Result<ui::WindowHandle> open(ui::App& app);
void refresh(ui::App& app);

// The sign-in bridge's cancel, when `init` was given one.
void authentication_cancel(ui::App& app);

} // namespace quenza::settings
