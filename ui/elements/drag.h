#pragma once

// The app's one active drag: a typed payload owned by the framework, the preview view drawn
// under the pointer, and where the pointer grabbed the source element. Elements start it
// with `on_drag<T>`; `on_drag_move<T>`, `drag_over<T>` and `on_drop<T>` react to it.

#include <any>
#include <optional>
#include <typeindex>

#include "ui/elements/view.h"

namespace ui {

struct ActiveDrag {
    std::type_index type { typeid(void) };
    std::any payload;
    std::optional<AnyView> view;
    // The pointer's offset inside the grabbed element; the preview keeps it under the pointer.
    Point<Pixels> cursor_offset;
    WindowId window { 0 };
    // Where the preview was last drawn, in window coordinates.
    std::optional<Bounds<Pixels>> preview_bounds;

    template<typename T> const T* payload_as() const { return std::any_cast<T>(&payload); }
};

struct DragState {
    std::optional<ActiveDrag> active;
};

inline bool has_active_drag(App& app) {
    DragState* state = app.try_global<DragState>();
    return state && state->active;
}
inline ActiveDrag* active_drag(App& app) {
    DragState* state = app.try_global<DragState>();
    return state && state->active ? &*state->active : nullptr;
}
template<typename T> const T* active_drag_payload(App& app) {
    ActiveDrag* drag = active_drag(app);
    return drag ? drag->payload_as<T>() : nullptr;
}
// Ends the drag without a drop (Escape); the preview disappears on the next frame.
void stop_active_drag(App& app);
// The preview's bounds in its last drawn frame.
std::optional<Bounds<Pixels>> active_drag_preview_bounds(App& app);

// Pointer travel before a press becomes a drag.
inline constexpr float drag_threshold = 3;

} // namespace ui
