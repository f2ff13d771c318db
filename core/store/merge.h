#pragma once

// Private to the store: how Store::apply builds the row it writes from the row the database
// holds now, the step's source side and its target side. A new edit writes each field the
// step changes; undo and redo write a group of fields only while the row still holds the
// step's source value in the whole group, so changes made since (by sync) survive.

#include "core/store/records.h"

namespace quenza::store {

Task merge_task(const Task& current, const Task& source, const Task& target, bool from_history);
Project merge_project(const Project& current, const Project& source, const Project& target,
                      bool from_history);

} // namespace quenza::store
