#pragma once

// What the write-back makes of one item: the service's state from the baseline with the
// pending local changes laid over it, or gone. Worker thread.

#include <map>
#include <set>
#include <span>
#include <string>
#include <utility>

#include "base/error.h"
#include "core/replica/journal.h"

namespace quenza::replica {

class JournalCache;
struct JournalRow;
using sync::Json;

// (kind, sync id)
using Key = std::pair<std::string, std::string>;

struct Entry {
    enum class State { Fields, Purged, Deleted };
    // Purged: gone on the service or tombstoned; stays gone. Deleted: a pending local delete,
    // which a later local re-insert (redo of an undone creation) brings back.
    State state { State::Fields };
    Json fields;
};

// The entry of a baseline row; fields must be a JSON object.
base::Result<Entry> baseline_entry(bool purged, Json fields);

// Lays the journal rows, oldest first, over the baseline entries: a pending change wins for
// the fields it touched. Tombstoned items end purged, whatever the journal says.
base::Result<void> lay_over_journal(JournalCache& journal, std::span<JournalRow* const> rows,
                                    const std::set<Key>& tombstones, std::map<Key, Entry>& entries);

// A reference to a project that is purged, tombstoned or deleted by a pending local change
// names no project: the id mapping outlives the project, and resolving through it left
// tasks under a project no row holds, which devices that never held the project do not
// share. References to projects the entries do not hold are left to the mapping.
void drop_dead_references(std::map<Key, Entry>& entries);

// Projects nest one level. Two devices can together leave deeper chains on the service (one
// nests S under P while the other moves P under R): a project whose parent has a parent, or
// that is its own parent, is shown at the top level. Judged on the entries as they are, not
// step by step, so every device that holds the same entries makes the same tree; the
// service keeps both edits.
void flatten_projects(std::map<Key, Entry>& entries);

} // namespace quenza::replica
