#pragma once

// For the real-window smoke tests: another client's window of a flat colour laid over an SDL
// window, as another program's window would be, and the colours the screen shows where the
// covered window is. X11 only; its headers stay in the .cpp, away from the framework's names.

#include <SDL2/SDL.h>

#include <cstdint>
#include <memory>

namespace ui::smoke {

class X11Cover {
public:
    // Lays a window of `rgb` (0xRRGGBB) over all of `window`; null where the video driver is
    // not X11.
    static std::unique_ptr<X11Cover> over(SDL_Window* window, uint32_t rgb);
    ~X11Cover();
    X11Cover(const X11Cover&) = delete;
    X11Cover& operator=(const X11Cover&) = delete;

    // Takes the cover away: the covered window is exposed again.
    void remove();
    // The colour (0xRRGGBB) the screen shows at a point of the covered window, in its pixels.
    uint32_t shown_at(int x, int y) const;

private:
    X11Cover() = default;
    void* m_display { nullptr };
    unsigned long m_target { 0 };
    unsigned long m_window { 0 };
};

} // namespace ui::smoke
