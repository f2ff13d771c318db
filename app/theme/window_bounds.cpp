#include "app/theme/window_bounds.h"

#include <cmath>
#include <optional>

#include "app/preferences.h"
#include "ui/app.h"

namespace quenza::theme {

namespace {

// Saves `bounds` for a window in neither full screen nor maximised state.
void save_bounds(const std::string& name, ui::Window& window, ui::App& app, ui::Bounds<ui::Pixels> bounds) {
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
        preferences->save_window_bounds(name, bounds);
    }
}

// Within a pixel: at a fractional scale the platform rounds to whole device pixels.
bool nearly_equal(ui::Pixels a, ui::Pixels b) {
    return std::abs(a.value - b.value) < 1;
}

bool same_size(ui::Size<ui::Pixels> a, ui::Size<ui::Pixels> b) {
    return nearly_equal(a.width, b.width) && nearly_equal(a.height, b.height);
}

} // namespace

void save_window_bounds(const std::string& name, ui::Window& window, ui::App& app) {
    save_bounds(name, window, app, window.bounds());
}

ui::Subscription remember_opened_window_bounds(std::string name, ui::Window& window, ui::App& app,
                                               ui::Size<ui::Pixels> requested) {
    // The bounds the platform fitted the window to.
    std::optional<ui::Bounds<ui::Pixels>> fitted;
    if (!same_size(window.bounds().size, requested)) {
        fitted = window.bounds();
    } else {
        save_window_bounds(name, window, app);
    }
    bool moved = false;
    return window.observe_window_bounds(
        [name = std::move(name), requested, fitted, moved](ui::Window& window, ui::App& app) mutable {
            ui::Bounds<ui::Pixels> bounds = window.bounds();
            // Any other size is the person's. A window restored from maximised may report the
            // maximised size before the one it is restored to: that does not end the fit.
            if (fitted && same_size(bounds.size, fitted->size) && !window.is_fullscreen() &&
                !window.is_maximized()) {
                // The window system confirming where the app put it is no move of the person's.
                moved = moved || !nearly_equal(bounds.origin.x, fitted->origin.x) ||
                        !nearly_equal(bounds.origin.y, fitted->origin.y);
                if (!moved) {
                    return;
                }
                bounds.size = requested;
            }
            save_bounds(name, window, app, bounds);
        });
}

} // namespace quenza::theme
