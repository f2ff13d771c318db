#pragma once

// Focus traps keep Tab cycling inside a region of a window (a dialog, a sheet). Any stateful
// container becomes one with `focus_trap_container(element, id, handle)`: the container tracks the
// handle, and every frame it is laid out the trap registers itself in the app's
// `FocusTrapManager`. The window root asks `active_focus_trap` which trap holds the focus.
// Main thread only.

#include <optional>
#include <string>
#include <unordered_map>

#include "ui/elements/div.h"

namespace velloc {

class FocusTrapManager {
public:
    // Records the trap of `window`, replacing an earlier entry for the same element, then drops
    // entries whose focus handle is gone.
    void register_trap(ui::WindowId window, const ui::GlobalElementId& id, ui::WeakFocusHandle handle);
    void cleanup();
    // A trap of `window` that contains its focused element; the innermost when traps nest.
    std::optional<ui::FocusHandle> active_trap(const ui::Window& window) const;
    size_t size() const { return m_traps.size(); }

private:
    struct Key {
        ui::WindowId window;
        ui::GlobalElementId id;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& key) const {
            return ui::ElementIdHash {}(key.id) ^ (key.window * 0x9e3779b97f4a7c15ULL);
        }
    };
    std::unordered_map<Key, ui::WeakFocusHandle, KeyHash> m_traps;
};

namespace focus_trap {
std::optional<ui::FocusHandle> active_focus_trap(ui::Window& window, ui::App& app);
}

// A container that is a focus trap: it registers itself while laying out and otherwise is the
// wrapped container.
class FocusTrapContainer final : public ui::Element {
public:
    FocusTrapContainer(ui::Div base, ui::ElementId id, ui::FocusHandle handle)
        : m_base(std::move(base)), m_id(std::move(id)), m_handle(std::move(handle)) {}

    const ui::ElementId* element_id() const override { return &m_id; }
    ui::LayoutId request_layout(ui::ElementContext& cx) override;
    void prepaint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) override;
    void paint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) override;

private:
    ui::AnyElement m_base;
    ui::ElementId m_id;
    ui::FocusHandle m_handle;
};

// `element` tracking `handle`, made a trap named `id`.
inline FocusTrapContainer focus_trap_container(ui::Div element, std::string id,
                                               const ui::FocusHandle& handle) {
    return FocusTrapContainer(std::move(element).track_focus(handle), ui::ElementId(std::move(id)), handle);
}

} // namespace velloc
