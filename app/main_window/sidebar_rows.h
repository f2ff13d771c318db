#pragma once

// The entries of the sidebar list: the rows of the views and projects, the slots in which the
// filtered views open and close, the gaps where a dragged project would land, the gaps that
// close where deleted projects stood and the row in which a project is named. The column
// (sidebar.cpp) places them; `keep_sidebar_views` is the frame's upkeep of the filtered views'
// presence, which their slots animate on. Main thread only, inside a frame.

#include <optional>
#include <string>

#include "app/main_window/main_window.h"

namespace quenza {

// One row: icon, label and count; selected, lit under dropped tasks, outlined while its
// project's popup is open, and, for a project, the source and target of project drags.
ui::AnyElement sidebar_row(FrameContext& f, ui::ElementId id, std::string label, ListKind kind,
                           std::optional<ProjectId> project, bool show_count);
// The slot of a filtered view (Pings, Flagged, Started, Now, Next, No Project) around its row;
// none while the view has never been shown.
std::optional<ui::AnyElement> view_row(FrameContext& f, ListKind kind);
// The entries of every active project in store order; true when a project row was placed.
bool add_project_entries(FrameContext& f, ui::Div& list);
// The shrinking boxes left where deleted projects stood before `anchor` (none: after the last).
void add_closing_gaps(FrameContext& f, std::optional<ProjectId> anchor, ui::Div& list);
ui::AnyElement project_spacer(const Metrics& metrics);
// The row in which a new project (`root`) or subproject is named, or a project renamed.
ui::AnyElement project_name_field(FrameContext& f, bool root);

// The frame's upkeep of the sidebar: which filtered views are shown (a flip restarts their
// slot's motion), a move away from a current filtered view that emptied, and the closing gaps'
// expiry. Runs before anything is built.
void keep_sidebar_views(Quenza& view, ui::Window& window, ui::App& app);

} // namespace quenza
