#pragma once

// What the X11 window manager does about a window's frame, read from EWMH properties: whether
// a compliant window manager runs at all (_NET_SUPPORTING_WM_CHECK on the root window naming a
// window that names itself), and the frame it draws around a window (_NET_FRAME_EXTENTS).
// A window whose content draws its own title bar needs both: someone to move, resize and
// maximise it, and no title bar of the window manager's above it. Main thread only.

#include <SDL2/SDL.h>

#include <chrono>
#include <optional>

namespace ui {

struct FrameExtents {
    long left { 0 };
    long right { 0 };
    long top { 0 };
    long bottom { 0 };
};

// False on other video drivers, and on X11 without a compliant window manager.
bool x11_has_window_manager(SDL_Window* window);
// The frame the window manager says it draws around `window`, once it has said.
std::optional<FrameExtents> x11_frame_extents(SDL_Window* window);
// The frame the window manager will draw around `window`, not mapped yet, as it answers
// _NET_REQUEST_FRAME_EXTENTS within `wait`; none when it does not answer.
std::optional<FrameExtents> x11_expected_frame_extents(SDL_Window* window, std::chrono::milliseconds wait);
// A frame thicker at the top than elsewhere is a title bar: the window manager kept its
// decorations although the window asked to go without.
bool draws_title_bar(const FrameExtents& extents);

// The content rectangle of a window at `content` that, with `frame` around it, lies inside
// `work_area`: shrunk where the frame would not fit, then moved in (centred when not `placed`).
// Shrinking by one more pixel than needed keeps the window short of filling the work area,
// which window managers take for a maximised window.
SDL_Rect fit_to_work_area(SDL_Rect content, const FrameExtents& frame, SDL_Rect work_area, bool placed);

} // namespace ui
