#pragma once

// The rows of the two lists grouped by day: an archived task (a ticked row that can be selected,
// opened, restored and deleted, but not dragged) and a Trash item (a task or a project that opens
// to show what a purge would destroy), with the heading of each day and the project badge both
// show.

#include <optional>
#include <string>

#include "app/main_window/main_window.h"

namespace quenza {

// The box every task row and archived row is drawn in: its id, role, height, padding and the
// corners it rounds where no selected neighbour joins it.
ui::Div task_row_box(const FrameContext& f, const Task& task, bool joined_above, bool joined_below);
ui::AnyElement archive_row(FrameContext& f, const Task& task, const std::vector<const Task*>& visible,
                           size_t index);
ui::AnyElement trash_row(FrameContext& f, const ListItem& item);
// "Today", "Yesterday", "Monday, 3 March", or "Earlier" for no date.
std::string date_heading(const std::optional<Date>& date);
ui::AnyElement date_group_heading(FrameContext& f, const std::optional<Date>& date, bool first);
// The project of an Archive or Trash row, with its parent's title; none for no, a missing or a
// trashed project.
std::optional<ui::AnyElement> project_badge(const FrameContext& f, std::optional<ProjectId> project,
                                            float font_size);
// The invisible element that brings `item`'s row into view once laid out, while the view's
// scroll request names it.
std::optional<ui::AnyElement> scroll_anchor(FrameContext& f, const ListItem& item);

} // namespace quenza
