#pragma once

// The write-back worked out before the write lock. Outside any transaction, after the pull,
// the worker reads the local rows, mappings, baseline, tombstones and journal, foresees what
// applying the pulled snapshots does to the baseline, and computes every item's row write.
// Under the lock only the items the apply step touched in ways not foreseen are worked out
// again; the rest is written as planned, new local ids included. It all holds only while no other connection
// has committed since the reads began. Worker thread, one cycle.

#include <map>
#include <memory>
#include <set>
#include <span>
#include <vector>

#include "base/error.h"
#include "base/sqlite.h"
#include "core/replica/item_entry.h"
#include "core/replica/local_rows.h"
#include "core/replica/read_mark.h"
#include "core/replica/row_write.h"
#include "core/replica/wire/records.h"

namespace quenza::replica {

class JournalCache;
class ParsedFields;

// The baseline row a pulled snapshot meets: its revision, and its title and notes where they
// are texts; none when there is no row.
struct StoredItem {
    std::optional<int64_t> revision;
    std::optional<std::string> texts[2];
};

struct WriteBackPlan {
    ReadMark mark;
    std::unique_ptr<LocalRows> local;
    // The writes that change something, by item.
    std::map<Key, RowWrite> writes;
    // Items that will exist but have no local id yet, and the ids handed out to them (some
    // get none: an id already taken by a row of another item).
    std::set<Key> needs_id;
    std::vector<std::pair<Key, int64_t>> new_ids;
    // Projects that will not exist (references to them are dropped), by item.
    std::set<Key> dead_projects;
    // Per pulled snapshot: the stored row it meets, and whether applying it writes the baseline.
    std::vector<StoredItem> stored;
    std::vector<bool> snapshot_writes;
    // Rows of the change history per item, for the items with at least `history_count_floor`;
    // the others have fewer.
    std::map<Key, int64_t> history_counts;
};

inline constexpr int64_t history_count_floor = 50;

// Fails on anything unusual (bad fields, an unreadable journal row); the write-back then
// works everything out under the lock and reports the error there.
base::Result<std::unique_ptr<WriteBackPlan>> plan_write_back(base::sqlite::Connection& connection,
                                                             JournalCache& journal, ParsedFields& parsed,
                                                             std::span<const sync::Snapshot> snapshots,
                                                             bool rescan);

// True while what the plan read still holds.
base::Result<bool> still_current(base::sqlite::Connection& connection, const WriteBackPlan& plan);

// The rule of the apply step: a pulled snapshot replaces the stored item unless it is not
// newer (an equal revision replaces it only on a rescan); a purge always applies.
bool snapshot_replaces(const sync::Snapshot& snapshot, std::optional<int64_t> stored_revision, bool rescan);

// Every tombstoned item, whatever its scope.
base::Result<std::set<Key>> read_tombstones(base::sqlite::Connection& connection);

} // namespace quenza::replica
