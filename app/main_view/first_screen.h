#pragma once

// The first frame of a store whose tasks are not all read yet: the restored view's first rows
// and the sidebar's counts, read through the part store's connection (see store::Opening).
// One pass over the open tasks' few flag and rank columns counts them and finds the view's
// first rows, picked and ordered as `compute_visible_tasks` and the sidebar's count do, so the
// frame drawn from them shows what the whole store shows; only those rows are read whole.

#include <cstddef>
#include <vector>

#include "app/main_view/quenza.h"
#include "base/error.h"
#include "base/sqlite.h"

namespace quenza {

// More rows than the tallest window holds: the rows below them are out of sight until a
// scroll, and input waits for the whole store.
inline constexpr std::size_t first_screen_rows = 200;

struct FirstRead {
    FirstScreen first;
    // At least the view's first rows, none while it shows its notes; every Trash row, since
    // the Trash counts the tasks that went with each trashed project.
    std::vector<Task> rows;
};
base::Result<FirstRead> read_first(const Quenza::RememberedView& view, const Store& projects,
                                   base::sqlite::Connection& connection);

} // namespace quenza
