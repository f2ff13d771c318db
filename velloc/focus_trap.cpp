/*
 * Remembers which elements are focus traps and finds the one holding the focus. Layout of a
 * container files its weak handle under window and element path; a later query upgrades the
 * handles of that window and picks the deepest one containing the focus. Handles are held weakly,
 * so the registry keeps no trap alive.
 */
#include "velloc/focus_trap.h"

#include "ui/app.h"

namespace velloc {

void FocusTrapManager::register_trap(ui::WindowId window, const ui::GlobalElementId& id,
                                     ui::WeakFocusHandle handle) {
    m_traps[Key { window, id }] = std::move(handle);
    // Each registration also sweeps dead entries, so traps no longer laid out leave the map once
    // their handles expire.
    cleanup();
}

void FocusTrapManager::cleanup() {
    std::erase_if(m_traps, [](const auto& entry) { return !entry.second.upgrade().has_value(); });
}

std::optional<ui::FocusHandle> FocusTrapManager::active_trap(const ui::Window& window) const {
    std::optional<ui::FocusHandle> found;
    // Depth is the length of the element path: with traps at depths 3 and 5 both containing the
    // focus, the one at 5 wins in either map order.
    size_t found_depth = 0;
    for (const auto& [key, weak] : m_traps) {
        if (key.window != window.handle().window_id()) {
            continue;
        }
        std::optional<ui::FocusHandle> handle = weak.upgrade();
        // Nested traps all contain the focus; the one deepest in the element tree is innermost.
        if (handle && window.contains_focused(*handle) && (!found || key.id.size() > found_depth)) {
            found = std::move(handle);
            found_depth = key.id.size();
        }
    }
    return found;
}

namespace focus_trap {

std::optional<ui::FocusHandle> active_focus_trap(ui::Window& window, ui::App& app) {
    const FocusTrapManager* manager = app.try_global<FocusTrapManager>();
    // Without a focused element no trap can be active, so the map isn't searched.
    if (!manager || !window.focused_id()) {
        return std::nullopt;
    }
    return manager->active_trap(window);
}

} // namespace focus_trap

ui::LayoutId FocusTrapContainer::request_layout(ui::ElementContext& cx) {
    // The framework has pushed this trap's id: the global id is the current path.
    cx.app().default_global<FocusTrapManager>().register_trap(cx.window().handle().window_id(),
                                                              cx.global_id(), m_handle.downgrade());
    return m_base.request_layout(cx);
}

void FocusTrapContainer::prepaint(ui::Bounds<ui::Pixels>, ui::ElementContext& cx) {
    m_base.prepaint(cx);
}

void FocusTrapContainer::paint(ui::Bounds<ui::Pixels>, ui::ElementContext& cx) {
    m_base.paint(cx);
}

} // namespace velloc
