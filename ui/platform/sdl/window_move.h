#pragma once

// Moving a window by its own title bar: the window manager is asked to take over the pointer
// and move the window (EWMH _NET_WM_MOVERESIZE), as a press on a server-drawn title bar would.
// SDL2 runs on X11 (directly or through XWayland) unless told otherwise; on other video drivers
// the request is refused and the window stays where it is.
//
// The button may come up before the window manager has taken the pointer (a tap with a little
// motion): the release then reaches the window, and the window manager would move the window
// with no button held until the next click. Until it has the pointer, the window system's own
// events are watched, and such a release cancels the move. One per platform; main thread only.

#include <SDL2/SDL.h>

namespace ui {

class WindowMover {
public:
    WindowMover();
    ~WindowMover();
    WindowMover(const WindowMover&) = delete;
    WindowMover& operator=(const WindowMover&) = delete;

    // Starts an interactive move with the left button held; false when the window system can't,
    // or when the button is up already.
    bool start(SDL_Window* window);
    // Stops watching once the window manager has the pointer or the move was cancelled; called
    // after each batch of events.
    void settle();

private:
    static int watch(void* self, SDL_Event* event);

    // The X11 display and window of the move being handed over, while it is.
    void* m_display { nullptr };
    unsigned long m_window { 0 };
    bool m_pending { false };
    bool m_watching { false };
};

} // namespace ui
