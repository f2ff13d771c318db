#pragma once

// Writes the service's state of every item (sync_baseline), with the local changes the
// service has not confirmed yet laid over it and tombstoned items removed, into the local
// tables, with journal capture off. Runs inside the sync cycle's transaction and never
// commits. Worker thread.

#include <memory>

#include "base/error.h"
#include "base/sqlite.h"

namespace quenza::replica {

class JournalCache;
class ParsedFields;

base::Result<void> materialize(base::sqlite::Connection& connection);
// With the journal rows and field texts the caller has read ahead. `leftovers` receives the
// rows built in memory, for the caller to free once the write lock is released.
base::Result<void> materialize(base::sqlite::Connection& connection, JournalCache& journal,
                               ParsedFields& parsed, std::shared_ptr<void>& leftovers);

} // namespace quenza::replica
