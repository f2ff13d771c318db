#include "ui/platform/sdl/sdl_cursor.h"

namespace ui {

namespace {

SDL_SystemCursor system_cursor(CursorStyle style) {
    switch (style) {
    case CursorStyle::Arrow:
        return SDL_SYSTEM_CURSOR_ARROW;
    case CursorStyle::IBeam:
        return SDL_SYSTEM_CURSOR_IBEAM;
    case CursorStyle::PointingHand:
    case CursorStyle::OpenHand:
        return SDL_SYSTEM_CURSOR_HAND;
    case CursorStyle::Crosshair:
        return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case CursorStyle::ClosedHand:
        return SDL_SYSTEM_CURSOR_SIZEALL;
    case CursorStyle::ResizeLeftRight:
        return SDL_SYSTEM_CURSOR_SIZEWE;
    case CursorStyle::ResizeUpDown:
        return SDL_SYSTEM_CURSOR_SIZENS;
    case CursorStyle::NotAllowed:
        return SDL_SYSTEM_CURSOR_NO;
    case CursorStyle::Wait:
        return SDL_SYSTEM_CURSOR_WAIT;
    }
    return SDL_SYSTEM_CURSOR_ARROW;
}

} // namespace

SdlCursors::~SdlCursors() {
    for (SDL_Cursor* cursor : m_cursors) {
        if (cursor) {
            SDL_FreeCursor(cursor);
        }
    }
}

void SdlCursors::set(CursorStyle style) {
    SDL_Cursor*& cursor = m_cursors[static_cast<size_t>(style)];
    if (!cursor) {
        cursor = SDL_CreateSystemCursor(system_cursor(style));
    }
    if (cursor) {
        SDL_SetCursor(cursor);
    }
}

} // namespace ui
