#pragma once

// Remembers a window's bounds in the preference store: every move or resize the platform reports
// writes them under "window." + name, except in full screen, so the last windowed bounds stay.
// While the window is maximised they stay too, marked maximised. Only sizes the person chose are
// remembered: a window the platform fitted to a screen too small for it keeps its remembered
// size until the person resizes it.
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

// For a window just opened asking for the size `requested` (the remembered one, or the
// default): saves the bounds it opened with, the first ones, and every reported change after.
// When it opened smaller, fitted to the screen, nothing is saved while it stays where and as
// the app put it; a move at that size saves the new place with the requested size, and any
// other size is saved as the person's.
ui::Subscription remember_opened_window_bounds(std::string name, ui::Window& window, ui::App& app,
                                               ui::Size<ui::Pixels> requested);

} // namespace quenza::theme
