#pragma once

// The gallery's selection colour, the app's own: `selected` of the app's light palette (its fourth
// base colour in app/theme/palette.cpp), copied so that the gallery need not link the app. Without
// it, fields would paint selections and search matches in the widget layer's fallback, a light
// grey hardly seen on white.

#include "ui/geometry/color.h"
#include "velloc/input/input_state.h"

namespace quenza::gallery {

inline ui::Hsla selection_color() {
    return ui::rgb(0xD3E5F7);
}

// As the app's windows do with their fields.
inline void use_selection_color(velloc::InputBaseState& state) {
    state.text_layout.editor_style.selection = selection_color();
}

} // namespace quenza::gallery
