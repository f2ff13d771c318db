/*
 * Covers an SDL window with a flat X11 window and reads back pixels at the covered place. over
 * creates and maps the cover at the SDL window's position and size, shown_at samples the target,
 * and remove or the destructor destroys the cover. It borrows SDL's X connection, so the cover
 * must be gone before SDL closes it.
 */
#include "ui/platform/sdl/tests/x11_cover.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace ui::smoke {

std::unique_ptr<X11Cover> X11Cover::over(SDL_Window* window, uint32_t rgb) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        return nullptr;
    }
    ::Display* display = info.info.x11.display;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &width, &height);
    XSetWindowAttributes attributes {};
    // Keeps the window manager from placing or framing the cover, so it lands exactly at x, y.
    attributes.override_redirect = True;
    attributes.background_pixel = rgb;
    std::unique_ptr<X11Cover> cover(new X11Cover);
    cover->m_display = display;
    cover->m_target = info.info.x11.window;
    cover->m_window = XCreateWindow(display, DefaultRootWindow(display), x, y, unsigned(width),
                                    unsigned(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                    CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(display, cover->m_window);
    // Waits until the server has handled the requests, so the cover is mapped on return.
    XSync(display, False);
    return cover;
}

X11Cover::~X11Cover() {
    remove();
}

void X11Cover::remove() {
    // Zero means already removed, which makes a second call, or the destructor after it, harmless.
    if (m_window) {
        auto* display = static_cast<::Display*>(m_display);
        XDestroyWindow(display, m_window);
        XSync(display, False);
        m_window = 0;
    }
}

uint32_t X11Cover::shown_at(int x, int y) const {
    XImage* image = XGetImage(static_cast<::Display*>(m_display), m_target, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) {
        // A failed read looks the same as black.
        return 0;
    }
    auto pixel = static_cast<uint32_t>(XGetPixel(image, 0, 0) & 0xFFFFFF);
    XDestroyImage(image);
    return pixel;
}

} // namespace ui::smoke
