#pragma once

// A shared handle on a scroll container's position. Offsets are 0 at the start and negative
// when scrolled; the container clamps them to [-max_offset, 0] each time it lays out. The
// handle also reports the container's bounds and its children's, and can bring a child into
// view on the next frame.

#include <memory>
#include <optional>
#include <vector>

#include "ui/geometry/geometry.h"

namespace ui {

class ScrollHandle {
public:
    ScrollHandle() : m_state(std::make_shared<State>()) {}

    Point<Pixels> offset() const { return m_state->offset; }
    void set_offset(Point<Pixels> offset) { m_state->offset = offset; }
    Size<Pixels> max_offset() const { return m_state->max_offset; }
    Bounds<Pixels> bounds() const { return m_state->bounds; }
    // The children's bounds in the last frame, in window coordinates.
    const std::vector<Bounds<Pixels>>& child_bounds() const { return m_state->child_bounds; }
    std::optional<Bounds<Pixels>> bounds_for_item(size_t index) const {
        return index < m_state->child_bounds.size() ? std::optional(m_state->child_bounds[index])
                                                    : std::nullopt;
    }
    // Scrolls the least amount that shows child `index` whole, when the container next lays out.
    void scroll_to_item(size_t index) { m_state->pending_item = index; }

    bool operator==(const ScrollHandle& other) const { return m_state == other.m_state; }

    // Written by the container.
    struct State {
        Point<Pixels> offset;
        Size<Pixels> max_offset;
        Bounds<Pixels> bounds;
        std::vector<Bounds<Pixels>> child_bounds;
        std::optional<size_t> pending_item;
    };
    State& state() const { return *m_state; }
    const std::shared_ptr<State>& state_ptr() const { return m_state; }

private:
    std::shared_ptr<State> m_state;
};

} // namespace ui
