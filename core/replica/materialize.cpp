/*
 * Brings the local tables in line with the baseline, the pending journal rows and the tombstones.
 * There are two routes. The planned one takes writes prepared earlier, works out again the items
 * touched since, and gives up before its first database write if the plan no longer fits. The full
 * one then builds every entry from the tables. Both settle entries first, then turn capture off,
 * store new id mappings, write the rows and turn capture on again, all inside the caller's
 * transaction.
 */
#include "core/replica/materialize.h"

#include <unordered_set>

#include "base/sqlite_statement_cache.h"
#include "core/replica/journal_cache.h"
#include "core/replica/parsed_fields.h"
#include "core/replica/row_write.h"
#include "core/replica/write_back_plan.h"

namespace quenza::replica {

namespace {

// OR IGNORE drops a row that breaks a uniqueness constraint without an error, so success does not
// prove the mapping was stored. Callers therefore pass ids worked out as free beforehand.
base::Result<void> insert_mapping(base::sqlite::StatementCache& statements, const Key& key, int64_t id) {
    auto* statement = TRY(statements.get("INSERT OR IGNORE INTO sync_ids VALUES(?1,?2,?3)"));
    TRY(statement->bind_all(key.first, id, key.second));
    return statement->run();
}

// The switch is stored in the database, so it is part of the caller's transaction. An error
// between off and on leaves it off, and the caller must then roll back rather than commit.
base::Result<void> set_capture(base::sqlite::Connection& db, bool on) {
    return db.run("UPDATE sync_control SET capture=?1", on ? 1 : 0);
}

// Everything from the tables: the baseline, the journal, the tombstones and the mappings.
class Materializer {
public:
    Materializer(base::sqlite::Connection& connection, JournalCache& journal, ParsedFields& parsed)
        : m_db(connection), m_journal(journal), m_parsed(parsed), m_tables(connection) {}

    base::Result<void> run() {
        auto tombstones = TRY(read_tombstones(m_db));
        TRY(read_baseline());
        // The order matters: which projects are dead is known only once the journal and tombstones
        // are applied, and the tree is judged on the references that remain.
        TRY(lay_over_journal(m_journal, TRY(m_journal.rows()), tombstones, m_map));
        drop_dead_references(m_map);
        flatten_projects(m_map);
        TRY(set_capture(m_db, false));
        TRY(read_mappings(m_db, m_ids));
        // New items take the next id of their kind in item order.
        for (const auto& [key, entry] : m_map) {
            // Purged and deleted items get no new id, but they still go through row_write below.
            if (entry.state != Entry::State::Fields) {
                continue;
            }
            if (auto next = m_ids.next_for(key.first, key.second)) {
                TRY(insert_mapping(m_statements, key, *next));
                // Recording the id at once moves the highest on: with 7 as the highest, two new
                // items of a kind get 8 and 9. All ids are settled before the first row is worked
                // out, so a row can refer to an item that comes later in the map.
                m_ids.add(key.first, *next, key.second);
            }
        }
        RowWriter writer(m_db);
        for (auto& [key, entry] : m_map) {
            TRY(writer.write(TRY(row_write(key, entry, m_ids, m_tables))));
        }
        m_written = { writer.written() > 0, writer.written_tasks() };
        return set_capture(m_db, true);
    }

    WrittenRows& written() { return m_written; }

    // The item map and table copies: tens of thousands of small allocations to free.
    std::shared_ptr<void> leftovers() {
        using Parts =
            std::tuple<std::map<Key, Entry>, std::map<std::string, TableRows, std::less<>>, LocalIds>;
        // make_shared remembers the real type, so the caller can free the parts through a pointer
        // to void. This empties the members, so it comes after run has finished.
        return std::make_shared<Parts>(std::move(m_map), m_tables.release(), std::move(m_ids));
    }

private:
    base::Result<void> read_baseline() {
        auto statement =
            TRY(m_db.prepare("SELECT kind,sync_id,purged,fields FROM sync_baseline ORDER BY kind DESC"));
        while (TRY(statement.step())) {
            bool purged = statement.column_int64(2) != 0;
            // The fields text of a purged row is not parsed, so its content cannot fail the
            // write-back.
            Json fields = purged ? Json() : TRY(m_parsed.take(statement.column_text(3)));
            m_map[Key { statement.column_text(0), statement.column_text(1) }] =
                TRY(baseline_entry(purged, std::move(fields)));
        }
        return {};
    }

