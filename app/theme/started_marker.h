#pragma once

// The small marker of a Started task: the "in-progress" icon at a size, in a colour (the icon
// draws in the current text colour).

#include "ui/elements/element.h"
#include "ui/geometry/color.h"

namespace quenza::theme {

ui::AnyElement started_marker(ui::Hsla color, float size_px);

} // namespace quenza::theme
