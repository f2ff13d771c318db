#pragma once

// The first frame of a store whose tasks are not all read yet: the restored view's first rows
// and the sidebar's counts, read through the part store's readers (see store::Opening).
// One pass over the open tasks' few flag and rank columns counts them and finds the view's
// first rows, picked and ordered as `compute_visible_tasks` and the sidebar's count do, so the
// frame drawn from them shows what the whole store shows; only those rows are read whole.
// A large store's pass is cut by task id into shares, so that the thread that waits for the
// part can read some of them meanwhile: SQLite's cost per row is most of a large store's start.

#include <cstddef>
#include <cstdint>
#include <functional>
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
// How the pass is cut: one share per `ids_per_share` task ids, at most `most_shares`.
struct FirstPassSplit {
    std::int64_t ids_per_share { 12500 };
    std::size_t most_shares { 8 };
};
// Offers a thread that waits for the part the work of reading shares of the pass: `work` reads
// shares until none is left. Given no work, it withdraws the offer and returns once no thread
// is still reading a share it took.
using FirstPassHelp = std::function<void(std::function<void()> work)>;

base::Result<FirstRead> read_first(const Quenza::RememberedView& view, const Store& projects,
                                   store::Opening::PartReads& reads, const FirstPassSplit& split = {},
                                   const FirstPassHelp& help = {});

} // namespace quenza
