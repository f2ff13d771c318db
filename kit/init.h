#pragma once

// Starts the widget kit, once, inside the run loop before any window opens: the widget
// layer's interaction state, the kit's per-window plugin, the kit theme (and the widget
// layer's theme derived from it), then the widget layer itself. `open_window` opens a window
// whose root view is a `velloc::Root` around the view that `build` makes.

#include <functional>

#include "base/error.h"
#include "ui/context.h"
#include "ui/elements/view.h"
#include "velloc/root.h"

namespace kit {

void init(ui::App& app);

template<ui::Render V>
base::Result<ui::WindowHandle> open_window(ui::App& app, const ui::WindowOptions& options,
                                           std::function<ui::Entity<V>(ui::Window&, ui::App&)> build) {
    return app.open_window(options, [build = std::move(build)](ui::Window& window, ui::App& app) {
        ui::Entity<V> view = build(window, app);
        velloc::install_root(window, app, view);
    });
}

} // namespace kit
