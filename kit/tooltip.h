#pragma once

// The kit's managed tooltip: `kit::tooltip(element, text, max_width)` adds an invisible hover
// area over the element that asks the window's tooltip overlay to show `text` (wrapped at
// `max_width`) while the pointer rests on it, and to hide it when the pointer leaves.

#include <functional>
#include <string>

#include "ui/elements/element.h"

namespace ui {
class ElementContext;
}

namespace kit {

inline constexpr float tooltip_max_width_px = 320;

// The hover area; covers its parent, takes no room.
ui::AnyElement tooltip_area(std::string text, float max_width = tooltip_max_width_px);
// The same, showing whatever `content` builds when the tooltip opens (usually in a
// `tooltip_frame`).
using TooltipContent = std::function<ui::AnyElement(ui::Window&, ui::App&)>;
ui::AnyElement tooltip_area(TooltipContent content);

template<typename E> E tooltip(E element, std::string text, float max_width = tooltip_max_width_px) {
    return std::move(element).child(tooltip_area(std::move(text), max_width));
}

// Run in the paint of each frame, once every tooltip area is laid out: a tooltip whose area
// was not drawn this frame (its anchor went away) is hidden.
void hide_tooltip_of_vanished_area(ui::ElementContext& cx);

// The bubble the kit draws around a tooltip's content, at most `max_width` wide.
ui::AnyElement tooltip_frame(ui::AnyElement content, float max_width, ui::App& app);
// The bubble the kit draws for a tooltip text.
ui::AnyElement tooltip_bubble(const std::string& text, float max_width, ui::App& app);

} // namespace kit
