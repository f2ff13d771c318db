#include "app/theme/window_bounds.h"

#include "app/preferences.h"
#include "ui/app.h"

namespace quenza::theme {

void save_window_bounds(const std::string& name, ui::Window& window, ui::App& app) {
    if (window.is_fullscreen()) {
        return;
    }
    auto* preferences = app.try_global<Preferences>();
    if (!preferences) {
        return;
    }
    // A maximised window covers the screen: the bounds it is restored to stay remembered, and the
    // next start opens it there, maximised again.
    if (window.is_maximized()) {
        preferences->save_window_maximized(name);
    } else {
        preferences->save_window_bounds(name, window.bounds());
    }
}

} // namespace quenza::theme