    base::sqlite::Connection& m_db;
    JournalCache& m_journal;
    ParsedFields& m_parsed;
    std::map<Key, Entry> m_map;
    LocalIds m_ids;
    LocalTables m_tables;
    base::sqlite::StatementCache m_statements { m_db };
    WrittenRows m_written;
};

// The plan's writes, with the items the apply step touched worked out again. False when one
// of them fails: the whole write-back is then worked out from the tables, which reports it.
class PlannedWriteBack {
public:
    PlannedWriteBack(base::sqlite::Connection& connection, JournalCache& journal, ParsedFields& parsed,
                     WriteBackPlan& plan)
        : m_db(connection), m_journal(journal), m_parsed(parsed), m_plan(plan), m_tables(connection) {}

    // Every return of false comes before the first database write, so the full write-back can
    // start from unchanged tables. The plan itself may be partly used up by then and must not be
    // run again.
    base::Result<bool> run(const std::set<Key>& touched) {
        m_tombstones = TRY(read_tombstones(m_db));
        m_journal_rows = TRY(m_journal.rows());
        // Whether a project is shown at the top level depends on its parent's entry, and where
        // a task or project points depends on whether its project still exists, so anything
        // touched has every project worked out again.
        std::set<Key> keys = touched;
        // With nothing touched, no entries are gathered, the checks below pass and the plan is
        // written as it stands.
        if (!touched.empty()) {
            TRY(add_every_project(keys));
        }
        std::map<Key, Entry> entries;
        if (!gather(keys, entries)) {
            return false;
        }
        // Rows the plan left pointing at a project that is now gone are not among the touched.
        for (const auto& key : touched) {
            if (key.first != "project") {
                continue;
            }
            auto entry = entries.find(key);
            bool dead = entry != entries.end() && entry->second.state != Entry::State::Fields;
            // If the plan saw project P alive and it has since been tombstoned, planned task
            // writes may still point at P, and those tasks are not in `entries`. The opposite
            // change leaves tasks without a project they should show. Either way the plan is
            // dropped.
            if (dead != m_plan.dead_projects.contains(key)) {
                return false;
            }
        }
        drop_dead_references(entries);
        flatten_projects(entries);
        // The ids handed out before the lock hold only while the same items need one.
        const LocalIds& ids = m_plan.local->ids;
        for (const auto& key : keys) {
            auto entry = entries.find(key);
            bool planned = m_plan.needs_id.contains(key);
            // A planned item counts as needing an id even if `ids` already maps it. If task A was
            // planned to get 8 and is now deleted, needs is false and planned true, so the plan is
            // dropped; the same happens when an unplanned item turns up without a mapping.
            bool needs = entry != entries.end() && entry->second.state == Entry::State::Fields &&
                         (planned || !ids.find(key.first, key.second));
            if (needs != planned) {
                return false;
            }
            // An item that no longer exists anywhere is left as it is.
            if (entry == entries.end()) {
                m_plan.writes.erase(key);
            }
        }
        // From here the plan's table copies belong to m_tables, which answers from them instead of
        // querying again.
        m_tables.preload(std::move(m_plan.local->tables));
        for (auto& [key, entry] : entries) {
            auto write = row_write(key, entry, ids, m_tables);
            if (!write) {
                // The error is not passed on here; the full write-back meets the item again and
                // reports it.
                return false;
            }
            if (write->action == RowWrite::Action::None) {
                // The earlier planned write must go as well, or it would still be carried out for
                // an item that now needs none.
                m_plan.writes.erase(key);
            } else {
                m_plan.writes.insert_or_assign(key, std::move(*write));
            }
        }
        // The first database write. From here on a failure is returned as an error and no longer
        // leads to the full write-back.
        TRY(set_capture(m_db, false));
        for (const auto& [key, id] : m_plan.new_ids) {
            TRY(insert_mapping(m_statements, key, id));
        }
        RowWriter writer(m_db);
        for (const auto& [key, write] : m_plan.writes) {
            TRY(writer.write(write));
        }
        m_written = { writer.written() > 0, writer.written_tasks() };
        TRY(set_capture(m_db, true));
        return true;
    }

