/*
 * Works out a whole write-back in memory, without writing to the database. Inside one read
 * transaction it loads the local state, replays the pulled snapshots on a copy of the baseline,
 * turns each row into an entry and lays the journal over the result. Once that transaction has
 * ended, it hands out ids to new items and computes the row writes. Later steps depend on earlier
 * ones: tombstones must include the foreseen purges before the journal is applied, and ids must
 * exist before row writes are computed. Before using the plan, the caller asks `still_current`
 * whether the mark taken at the start still holds.
 */
#include "core/replica/write_back_plan.h"

#include "core/replica/journal_cache.h"
#include "core/replica/parsed_fields.h"

namespace quenza::replica {

namespace {

struct BaselineRow {
    int64_t revision { 0 };
    bool purged { false };
    // Where the fields come from: the stored text, or the snapshot that replaces it.
    std::string text;
    // When set, `text` is empty and the fields are read through this pointer. It points into the
    // caller's span of snapshots, which has to stay in place while the plan is being made.
    const sync::Snapshot* replaced_by { nullptr };
};

} // namespace

// With 5 stored, an incoming 6 replaces it, 5 does so on a rescan, and 4 does not, unless it is a
// purge, which applies whatever its revision.
bool snapshot_replaces(const sync::Snapshot& snapshot, std::optional<int64_t> stored_revision, bool rescan) {
    return snapshot.purged || !stored_revision || snapshot.revision > *stored_revision ||
           (snapshot.revision == *stored_revision && rescan);
}

base::Result<std::set<Key>> read_tombstones(base::sqlite::Connection& connection) {
    std::set<Key> tombstones;
    auto statement = TRY(connection.prepare("SELECT kind,sync_id FROM sync_tombstones"));
    while (TRY(statement.step())) {
        tombstones.insert(Key { statement.column_text(0), statement.column_text(1) });
    }
    return tombstones;
}

base::Result<std::unique_ptr<WriteBackPlan>> plan_write_back(base::sqlite::Connection& connection,
                                                             JournalCache& journal, ParsedFields& parsed,
                                                             std::span<const sync::Snapshot> snapshots,
                                                             bool rescan) {
    auto plan = std::make_unique<WriteBackPlan>();
    // One read transaction: every read sees the state the mark describes.
    auto reading = TRY(connection.begin(base::sqlite::TransactionMode::Deferred));
    plan->mark = TRY(read_mark(connection));
    plan->local = TRY(read_local_rows(connection));
    auto tombstones = TRY(read_tombstones(connection));
    {
        // So the trim of the history under the lock looks only at items that may pass the cap.
        auto statement = TRY(connection.prepare(
            "SELECT kind,sync_id,count(*) FROM sync_history GROUP BY kind,sync_id HAVING count(*)>=?1"));
        TRY(statement.bind_all(history_count_floor));
        while (TRY(statement.step())) {
            plan->history_counts.emplace(Key { statement.column_text(0), statement.column_text(1) },
                                         statement.column_int64(2));
        }
    }
    std::map<Key, BaselineRow> baseline;
    {
        auto statement =
            TRY(connection.prepare("SELECT kind,sync_id,revision,purged,fields FROM sync_baseline"));
        while (TRY(statement.step())) {
            baseline.emplace(Key { statement.column_text(0), statement.column_text(1) },
                             BaselineRow { statement.column_int64(2), statement.column_int64(3) != 0,
                                           statement.column_text(4), nullptr });
        }
    }
    plan->snapshot_writes.reserve(snapshots.size());
    plan->stored.reserve(snapshots.size());
    // Snapshots are replayed in the order given, each seeing what the ones before it left. With
    // revision 3 stored and two snapshots of revision 4 for one item, the first is written and the
    // second, outside a rescan, is not. `stored` and `snapshot_writes` gain one element per
    // snapshot even when nothing is written, so their indexes match the span.
    for (const auto& snapshot : snapshots) {
        Key key { snapshot.entity_type, snapshot.id };
        auto found = baseline.find(key);
        auto& stored = plan->stored.emplace_back();
        if (found != baseline.end()) {
            stored.revision = found->second.revision;
            // An earlier snapshot in this batch may already have replaced the row, in which case
            // its fields are the ones this snapshot meets.
            const auto& text =
                found->second.replaced_by ? found->second.replaced_by->fields : found->second.text;
            const Json& fields = *TRY(parsed.get(text));
            static constexpr const char* names[] = { "title", "notes" };
            for (int i = 0; i < 2; ++i) {
                if (fields.is_object() && fields.contains(names[i]) && fields[names[i]].is_string()) {
                    stored.texts[i] = fields[names[i]].get<std::string>();
                }
            }
        }
        bool writes = snapshot_replaces(snapshot, stored.revision, rescan);
        plan->snapshot_writes.push_back(writes);
        if (!writes) {
            continue;
        }
        auto& row = found == baseline.end() ? baseline[key] : found->second;
        row = BaselineRow { snapshot.revision, snapshot.purged, {}, &snapshot };
        // The purge has to be visible to the journal step below, just as if its tombstone had been
        // read from the database.
        if (snapshot.purged) {
            tombstones.insert(key);
        }
    }

    std::map<Key, Entry> entries;
    for (auto& [key, row] : baseline) {
        Json fields;
        // A purged row keeps a null value here and its text is not parsed.
        if (!row.purged) {
            const std::string& text = row.replaced_by ? row.replaced_by->fields : row.text;
            fields = *TRY(parsed.get(text));
        }
        // `baseline` is walked in key order, so each key belongs at the end and the hint spares
        // the search.
        entries.emplace_hint(entries.end(), key, TRY(baseline_entry(row.purged, std::move(fields))));
    }
    baseline.clear();
    // The three steps change the same map in turn, so the order matters: references can be judged
    // dead only after the journal has had its say on which items exist.
    TRY(lay_over_journal(journal, TRY(journal.rows()), tombstones, entries));
    drop_dead_references(entries);
    flatten_projects(entries);
    // The snapshot of the database ends here, although `LocalTables` below still holds the
    // connection. From now on the mark is what ties the plan to the state it was read from.
    TRY(reading.commit());
    // Keys sort by kind first, and the empty id sorts before every other, so this starts at the
    // first project and stops at the next kind.
    for (auto it = entries.lower_bound(Key { "project", "" });
         it != entries.end() && it->first.first == "project"; ++it) {
        if (it->second.state != Entry::State::Fields) {
            plan->dead_projects.insert(it->first);
        }
    }

    // New items take the next id of their kind in item order, as they would under the lock;
    // there it is only checked that the same items still need one.
    LocalIds& ids = plan->local->ids;
    for (const auto& [key, entry] : entries) {
        if (entry.state != Entry::State::Fields || ids.find(key.first, key.second)) {
            continue;
        }
        // Recorded before an id is sought, so an item for which `next_for` gives none is still
        // listed as needing one.
        plan->needs_id.insert(key);
        if (auto next = ids.next_for(key.first, key.second)) {
            // Added at once, so that the next item of the kind is offered a different id and
            // `row_write` below can find this one.
            ids.add(key.first, *next, key.second);
            plan->new_ids.emplace_back(key, *next);
        }
    }
    LocalTables tables(connection);
    // The tables are moved in here and handed back by `release` after the loop. If a row write
    // fails in between, the function returns the error and the half-emptied plan is discarded with
    // it.
    tables.preload(std::move(plan->local->tables));
    for (auto& [key, entry] : entries) {
        auto write = TRY(row_write(key, entry, ids, tables));
        // Items whose row already matches are dropped, so an item missing from `writes` means
        // nothing to do, not something overlooked.
        if (write.action != RowWrite::Action::None) {
            plan->writes.emplace(key, std::move(write));
        }
    }
    plan->local->tables = tables.release();
    return plan;
}

base::Result<bool> still_current(base::sqlite::Connection& connection, const WriteBackPlan& plan) {
    return still_current(connection, plan.mark);
}

} // namespace quenza::replica
