#pragma once

// The system cursors behind SdlWindow::set_cursor_style.

#include <SDL2/SDL.h>

#include <array>

#include "ui/cursor_style.h"

namespace ui {

// The system cursors, created on first use and freed with this object.
class SdlCursors {
public:
    SdlCursors() = default;
    ~SdlCursors();
    SdlCursors(const SdlCursors&) = delete;
    SdlCursors& operator=(const SdlCursors&) = delete;

    void set(CursorStyle style);

private:
    std::array<SDL_Cursor*, cursor_style_count> m_cursors {};
};

} // namespace ui
