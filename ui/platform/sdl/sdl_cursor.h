#pragma once

// The system cursors behind SdlWindow::set_cursor_style.

#include <SDL2/SDL.h>

#include <array>

#include "ui/cursor_style.h"
#include "ui/platform/platform.h"

namespace ui {

// The system cursors, created on first use and freed with this object.
class SdlCursors {
public:
    SdlCursors() = default;
    ~SdlCursors();
    SdlCursors(const SdlCursors&) = delete;
    SdlCursors& operator=(const SdlCursors&) = delete;

    void set(CursorStyle style);
    // The arrows of a client-drawn frame's edge or corner; false for other areas.
    bool set_for_area(WindowHitArea area);

private:
    void show(SDL_Cursor*& cursor, SDL_SystemCursor system);

    std::array<SDL_Cursor*, cursor_style_count> m_cursors {};
    std::array<SDL_Cursor*, 4> m_resize_cursors {};
};

} // namespace ui
