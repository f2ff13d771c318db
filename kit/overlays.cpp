/*
 * Gives each window its own tooltip and toast layer and lets other code find it by window.
 * Registration installs a factory, and each WindowOverlays it makes records itself in an app-wide
 * map of weak handles, which `of` looks up. Rendering stacks both layers over the window and also
 * hides a tooltip whose area has vanished.
 */
#include "kit/overlays.h"

#include <unordered_map>

#include "kit/tooltip.h"
#include "ui/app.h"
#include "ui/elements/canvas.h"
#include "ui/elements/div.h"
#include "velloc/motion/easing.h"
#include "velloc/motion/effect_transition.h"

namespace kit {

namespace {

using namespace std::chrono_literals;

constexpr auto tooltip_enter = 150ms;

// Fades the bubble in, sliding it into place when it appears; a move to the next element
// only fades, so the tooltip does not jump.
ui::AnyElement render_tooltip(ui::AnyElement view, const velloc::TooltipTransition& transition, ui::Window&,
                              ui::App&) {
    auto bubble = ui::div().relative().child(std::move(view));
    auto effect = velloc::EffectTransition(tooltip_enter).ease(velloc::ease_out_cubic).fade(0, 1);
    if (transition.kind == velloc::TooltipTransition::Kind::Appear) {
        effect = std::move(effect).slide_y(4, 0);
    }
    // The transition's key is part of the element id, so tooltips with different keys animate as
    // separate elements.
    return ui::into_any_element(
        std::move(effect).apply(std::move(bubble), ui::ElementId("kit-tooltip", transition.key)));
}

// Weak handles, so this map never keeps a closed window's overlays alive.
struct OverlayWindows {
    std::unordered_map<ui::WindowId, ui::WeakEntity<WindowOverlays>> overlays;
};

} // namespace

void init_overlays(ui::App& app) {
    velloc::Root::register_plugin<WindowOverlays>(
        app, [](ui::Window& window, ui::Context<WindowOverlays>& cx) { return WindowOverlays(window, cx); });
}

WindowOverlays::WindowOverlays(ui::Window& window, ui::Context<WindowOverlays>& cx)
    : m_tooltips(cx.app().new_entity<velloc::TooltipOverlay>([](ui::Context<velloc::TooltipOverlay>&) {
          return velloc::TooltipOverlay().render_with(render_tooltip);
      })),
      m_toasts(cx.app().new_entity<ToastManager>([](ui::Context<ToastManager>&) { return ToastManager(); })) {
    auto& windows = cx.app().default_global<OverlayWindows>().overlays;
    // Expired entries are removed only here, when another window's overlays are made; until then
    // `of` has to cope with them.
    std::erase_if(windows, [](const auto& entry) { return !entry.second.upgrade(); });
    windows[window.handle().window_id()] = cx.weak_entity();
}

// None before any overlays were made, for a window without an entry, and for an entry whose
// overlays are gone, where the upgrade fails. It never creates the map.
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
    // Painting comes after every prepaint, where the tooltip areas make themselves known.
    auto vanished_areas =
        ui::canvas([](ui::Bounds<ui::Pixels>, ui::ElementContext&) {},
                   [](ui::Bounds<ui::Pixels>, ui::ElementContext& cx) { hide_tooltip_of_vanished_area(cx); })
            .absolute();
    // Toasts are added after tooltips and so are drawn over them.
    return ui::into_any_element(
        ui::div().absolute().inset_0().child(std::move(vanished_areas)).child(m_tooltips).child(m_toasts));
}

} // namespace kit
