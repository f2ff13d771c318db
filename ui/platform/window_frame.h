#pragma once

// The parts of a client-drawn window frame that every platform shares: which edge or corner a
// point resizes from, and the window buttons' places read from the desktop's decoration layout
// ("close,minimize,maximize:" puts them at the left, "appmenu:minimize,maximize,close" at the
// right, as GTK's gtk-decoration-layout and GNOME's button-layout write it).

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "ui/platform/platform.h"

namespace ui {

// The band along the window's edges that resizes it, and how far a corner reaches along each
// edge: logical pixels, inside the content.
inline constexpr float resize_border_px = 6;
inline constexpr float resize_corner_px = 16;

// The edge or corner of a window of `size` that `point` resizes from, if any.
std::optional<WindowHitArea> resize_area_at(Point<Pixels> point, Size<Pixels> size);

// The answer for a point of a window with a client-drawn frame: the resize edges while the
// window can be resized (not maximised, not full screen), else what the content says.
WindowHitArea client_frame_hit_test(Point<Pixels> point, Size<Pixels> size, bool edges_resize,
                                    const std::function<WindowHitArea(Point<Pixels>)>& content);

// Buttons named in a decoration layout; other names (appmenu, icon, spacer) are skipped, and a
// layout without ":" puts everything at the left, as GTK reads it.
WindowButtonLayout parse_button_layout(std::string_view layout);

// The "gtk-decoration-layout" of a GTK settings.ini, when the file sets it.
std::optional<std::string> read_gtk_decoration_layout(const std::filesystem::path& settings_ini);

} // namespace ui
