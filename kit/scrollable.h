#pragma once

// The kit's scrollable container: a relatively positioned frame around a scroll container
// that tracks `handle`, with a vertical overlay scrollbar laid over it. The content must be the
// scroll container itself (overflow scroll and `track_scroll(handle)`); the frame takes the
// parent's size. Used by the main window's task list and the kit's own scrolling views.

#include "ui/elements/div.h"
#include "ui/elements/scroll_handle.h"
#include "velloc/scrollbar.h"

namespace kit {

// `id` names the frame; the scrollbar keeps its state under the frame's id.
template<ui::IntoElement C>
ui::Div vertical_scrollable(ui::ElementId id, const ui::ScrollHandle& handle, C&& content) {
    return ui::div()
        .id(std::move(id))
        .relative()
        .size_full()
        .child(std::forward<C>(content))
        .child(velloc::Scrollbar(velloc::scrollbar_handle(handle), "scrollbar")
                   .with_axis(velloc::ScrollbarAxis::Vertical));
}

} // namespace kit
