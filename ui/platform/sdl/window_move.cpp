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
    if (sent != 0) {
        // The release goes to the window manager, yet SDL saw the press: until it sees a release
        // it takes the button for held, reports every move as a drag and ignores the next press.
        // A release sent to ourselves puts it right.
        XEvent release {};
        release.xbutton.type = ButtonRelease;
        release.xbutton.display = display;
        release.xbutton.window = info.info.x11.window;
        release.xbutton.root = DefaultRootWindow(display);
        release.xbutton.time = CurrentTime;
        release.xbutton.button = Button1;
        release.xbutton.state = Button1Mask;
        release.xbutton.same_screen = True;
        Window child = 0;
        XTranslateCoordinates(display, release.xbutton.root, release.xbutton.window, x, y, &release.xbutton.x,
                              &release.xbutton.y, &child);
        release.xbutton.x_root = x;
        release.xbutton.y_root = y;
        XSendEvent(display, release.xbutton.window, False, ButtonReleaseMask, &release);
    }
    XFlush(display);
    return sent != 0;
}

} // namespace ui
