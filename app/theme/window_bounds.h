#pragma once

// Remembers a window's bounds in the preference store: every move or resize the platform reports
// writes them under "window." + name, except in full screen, so the last windowed bounds stay.
// While the window is maximised they stay too, marked maximised.
// The observing view keeps the subscription for its life; once the view is gone the observer
// does nothing. Main thread only.

#include <string>

#include "ui/context.h"
#include "ui/subscription.h"
#include "ui/window.h"

namespace quenza::theme {

// One reported change: saves the window's bounds unless it is in full screen or maximised.
void save_window_bounds(const std::string& name, ui::Window& window, ui::App& app);

template<typename T>
ui::Subscription remember_window_bounds(std::string name, ui::Window& window, ui::Context<T>& cx) {
    return cx.observe_window_bounds(window,
                                    [name = std::move(name)](T&, ui::Window& window, ui::Context<T>& cx) {
                                        save_window_bounds(name, window, cx.app());
                                    });
}

} // namespace quenza::theme
