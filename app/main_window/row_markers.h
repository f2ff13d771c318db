#pragma once

// The small pieces task rows and the open card share: the completion check box, the flag, the
// ping and started markers that open and close sideways as slots, and the link and notes icons
// (the accessories) with their glide between a row and a card.

#include <optional>

#include "app/main_window/main_window.h"

namespace quenza {

// None unless flagged.
std::optional<ui::AnyElement> task_flag(const FrameContext& f, TaskId id, bool flagged);
// The ping dot, while its marker strength is above 0.
std::optional<ui::AnyElement> ping_marker(const FrameContext& f, TaskId id, bool pinged);
// The started marker, while its strength is above 0.
std::optional<ui::AnyElement> started_slot(const FrameContext& f, TaskId id, bool started);
// Whether the notes hold more than a single web address.
bool has_notes_text(std::string_view notes);
// The notes icon and the link of `task`; none when it has neither. An archived task's link only
// opens the link.
std::optional<ui::Div> task_accessories(const FrameContext& f, const Task& task, bool archived = false);
// `accessories` gliding `distance` px into place: from the left when a card opens, from the right
// when it closes; `key` restarts the glide.
ui::AnyElement animate_accessories(std::uint64_t key, ui::Div accessories, bool open, float distance);
// The free width between a row's accessories, right after its title, and the row's right edge.
float accessory_gap(const FrameContext& f, const Task& task);
// A mouse click that starts the task (on a row, its check box or its link): Ctrl+Alt, the chord
// the text fields add cursors with, because window managers take Alt with a button.
bool is_start_click(const ui::ClickEvent& event);

} // namespace quenza
