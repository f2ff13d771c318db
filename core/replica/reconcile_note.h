#pragma once

// The worker's half of the reconcile note (core/sync/reconcile_note.h): each cycle adds the
// task rows it wrote and the baseline items it changed, so that the task store re-reads only
// those. Runs inside the cycle's transaction, before the cycle raises "needs_reconcile".
// Worker thread.

#include <cstdint>
#include <vector>

#include "base/error.h"
#include "base/sqlite.h"
#include "core/replica/item_entry.h"

namespace quenza::replica {

base::Result<void> note_for_reconcile(base::sqlite::Connection& connection, const std::vector<int64_t>& tasks,
                                      const std::vector<Key>& items);

} // namespace quenza::replica
