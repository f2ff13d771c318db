#include "ui/platform/sdl/window_move.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

namespace ui {

namespace {

// From the EWMH specification.
constexpr long net_wm_moveresize_move = 8;
constexpr long source_normal_application = 1;

} // namespace

bool start_x11_window_move(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        return false;
    }
    Display* display = info.info.x11.display;
    int x = 0;
    int y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    // The window manager can only grab the pointer once we let go of it.
    SDL_CaptureMouse(SDL_FALSE);
    XUngrabPointer(display, CurrentTime);
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = info.info.x11.window;
    event.xclient.message_type = XInternAtom(display, "_NET_WM_MOVERESIZE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = x;
    event.xclient.data.l[1] = y;
    event.xclient.data.l[2] = net_wm_moveresize_move;
    event.xclient.data.l[3] = Button1;
    event.xclient.data.l[4] = source_normal_application;
    Status sent = XSendEvent(display, DefaultRootWindow(display), False,
                             SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
    return sent != 0;
}

} // namespace ui
