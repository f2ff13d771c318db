#pragma once

// Mouse cursor shapes: what an element asks for under the pointer and what a platform window
// shows.

namespace ui {

enum class CursorStyle {
    Arrow,
    IBeam,
    Crosshair,
    PointingHand,
    ResizeLeftRight,
    ResizeUpDown,
    OpenHand,
    ClosedHand,
    NotAllowed,
    Wait,
};

inline constexpr int cursor_style_count = 10;

} // namespace ui