    WrittenRows& written() { return m_written; }

private:
    base::Result<void> add_every_project(std::set<Key>& keys) {
        auto statement = TRY(m_db.prepare("SELECT sync_id FROM sync_baseline WHERE kind='project'"));
        while (TRY(statement.step())) {
            keys.insert(Key { "project", statement.column_text(0) });
        }
        // A project created locally may have no baseline row yet and is then found only in the
        // journal.
        for (auto* row : m_journal_rows) {
            if (row->change.kind == "project") {
                keys.insert(Key { row->change.kind, row->change.sync_id });
            }
        }
        return {};
    }

    // The entries of `keys` as the tables hold them now.
    bool gather(const std::set<Key>& keys, std::map<Key, Entry>& entries) {
        if (keys.empty()) {
            return true;
        }
        // The views point into the strings of `keys`, which does not change here. They filter out
        // most unrelated rows without building a Key; the full test is still needed, as a row of
        // another kind could carry the same sync id.
        std::unordered_set<std::string_view> sync_ids;
        std::set<Key> tombstones;
        for (const auto& key : keys) {
            sync_ids.insert(key.second);
            if (m_tombstones.contains(key)) {
                tombstones.insert(key);
            }
            auto entry = baseline_entry(key);
            if (!entry) {
                return false;
            }
            if (*entry) {
                entries.insert_or_assign(key, std::move(**entry));
            }
        }
        std::vector<JournalRow*> rows;
        for (auto* row : m_journal_rows) {
            if (sync_ids.contains(row->change.sync_id) &&
                keys.contains(Key { row->change.kind, row->change.sync_id })) {
                // Rows are added in journal order, which keeps them oldest first as
                // lay_over_journal requires.
                rows.push_back(row);
            }
        }
        return lay_over_journal(m_journal, rows, tombstones, entries).has_value();
    }

    base::Result<std::optional<Entry>> baseline_entry(const Key& key) {
        if (!m_baseline) {
            m_baseline =
                TRY(m_db.prepare("SELECT purged,fields FROM sync_baseline WHERE kind=?1 AND sync_id=?2"));
        }
        // The previous lookup may have stopped on a row, and SQLite refuses new bindings until the
        // statement is reset.
        m_baseline->reset();
        TRY(m_baseline->bind_all(key.first, key.second));
        if (!TRY(m_baseline->step())) {
            // No baseline row is not an error: the item may exist only in the journal, which can
            // still add its entry.
            return std::nullopt;
        }
        bool purged = m_baseline->column_int64(0) != 0;
        Json fields = purged ? Json() : *TRY(m_parsed.get(m_baseline->column_text(1)));
        // The qualifier is needed because this member hides the free function of the same name.
        return replica::baseline_entry(purged, std::move(fields));
    }

    base::sqlite::Connection& m_db;
    JournalCache& m_journal;
    ParsedFields& m_parsed;
    WriteBackPlan& m_plan;
    LocalTables m_tables;
    std::set<Key> m_tombstones;
    std::vector<JournalRow*> m_journal_rows;
    std::optional<base::sqlite::Statement> m_baseline;
    base::sqlite::StatementCache m_statements { m_db };
    WrittenRows m_written;
};

} // namespace

// Starts with empty caches and no plan, so everything is read under the caller's transaction, and
// what was built is also freed before this returns.
base::Result<void> materialize(base::sqlite::Connection& connection) {
    JournalCache journal(connection);
    ParsedFields parsed;
    std::shared_ptr<void> leftovers;
    WrittenRows written;
    return materialize(connection, journal, parsed, nullptr, {}, leftovers, written);
}

base::Result<void> materialize(base::sqlite::Connection& connection, JournalCache& journal,
                               ParsedFields& parsed, WriteBackPlan* plan, const std::set<Key>& touched,
                               std::shared_ptr<void>& leftovers, WrittenRows& written) {
    if (plan) {
        PlannedWriteBack planned(connection, journal, parsed, *plan);
        // Only false leads on to the full write-back; an error ends the call. When the plan
        // succeeds, `leftovers` is not touched.
        if (TRY(planned.run(touched))) {
            written = std::move(planned.written());
            return {};
        }
    }
    // The same journal and parsed caches are passed on, so rows already read for the plan are not
    // read again.
    Materializer materializer(connection, journal, parsed);
    TRY(materializer.run());
    written = std::move(materializer.written());
    leftovers = materializer.leftovers();
    return {};
}

} // namespace quenza::replica
