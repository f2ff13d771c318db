#pragma once

// The note that lets the task store pick up the sync worker's writes by re-reading only the
// rows they touched. It lives in sync_meta under "reconcile_rows" as JSON:
// {"tasks":[local task ids],"items":[[kind,sync_id],...]}, the task rows the worker wrote and
// the baseline items whose revision it changed since the store last took "needs_reconcile".
// The store drops the note whenever it takes the flag; the worker starts a new one only when
// the flag is not raised, and adds to one it finds otherwise. So a raised flag without a note
// (an older program, or a note grown past the limit) means: read everything.

#include <cstddef>
#include <string_view>

namespace quenza::sync {

inline constexpr std::string_view reconcile_note_key = "reconcile_rows";

// Past this many entries one read of every row costs about as much, and the note goes.
inline constexpr std::size_t reconcile_note_limit = 1'000;

} // namespace quenza::sync
