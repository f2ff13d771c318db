#pragma once

// Mouse cursor shapes. The framework's window has no cursor call yet, so the shapes are
// offered by SdlPlatform::set_cursor_style for now.

#include <SDL2/SDL.h>

#include <array>

namespace ui {

enum class CursorStyle {
    Arrow,
    IBeam,
    PointingHand,
    Crosshair,
    ClosedHand,
    OpenHand,
    ResizeLeftRight,
    ResizeUpDown,
    NotAllowed,
    Wait,
};

// The system cursors, created on first use and freed with this object.
class SdlCursors {
public:
    SdlCursors() = default;
    ~SdlCursors();
    SdlCursors(const SdlCursors&) = delete;
    SdlCursors& operator=(const SdlCursors&) = delete;

    void set(CursorStyle style);

private:
    std::array<SDL_Cursor*, 10> m_cursors {};
};

} // namespace ui
