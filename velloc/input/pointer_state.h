#pragma once

// The pointer-side records of a text field: the right press waiting for its release, the start
// of a box selection, the touch selection with its dragged handle, the inline-token press
// waiting for its click, what a right-click menu could do on the field (handed to the owner's
// menu hook). The touch handles and edge auto-scroll are the shared ones.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ui/geometry/geometry.h"
#include "ui/keystroke.h"
#include "ui/menu.h"
#include "ui/task.h"
#include "velloc/auto_scroll.h"
#include "velloc/input/rope_ext.h"
#include "velloc/touch_selection.h"

namespace ui {
class App;
class Window;
} // namespace ui

namespace velloc {

// The chord that makes the left button a multi-cursor tool in text areas and code editors (a
// click adds a caret, a drag builds a box). Alt with a button moves or resizes windows on
// openbox, Xfce, KDE, Cinnamon and MATE, Super on GNOME, and Ctrl alone is the command key of
// go to definition; no desktop takes Ctrl+Alt with a button.
inline bool is_multi_cursor_chord(const ui::Modifiers& modifiers) {
    return modifiers.platform && modifiers.alt;
}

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

} // namespace velloc
