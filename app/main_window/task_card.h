#pragma once

// The task cards of the list: the open card that takes a task row's place while the task is
// edited (title, notes with links, the row's markers), and the new-task card of a draft. Both
// share the card container and its shadow, grow out of a row-high strip when they open, and
// move the keyboard between their title and notes fields with the arrow and Tab keys.

#include <memory>
#include <optional>
#include <vector>

#include "app/main_window/main_window.h"

namespace quenza {

// Three black shadows for a card, scaled by `strength` (0 to 1).
std::vector<ui::BoxShadow> card_shadow(float strength);
// The card container around `element`: rounded, padded, on the background, with its shadow;
// clicks inside stop there, a left press inside is marked as begun in a card, and a left press
// beside the card's fields focuses the nearer of `title` and `notes` at the nearest offset.
ui::Div editor_card(ui::Div element, const Palette& palette, float padding_x, ui::Entity<TextField> title,
                    ui::Entity<TextField> notes);
// A left press over the task list begins outside any card unless a card in front of the list
// marks it; a click on the list whose press began in a card (a drag that selects in its fields)
// is no click-away. One pointer, so the mark is the app's.
void note_list_press(ui::App& app);
bool press_began_in_card(ui::App& app);
// `card` wrapped in its opening animation `id`: 220 ms from a row's height towards the measured
// content height in `content_height` plus the card's padding (a row plus 80 until measured).
ui::AnyElement opening_card(ui::Div card, ui::ElementId id,
                            std::shared_ptr<std::optional<float>> content_height,
                            std::shared_ptr<std::optional<float>> progress, const Metrics& metrics);

// The open card of `task`, in place of its row.
ui::AnyElement expanded_task(FrameContext& f, const Task& task);
// The new-task card of the open draft.
ui::AnyElement task_editor(FrameContext& f);

// A container whose capture-phase handlers move between a card's title and notes fields.
ui::Div task_field_navigation(ui::Entity<TextField> title, ui::Entity<TextField> notes);
// The notes field wrapped so that a plain click on a painted web address opens it, after a
// 500 ms check that the click started no selection or edit.
ui::AnyElement linked_notes(FrameContext& f, const ui::Entity<TextField>& notes, ui::AnyElement area);

// An invisible canvas over its parent that keeps the parent's laid-out height, or bounds, in a
// cell of the view on every frame; readers use it on the next frame.
ui::AnyElement track_content_height(std::shared_ptr<std::optional<float>> cell);
ui::AnyElement track_bounds(std::shared_ptr<std::optional<ui::Bounds<float>>> cell);

} // namespace quenza
