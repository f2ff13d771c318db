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
struct LocalRows;

// The local tables and id mappings, read outside any transaction so that the write-back
// need not read them under the write lock.
base::Result<std::shared_ptr<LocalRows>> read_local_rows(base::sqlite::Connection& connection);

base::Result<void> materialize(base::sqlite::Connection& connection);
// With the journal rows, field texts and (optionally) local rows the caller has read ahead;
// local rows are used only when no other connection has committed since they were read.
// `leftovers` receives the rows built in memory, for the caller to free once the write lock
// is released.
base::Result<void> materialize(base::sqlite::Connection& connection, JournalCache& journal,
                               ParsedFields& parsed, LocalRows* ahead, std::shared_ptr<void>& leftovers);

} // namespace quenza::replica
