#pragma once

// The drawing of the main window: the element builders that turn the `Quenza` view's state into
// the window every frame — the sidebar with its views and projects, the header with the view's
// title and tabs, and the task list with its groups and rows — and the listeners that call the
// view's commands. `Quenza::render` (declared with the view) is defined here. Main thread only.

#include <map>
#include <string>

#include "app/main_view/quenza.h"
#include "app/main_window/palette.h"
#include "ui/elements/div.h"
#include "ui/elements/text_element.h"

namespace quenza {

// The sidebar's counts for the store as it is now, kept by the view for the store's revision.
const SidebarCounts& sidebar_counts_of(Quenza& view);

// Brings the view up to date before a frame is built, in the order the frame needs.
void frame_upkeep(Quenza& view, ui::Window& window, Cx& cx);

// What every builder of one frame reads.
struct FrameContext {
    Quenza& view;
    ui::Window& window;
    Cx& cx;
    Palette palette;
    Metrics metrics;
    // Set by the sidebar column for its rows.
    const SidebarCounts* counts { nullptr };
};

// The sidebar column: title bar strip, views, projects, Archive and Trash, the add button.
ui::AnyElement sidebar_column(FrameContext& f);
// The header of the main column: the view's icon and title and, for some views, the tabs.
ui::AnyElement header(FrameContext& f);
// The list area below the header: the task list of the view, or the notes panel.
ui::AnyElement list_area(FrameContext& f);

// The handle over the sidebar's right edge that resizes it and stores "sidebar.width".
ui::AnyElement sidebar_resize_handle(FrameContext& f);

// A list that scrolls through `handle`, wrapped in the elastic over-scroll (`id`) and carrying a
// vertical overlay scrollbar.
ui::AnyElement scrolling(FrameContext& f, const char* id, const ui::ScrollHandle& handle, ui::Div list);

// The icon and the title of a view, as the sidebar and the header show them.
std::string view_title(const Quenza& view, ListKind kind, std::optional<ProjectId> project);
std::string view_icon(const Quenza& view, ListKind kind, std::optional<ProjectId> project, bool semibold);
// How many open tasks a sidebar row counts; none for rows that show no count.
std::optional<size_t> sidebar_count(const Quenza& view, ListKind kind, std::optional<ProjectId> project);

// The check box of a row or card.
ui::AnyElement checkbox(const FrameContext& f, bool completed);

// `gap` wrapped in its opening or closing motion keyed by the slot change `generation`: its
// height runs from nothing to `height` and its opacity from 0 to 1 over 160 ms, or back.
ui::AnyElement sliding_gap(ui::Div gap, bool opening, std::uint64_t generation, float height);

// The inset ring a drop target shows while dragged tasks hover it.
std::vector<ui::BoxShadow> drop_highlight(const Palette& palette);
// Whether `point` lies in `bounds`, left and top edges included.
bool contains(ui::Bounds<ui::Pixels> bounds, ui::Point<ui::Pixels> point);

// The shifts of a scrolled list's content (down positive) that show the band `top`..`bottom` in
// the view `view_top`..`view_bottom`, `room` to spare on each side where it fits.
struct ShiftRange {
    float low { 0 };
    float high { 0 };
};
ShiftRange shifts_showing(float top, float bottom, float room, float view_top, float view_bottom);
// Scrolls `handle`'s content by `shift` (down positive) within its range; whether it moved.
bool scroll_by(ui::ScrollHandle& handle, float shift);

// The effective sidebar width for a window `window_width` wide.
float effective_sidebar_width(float stored, float window_width);

} // namespace quenza
