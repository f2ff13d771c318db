/*
 * Maps the app's cursor styles and the resize areas of a client-drawn frame to SDL system cursors
 * and shows them. Both public setters go through show(), which fills a cache slot on first use and
 * reuses it afterwards; the destructor frees whatever was created.
 */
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
    // SDL has no closed hand among its system cursors; the four-way move arrows stand in for it.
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
        // Slots of styles never shown are still null.
        if (cursor) {
            SDL_FreeCursor(cursor);
        }
    }
    for (SDL_Cursor* cursor : m_resize_cursors) {
        if (cursor) {
            SDL_FreeCursor(cursor);
        }
    }
}

// `cursor` is a reference to the cache slot, so the created cursor is kept there. If creation
// fails the slot stays null, the current cursor remains, and the next call tries again.
void SdlCursors::show(SDL_Cursor*& cursor, SDL_SystemCursor system) {
    if (!cursor) {
        cursor = SDL_CreateSystemCursor(system);
    }
    if (cursor) {
        SDL_SetCursor(cursor);
    }
}

void SdlCursors::set(CursorStyle style) {
    // The style's value is the index, so each enumerator must stay below cursor_style_count.
    show(m_cursors[static_cast<size_t>(style)], system_cursor(style));
}

bool SdlCursors::set_for_area(WindowHitArea area) {
    switch (area) {
    case WindowHitArea::ResizeLeft:
    case WindowHitArea::ResizeRight:
        // Opposite edges, and diagonally opposite corners, share one double-headed arrow, so four
        // slots serve all eight resize areas.
        show(m_resize_cursors[0], SDL_SYSTEM_CURSOR_SIZEWE);
        return true;
    case WindowHitArea::ResizeTop:
    case WindowHitArea::ResizeBottom:
        show(m_resize_cursors[1], SDL_SYSTEM_CURSOR_SIZENS);
        return true;
    case WindowHitArea::ResizeTopLeft:
    case WindowHitArea::ResizeBottomRight:
        show(m_resize_cursors[2], SDL_SYSTEM_CURSOR_SIZENWSE);
        return true;
    case WindowHitArea::ResizeTopRight:
    case WindowHitArea::ResizeBottomLeft:
        show(m_resize_cursors[3], SDL_SYSTEM_CURSOR_SIZENESW);
        return true;
    case WindowHitArea::Normal:
    case WindowHitArea::Drag:
    case WindowHitArea::Minimize:
    case WindowHitArea::Maximize:
    case WindowHitArea::Close:
        return false;
    }
    return false;
}

} // namespace ui
