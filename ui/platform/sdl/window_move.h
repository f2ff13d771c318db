#pragma once

// Moving a window by its own title bar: the window manager is asked to take over the pointer
// and move the window (EWMH _NET_WM_MOVERESIZE), as a press on a server-drawn title bar would.
// SDL2 runs on X11 (directly or through XWayland) unless told otherwise; on other video drivers
// the request is refused and the window stays where it is.

#include <SDL2/SDL.h>

namespace ui {

// Starts an interactive move with the left button held; false when the window system can't.
bool start_x11_window_move(SDL_Window* window);

} // namespace ui
