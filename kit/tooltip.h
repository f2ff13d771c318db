#pragma once

// The kit's managed tooltip: `kit::tooltip(element, text, max_width)` adds an invisible hover
// area over the element that asks the window's tooltip overlay to show `text` (wrapped at
// `max_width`) while the pointer rests on it, and to hide it when the pointer leaves.

#include <string>

#include "ui/elements/element.h"

namespace kit {

inline constexpr float tooltip_max_width_px = 320;

// The hover area; covers its parent, takes no room.
ui::AnyElement tooltip_area(std::string text, float max_width = tooltip_max_width_px);

template<typename E> E tooltip(E element, std::string text, float max_width = tooltip_max_width_px) {
    return std::move(element).child(tooltip_area(std::move(text), max_width));
}

// The bubble the kit draws for a tooltip text.
ui::AnyElement tooltip_bubble(const std::string& text, float max_width, ui::App& app);

} // namespace kit
