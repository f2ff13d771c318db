#include "kit/overlays.h"

#include <unordered_map>

#include "ui/app.h"
#include "ui/elements/div.h"

namespace kit {

namespace {

struct OverlayWindows {
    std::unordered_map<ui::WindowId, ui::WeakEntity<WindowOverlays>> overlays;
};

} // namespace

void init_overlays(ui::App& app) {
    velloc::Root::register_plugin<WindowOverlays>(
        app, [](ui::Window& window, ui::Context<WindowOverlays>& cx) { return WindowOverlays(window, cx); });
}

WindowOverlays::WindowOverlays(ui::Window& window, ui::Context<WindowOverlays>& cx)
    : m_tooltips(cx.app().new_entity<velloc::TooltipOverlay>(
          [](ui::Context<velloc::TooltipOverlay>&) { return velloc::TooltipOverlay(); })),
      m_toasts(cx.app().new_entity<ToastManager>([](ui::Context<ToastManager>&) { return ToastManager(); })) {
    auto& windows = cx.app().default_global<OverlayWindows>().overlays;
    std::erase_if(windows, [](const auto& entry) { return !entry.second.upgrade(); });
    windows[window.handle().window_id()] = cx.weak_entity();
}

std::optional<ui::Entity<WindowOverlays>> WindowOverlays::of(ui::Window& window, ui::App& app) {
    OverlayWindows* windows = app.try_global<OverlayWindows>();
    if (!windows) {
        return std::nullopt;
    }
    auto it = windows->overlays.find(window.handle().window_id());
    if (it == windows->overlays.end()) {
        return std::nullopt;
    }
    return it->second.upgrade();
}

ui::AnyElement WindowOverlays::render(ui::Window&, ui::Context<WindowOverlays>&) {
    return ui::into_any_element(ui::div().absolute().inset_0().child(m_tooltips).child(m_toasts));
}

} // namespace kit
