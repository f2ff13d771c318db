#include "ui/platform/sdl/window_move.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

namespace ui {

namespace {

// From the EWMH specification.
constexpr long net_wm_moveresize_move = 8;
constexpr long net_wm_moveresize_cancel = 11;
constexpr long source_normal_application = 1;

void send_moveresize(::Display* display, ::Window window, int x, int y, long action) {
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_WM_MOVERESIZE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = x;
    event.xclient.data.l[1] = y;
    event.xclient.data.l[2] = action;
    event.xclient.data.l[3] = Button1;
    event.xclient.data.l[4] = source_normal_application;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
}

} // namespace

WindowMover::WindowMover() {
    SDL_AddEventWatch(&WindowMover::watch, this);
}

WindowMover::~WindowMover() {
    SDL_DelEventWatch(&WindowMover::watch, this);
    m_pending = false;
    settle();
}

bool WindowMover::start(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        return false;
    }
    ::Display* display = info.info.x11.display;
    ::Window x_window = info.info.x11.window;
    // Asked of the server, not of SDL, which may not have read the release yet: a move asked for
    // after it would wait for another.
    ::Window root = 0;
    ::Window child = 0;
    int x = 0;
    int y = 0;
    int window_x = 0;
    int window_y = 0;
    unsigned int buttons = 0;
    if (!XQueryPointer(display, x_window, &root, &child, &x, &y, &window_x, &window_y, &buttons) ||
        !(buttons & Button1Mask)) {
        return false;
    }
    // A release from now on, until the window manager grabs the pointer, comes to us.
    m_display = display;
    m_window = x_window;
    m_pending = true;
    if (!m_watching) {
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
        m_watching = true;
    }
    // The window manager can only grab the pointer once we let go of it.
    SDL_CaptureMouse(SDL_FALSE);
    XUngrabPointer(display, CurrentTime);
    send_moveresize(display, x_window, x, y, net_wm_moveresize_move);
    // The release goes to the window manager, yet SDL saw the press: until it sees a release
    // it takes the button for held, reports every move as a drag and ignores the next press.
    // A release sent to ourselves puts it right; being sent, it is told from the real one.
    XEvent release {};
    release.xbutton.type = ButtonRelease;
    release.xbutton.display = display;
    release.xbutton.window = x_window;
    release.xbutton.root = root;
    release.xbutton.time = CurrentTime;
    release.xbutton.button = Button1;
    release.xbutton.state = Button1Mask;
    release.xbutton.same_screen = True;
    release.xbutton.x = window_x;
    release.xbutton.y = window_y;
    release.xbutton.x_root = x;
    release.xbutton.y_root = y;
    XSendEvent(display, x_window, False, ButtonReleaseMask, &release);
    XFlush(display);
    return true;
}

void WindowMover::settle() {
    if (m_watching && !m_pending) {
        SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
        m_watching = false;
    }
}

// Runs as SDL reads each event from the window system, on the thread reading them; other threads
// only push events of other kinds.
int WindowMover::watch(void* data, SDL_Event* event) {
    if (event->type != SDL_SYSWMEVENT) {
        return 1;
    }
    auto* self = static_cast<WindowMover*>(data);
    const SDL_SysWMmsg* message = event->syswm.msg;
    if (!self->m_pending || !message || message->subsystem != SDL_SYSWM_X11) {
        return 1;
    }
    const XEvent& x_event = message->msg.x11.event;
    auto* display = static_cast<::Display*>(self->m_display);
    switch (x_event.type) {
    case ButtonRelease:
        // The real release came to us, so the window manager has not grabbed the pointer, and
        // would wait for a release that is over.
        if (!x_event.xbutton.send_event && x_event.xbutton.button == Button1) {
            send_moveresize(display, self->m_window, x_event.xbutton.x_root, x_event.xbutton.y_root,
                            net_wm_moveresize_cancel);
            XFlush(display);
            self->m_pending = false;
        }
        break;
    case ButtonPress:
        // A new press: the last one ended, the move with it.
        if (x_event.xbutton.button == Button1) {
            self->m_pending = false;
        }
        break;
    case LeaveNotify:
        // The window manager grabbed the pointer: the release goes to it.
        if (x_event.xcrossing.mode == NotifyGrab && x_event.xcrossing.window == self->m_window) {
            self->m_pending = false;
        }
        break;
    default:
        break;
    }
    return 1;
}

} // namespace ui
