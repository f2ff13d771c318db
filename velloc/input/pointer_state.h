#pragma once

// The pointer-side records of a text field: the right press waiting for its release, the start
// of a box selection, the touch selection with its dragged handle, the inline-token press
// waiting for its click, what a right-click menu could do on the field (handed to the owner's
// menu hook) and the edge auto-scroll that a drag near the top or bottom edge runs.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "ui/geometry/geometry.h"
#include "ui/menu.h"
#include "ui/task.h"
#include "velloc/input/rope_ext.h"

namespace ui {
class App;
class Window;
} // namespace ui

namespace velloc {

struct PendingRightClick {
    ui::Point<ui::Pixels> position;
    size_t offset { 0 };
};

// Where a box selection started: the press offset and how many columns past its line's end.
struct ColumnAnchor {
    size_t offset { 0 };
    uint32_t columns { 0 };
};

struct PendingTokenPress {
    size_t token_start { 0 };
    uint64_t edit_revision { 0 };
    ui::Point<ui::Pixels> position;
};

enum class SelectionEdge { Start = 0, End = 1 };

struct EdgeDrag {
    // Handle centre minus the pointer where the drag began.
    ui::Point<ui::Pixels> grab_offset;
    SelectionEdge edge { SelectionEdge::End };

    static EdgeDrag begin(SelectionEdge edge, ui::Bounds<ui::Pixels> handle, ui::Point<ui::Pixels> pointer);
};

struct TouchSelectionSnapshot {
    ui::Bounds<ui::Pixels> start_handle;
    ui::Bounds<ui::Pixels> end_handle;
    std::optional<SelectionEdge> dragging;
    bool start_visible { false };
    bool end_visible { false };
    bool menu_shown { false };
};

namespace touch_selection {
bool caret_in_view(ui::Bounds<ui::Pixels> caret, ui::Bounds<ui::Pixels> bounds);
}

namespace native {
// A popup menu described for its owner to fill and show.
struct NativeMenu {
    std::vector<ui::MenuItem> items;
};
} // namespace native

struct InputContextMenuCapabilities {
    bool disabled { false };
    bool read_only { false };
    bool code_editor { false };
    bool has_selection { false };
    bool masked { false };
    bool can_go_to_definition { false };
    bool can_show_code_actions { false };
    bool operator==(const InputContextMenuCapabilities&) const = default;
};

using InputContextMenuHook = std::function<void(native::NativeMenu, InputContextMenuCapabilities,
                                                ui::Point<ui::Pixels>, ui::Window&, ui::App&)>;

// The per-tick scroll delta of a field's edge auto-scroll, shared under a lock with its tick
// task, and that task while it runs.
class AutoScroll {
public:
    // The speed for a pointer at `y`, in pixels per 16 ms tick: positive in the 16 px zone at
    // the bottom edge (and below it), negative in the one at the top; none elsewhere.
    static std::optional<float> compute_delta(ui::Bounds<ui::Pixels> bounds, float y);

    std::optional<float> delta() const;
    void store(std::optional<float> delta);
    bool is_running() const { return m_task.has_value(); }
    void keep_task(ui::Task<void> task) { m_task.emplace(std::move(task)); }
    // Clears the delta and cancels the running task.
    void stop();

private:
    struct Cell {
        mutable std::mutex lock;
        std::optional<float> delta;
    };
    std::shared_ptr<Cell> m_cell { std::make_shared<Cell>() };
    std::optional<ui::Task<void>> m_task;
};

} // namespace velloc
