#pragma once

// The pieces of touch selection shared by text fields and the window text selection: which end
// a handle drags, where a handle drag grabbed it, what the edit menu reads, the handle's shape
// and whether a caret can be seen in its view. Main thread only.

#include <optional>

#include "ui/geometry/color.h"
#include "ui/geometry/geometry.h"

namespace ui {
class ElementContext;
}

namespace velloc {

enum class SelectionEdge { Start = 0, End = 1 };

struct EdgeDrag {
    // The dragged caret's centre minus the pointer where the drag began, added to every later
    // pointer position so the handle does not jump under the finger.
    ui::Point<ui::Pixels> offset;
    SelectionEdge edge { SelectionEdge::End };

    static EdgeDrag begin(SelectionEdge edge, ui::Bounds<ui::Pixels> caret, ui::Point<ui::Pixels> pointer);
};

struct TouchSelectionSnapshot {
    ui::Bounds<ui::Pixels> start_caret;
    ui::Bounds<ui::Pixels> end_caret;
    std::optional<SelectionEdge> dragging_edge;
    bool start_in_view { false };
    bool end_in_view { false };
    // Handles and menu are shown (not while a scroll or a handle drag runs, nor after the menu
    // was closed).
    bool visible { false };

    // The area the edit menu is placed against: both carets when both can be seen, else the one
    // that can; none when neither can.
    static std::optional<ui::Bounds<ui::Pixels>> bounds(const TouchSelectionSnapshot& snapshot);
    // The selection is collapsed.
    static bool is_empty(const TouchSelectionSnapshot& snapshot);
};

struct TouchHandle {
    // A 2 px stem over the caret and a 10 px knob, below the caret for the end handle and above
    // it for the start handle.
    static void paint(bool is_end, ui::Bounds<ui::Pixels> caret, ui::Hsla color, ui::ElementContext& cx);
};

namespace touch_selection {
// Only the caret's left edge is tested horizontally, both view edges included.
bool caret_in_view(ui::Bounds<ui::Pixels> caret, ui::Bounds<ui::Pixels> view);
} // namespace touch_selection

} // namespace velloc
