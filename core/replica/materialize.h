#pragma once

// Writes the service's state of every item (sync_baseline), with the local changes the
// service has not confirmed yet laid over it and tombstoned items removed, into the local
// tables, with journal capture off. Runs inside the sync cycle's transaction and never
// commits. Worker thread.

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "base/error.h"
#include "base/sqlite.h"
#include "core/replica/item_entry.h"

namespace quenza::replica {

class JournalCache;
class ParsedFields;
struct WriteBackPlan;

// What a write-back changed in the local tables.
struct WrittenRows {
    // Any row of tasks, projects or inbox_content inserted, changed or deleted.
    bool any { false };
    // The local ids of the task rows among them.
    std::vector<int64_t> tasks;
};

// Works everything out from the tables, under the caller's transaction.
base::Result<void> materialize(base::sqlite::Connection& connection);

// With the journal rows and field texts read ahead, and the plan made before the lock when
// there is one that is still current (checked as the transaction began, before the apply
// step's own writes). `touched` names the items whose baseline, tombstone or journal rows
// the apply step changed in ways the plan did not foresee. Without a plan, or when an item
// worked out again fails, everything is worked out here. `leftovers` receives what was built in memory, for
// the caller to free once the write lock is released. `written` tells which local rows were
// inserted, changed or deleted.
base::Result<void> materialize(base::sqlite::Connection& connection, JournalCache& journal,
                               ParsedFields& parsed, WriteBackPlan* plan, const std::set<Key>& touched,
                               std::shared_ptr<void>& leftovers, WrittenRows& written);

} // namespace quenza::replica
