/*
 * Builds the icon as an SVG element; `flex_shrink_0` keeps it at `size_px` when a flex parent runs
 * short of room.
 */
#include "app/theme/started_marker.h"

#include "ui/elements/svg_element.h"

namespace quenza::theme {

ui::AnyElement started_marker(ui::Hsla color, float size_px) {
    return ui::into_any_element(
        ui::svg().path("icons/in-progress.svg").size(ui::px(size_px)).flex_shrink_0().text_color(color));
}

} // namespace quenza::theme
