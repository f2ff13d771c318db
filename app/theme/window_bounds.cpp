#include "app/theme/window_bounds.h"

#include "app/preferences.h"
#include "ui/app.h"

namespace quenza::theme {

void save_window_bounds(const std::string& name, ui::Window& window, ui::App& app) {
    if (window.is_fullscreen()) {
        return;
    }
    if (auto* preferences = app.try_global<Preferences>()) {
        preferences->save_window_bounds(name, window.bounds());
    }
}

} // namespace quenza::theme
