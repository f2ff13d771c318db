#pragma once

// The first frame of a store whose tasks are not all read yet: the restored view's first rows
// and the sidebar's counts, read through the part store's readers (see store::Opening).
// One pass over the open tasks' few flag and rank columns counts them and finds the view's
// first rows, picked and ordered as `compute_visible_tasks` and the sidebar's count do, so the
// frame drawn from them shows what the whole store shows; only those rows are read whole.
// A large store's pass is cut by task id into shares read on threads at once: SQLite's cost
// per row is most of a large store's start.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/main_view/quenza.h"
#include "base/error.h"
#include "base/sqlite.h"
#include "core/store/opening.h"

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
// How the pass shares out: one share per `ids_per_reader` task ids, at most `most_readers`.
struct FirstPassSplit {
    // The cores this process may run on.
    static std::size_t usable_cores();

    std::int64_t ids_per_reader { 20000 };
    // A core stays for the thread that brings the window up meanwhile.
    std::size_t most_readers { std::clamp<std::size_t>(usable_cores(), 2, 5) - 1 };
};

base::Result<FirstRead> read_first(const Quenza::RememberedView& view, const Store& projects,
                                   store::Opening::PartReads& reads, const FirstPassSplit& split = {});

} // namespace quenza
