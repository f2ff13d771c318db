#pragma once

// The kit's per-window overlays, a plugin of the window root beside the dialog and sheet
// layers: the window's tooltip overlay and its toast manager. `init_overlays` registers the
// plugin (once, before windows open); `WindowOverlays::of` finds a window's overlays.
// Main thread only.

#include <optional>

#include "kit/toast.h"
#include "ui/context.h"
#include "velloc/root.h"
#include "velloc/tooltip.h"

namespace kit {

void init_overlays(ui::App& app);

class WindowOverlays {
public:
    WindowOverlays(ui::Window& window, ui::Context<WindowOverlays>& cx);

    static std::optional<ui::Entity<WindowOverlays>> of(ui::Window& window, ui::App& app);

    const ui::Entity<velloc::TooltipOverlay>& tooltips() const { return m_tooltips; }
    const ui::Entity<ToastManager>& toasts() const { return m_toasts; }

    // Root plugin.
    ui::AnyElement render(ui::Window& window, ui::Context<WindowOverlays>& cx);
    void before_render(ui::Window&, ui::Context<WindowOverlays>&) {}
    void style(ui::Div&, ui::Window&, ui::Context<WindowOverlays>&) {}
    ui::AnyElement wrap(ui::AnyElement root, velloc::Root&, ui::Window&, ui::Context<WindowOverlays>&) {
        return root;
    }

private:
    ui::Entity<velloc::TooltipOverlay> m_tooltips;
    ui::Entity<ToastManager> m_toasts;
};

} // namespace kit
