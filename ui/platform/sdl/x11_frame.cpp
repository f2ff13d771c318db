/*
 * Reads window manager facts from X properties and does the arithmetic that keeps a framed window
 * on screen. Each query first turns the SDL window into an X display and window through
 * x11_target, so other video drivers drop out there, then reads through cardinal_property, where
 * an empty vector stands for every kind of failure. x11_expected_frame_extents sends a request and
 * then polls x11_frame_extents for the answer. The last two functions are pure calculations on the
 * extents and touch no X state.
 */
#include "ui/platform/sdl/x11_frame.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <vector>

namespace ui {

namespace {

// The display is SDL's own connection, borrowed for the call and never closed here.
struct X11Target {
    ::Display* display { nullptr };
    ::Window window { 0 };
};

std::optional<X11Target> x11_target(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo reads the version to learn which struct layout the caller was built
    // with, so it must be set first.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        return std::nullopt;
    }
    return X11Target { info.info.x11.display, info.info.x11.window };
}

// Up to `count` 32-bit items of a property (Xlib hands them over as longs).
std::vector<long> cardinal_property(::Display* display, ::Window window, const char* name, Atom type,
                                    long count) {
    // True means the atom is looked up, not created: if no client has ever interned the name, no
    // window can carry the property.
    Atom property = XInternAtom(display, name, True);
    if (property == None) {
        return {};
    }
    Atom actual_type = None;
    int actual_format = 0;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::vector<long> values;
    if (XGetWindowProperty(display, window, property, 0, count, False, type, &actual_type, &actual_format,
                           &items, &remaining, &data) == Success &&
        data && actual_type == type && actual_format == 32) {
        // Format 32 items arrive as C longs, 8 bytes each on 64-bit Linux, so reading them as
        // 32-bit integers would give wrong values.
        const long* longs = reinterpret_cast<const long*>(data);
        values.assign(longs, longs + items);
    }
    // Xlib may allocate a buffer even when the type differs or there are no items, so it is freed
    // whatever the checks above decided.
    if (data) {
        XFree(data);
    }
    return values;
}

// Xlib's default handler ends the process on an error; a window that is gone is an answer here.
bool x11_frame_error = false;
int note_x11_frame_error(::Display*, XErrorEvent*) {
    x11_frame_error = true;
    return 0;
}

} // namespace

bool x11_has_window_manager(SDL_Window* window) {
    std::optional<X11Target> target = x11_target(window);
    if (!target) {
        return false;
    }
    ::Display* display = target->display;
    std::vector<long> check =
        cardinal_property(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1);
    if (check.empty() || check.front() == 0) {
        return false;
    }
    // A stale property outlives a window manager that crashed: its window must name itself.
    auto wm_window = static_cast<::Window>(check.front());
    // Errors of earlier requests are flushed out to the previous handler first, so they are not
    // mistaken for a missing window. The second XSync does the same for the requests in between,
    // before the previous handler returns.
    XSync(display, False);
    x11_frame_error = false;
    auto previous = XSetErrorHandler(note_x11_frame_error);
    std::vector<long> self = cardinal_property(display, wm_window, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1);
    XSync(display, False);
    XSetErrorHandler(previous);
    return !x11_frame_error && !self.empty() && static_cast<::Window>(self.front()) == wm_window;
}

std::optional<FrameExtents> x11_frame_extents(SDL_Window* window) {
    std::optional<X11Target> target = x11_target(window);
    if (!target) {
        return std::nullopt;
    }
    XSync(target->display, False);
    std::vector<long> values =
        cardinal_property(target->display, target->window, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4);
    // Fewer than four values means the property is absent or incomplete; the four that are
    // accepted come in the order left, right, top, bottom, which is also the field order of
    // FrameExtents.
    if (values.size() != 4) {
        return std::nullopt;
    }
    return FrameExtents { values[0], values[1], values[2], values[3] };
}

std::optional<FrameExtents> x11_expected_frame_extents(SDL_Window* window, std::chrono::milliseconds wait) {
    std::optional<X11Target> target = x11_target(window);
    if (!target) {
        return std::nullopt;
    }
    ::Display* display = target->display;
    XEvent request {};
    request.xclient.type = ClientMessage;
    request.xclient.window = target->window;
    request.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    request.xclient.format = 32;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &request);
    // The answer is a property on the window; polled, so that SDL's event queue is left alone.
    auto deadline = std::chrono::steady_clock::now() + wait;
    // The property is read before the clock is checked, so a wait of zero still gets one try and a
    // property already set returns at once. The sleep can carry the call a few milliseconds past
    // the deadline.
    while (true) {
        if (std::optional<FrameExtents> extents = x11_frame_extents(window)) {
            return extents;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        SDL_Delay(5);
    }
}

bool draws_title_bar(const FrameExtents& extents) {
    // Strictly thicker: extents of 4, 4, 30, 4 (left, right, top, bottom) are a title bar, while
    // an even border of 4 or no frame at all is not.
    return extents.top > std::max({ extents.left, extents.right, extents.bottom });
}

SDL_Rect fit_to_work_area(SDL_Rect content, const FrameExtents& frame, SDL_Rect work_area, bool placed) {
    int horizontal = static_cast<int>(frame.left + frame.right);
    int vertical = static_cast<int>(frame.top + frame.bottom);
    // With a room of 1000 and a frame of 34, a size of 980 becomes 965, so the framed window takes
    // 999. A size of 966 would fill the room exactly and is cut to 965 too. The result never drops
    // below 1, even when the frame alone exceeds the room.
    auto fit = [](int size, int frame, int room) {
        return size + frame < room ? size : std::max(1, room - frame - 1);
    };
    content.w = fit(content.w, horizontal, work_area.w);
    content.h = fit(content.h, vertical, work_area.h);
    // Works on the size already shrunk by fit, so both sizes must be settled first. Here low and
    // high are the first and last content positions that keep the frame inside: start 0, room
    // 1000, 30 before, 4 after and size 965 give 30 and 31. When nothing fits, high is raised to
    // low, as std::clamp needs ordered bounds, and the leading edge stays visible.
    auto place = [placed](int at, int size, int before, int after, int start, int room) {
        int low = start + before;
        int high = std::max(low, start + room - after - size);
        return placed ? std::clamp(at, low, high) : low + (high - low) / 2;
    };
    content.x = place(content.x, content.w, static_cast<int>(frame.left), static_cast<int>(frame.right),
                      work_area.x, work_area.w);
    content.y = place(content.y, content.h, static_cast<int>(frame.top), static_cast<int>(frame.bottom),
                      work_area.y, work_area.h);
    return content;
}

} // namespace ui
