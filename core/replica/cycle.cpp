// One exchange with the sync service: upload, receipt checks, the whole pull, and the single
// transaction that applies it.

#include "base/sqlite_statement_cache.h"
#include "core/replica/journal_cache.h"
#include "core/replica/materialize.h"
#include "core/replica/parsed_fields.h"
#include "core/replica/reconcile_note.h"
#include "core/replica/replica.h"
#include "core/replica/wire/json_reader.h"
#include "core/replica/write_back_plan.h"
#include "core/sync/identity.h"

#include <unordered_map>

#include <nlohmann/json.hpp>

namespace quenza::replica {

namespace {

using Json = nlohmann::ordered_json;

bool accepted_status(const std::string& status) {
    return status == "applied" || status == "conflict" || status == "exists" || status == "missing" ||
           status == "purged";
}

// Where a rescan the page cap stopped goes on.
constexpr const char* rescan_cursor_key = "rescan_cursor";

// The pages one cycle downloads and holds in memory at most; a longer feed is applied up to
// there and the next cycle goes on from that cursor.
constexpr int page_limit = 1'000;

struct Download {
    std::vector<sync::Snapshot> snapshots;
    // Where the next pull starts: the watermark, or where a capped download stopped.
    int64_t until { 0 };
    bool complete { true };
};

base::Result<Download> download(sync::Transport& transport, int64_t after, int64_t stored_cursor) {
    Download result;
    std::optional<int64_t> first_until;
    for (int pages = 1;; ++pages) {
        auto page = TRY(transport.pull(after, first_until));
        if (page.version != sync::protocol_version || page.until < after || page.until < stored_cursor ||
            page.next_cursor < after || page.next_cursor > page.until) {
            return base::fail("Invalid change cursor");
        }
        if (first_until && page.until != *first_until) {
            return base::fail("Pull watermark changed");
        }
        int64_t previous = after;
        for (const auto& snapshot : page.changes) {
            TRY(validate_snapshot(snapshot));
            if (snapshot.sequence <= previous || snapshot.sequence > page.until) {
                return base::fail("Unordered change feed");
            }
            previous = snapshot.sequence;
        }
        if (!page.changes.empty() && page.next_cursor < page.changes.back().sequence) {
            return base::fail("Change cursor skipped backwards");
        }
        if (!first_until) {
            first_until = page.until;
        }
        bool empty = page.changes.empty();
        for (auto& snapshot : page.changes) {
            result.snapshots.push_back(std::move(snapshot));
        }
        after = page.next_cursor;
        if (!page.has_more) {
            break;
        }
        if (empty) {
            return base::fail("Pull made no progress");
        }
        if (pages == page_limit) {
            result.complete = false;
            result.until = after;
            return result;
        }
    }
    if (after != *first_until) {
        return base::fail("Incomplete pull cycle");
    }
    result.until = *first_until;
    return result;
}

class Apply {
public:
    Apply(base::sqlite::Connection& connection, const std::string& scope, bool rescan,
          const ParsedFields& parsed)
        : m_db(connection), m_scope(scope), m_rescan(rescan), m_parsed(parsed) {}

    // Whether the snapshot was written to the baseline. `foreseen` is what a current plan read
    // of the stored row.
    base::Result<bool> snapshot(const sync::Snapshot& snapshot, const StoredItem* foreseen) {
        if (!snapshot.purged) {
            TRY(remove_purged());
        }
        // The stored revision and the old texts come in one read: nearly every snapshot that
        // finds a stored row goes on to replace it.
        StoredItem read;
        if (!foreseen) {
            auto* statement =
                TRY(cached("SELECT revision, json_type(fields,'$.title'), json_extract(fields,'$.title'), "
                           "json_type(fields,'$.notes'), json_extract(fields,'$.notes') "
                           "FROM sync_baseline WHERE kind=?1 AND sync_id=?2"));
            TRY(statement->bind_all(snapshot.entity_type, snapshot.id));
            if (TRY(statement->step())) {
                read.revision = statement->column_int64(0);
                for (int i = 0; i < 2; ++i) {
                    if (statement->column_optional_text(2 * i + 1) == "text") {
                        read.texts[i] = statement->column_text(2 * i + 2);
                    }
                }
            }
            statement->reset();
        }
        const StoredItem& item = foreseen ? *foreseen : read;
        const std::optional<int64_t>& stored = item.revision;
        const auto& old_texts = item.texts;
        if (!snapshot_replaces(snapshot, stored, m_rescan)) {
            return false;
        }
        if (!snapshot.purged && stored) {
            TRY(record_replaced(snapshot, old_texts));
        }
        // A row known to be there is updated in place: an upsert first tries the insert.
        if (stored) {
            TRY(run("UPDATE sync_baseline SET revision=?3,purged=?4,fields=?5 WHERE kind=?1 AND sync_id=?2",
                    snapshot.entity_type, snapshot.id, snapshot.revision, snapshot.purged ? 1 : 0,
                    snapshot.fields));
        } else {
            TRY(run("INSERT INTO sync_baseline VALUES(?1,?2,?3,?4,?5) ON CONFLICT(kind,sync_id) DO UPDATE\n"
                    "SET revision=excluded.revision,purged=excluded.purged,fields=excluded.fields",
                    snapshot.entity_type, snapshot.id, snapshot.revision, snapshot.purged ? 1 : 0,
                    snapshot.fields));
        }
        if (snapshot.purged) {
            TRY(run("INSERT INTO sync_tombstones(scope,kind,sync_id,confirmed) VALUES(?1,?2,?3,1)\n"
                    "ON CONFLICT(scope,kind,sync_id) DO UPDATE SET confirmed=1",
                    m_scope, snapshot.entity_type, snapshot.id));
            m_purged.emplace_back(snapshot.entity_type, snapshot.id);
        }
        m_written_items.emplace_back(snapshot.entity_type, snapshot.id);
        return true;
    }

    // The history, queued operations and journal rows of the items purged since the last call
    // go, all in one pass: these tables have no index by item, and a pass per item made a
    // large purge keep the store waiting for seconds. Called before the next snapshot that is
    // not a purge and after the last, so that nothing in between sees the difference.
    base::Result<void> remove_purged() {
        if (m_purged.empty()) {
            return {};
        }
        TRY(m_db.execute(
            "CREATE TEMP TABLE IF NOT EXISTS purged_items(kind TEXT NOT NULL, sync_id TEXT NOT NULL)"));
        TRY(run("DELETE FROM temp.purged_items"));
        for (const auto& [kind, sync_id] : m_purged) {
            TRY(run("INSERT INTO temp.purged_items VALUES(?1,?2)", kind, sync_id));
        }
        TRY(run(
            "DELETE FROM sync_history WHERE (kind,sync_id) IN (SELECT kind,sync_id FROM temp.purged_items)"));
        TRY(run("DELETE FROM sync_outbox WHERE journal_sequence IN (SELECT sequence FROM sync_journal WHERE "
                "(kind,sync_id) IN (SELECT kind,sync_id FROM temp.purged_items))"));
        TRY(run(
            "DELETE FROM sync_journal WHERE (kind,sync_id) IN (SELECT kind,sync_id FROM temp.purged_items)"));
        m_purged.clear();
        return {};
    }

    base::Result<void> receipt(const sync::Receipt& receipt) {
        std::optional<std::string> body;
        {
            auto* statement = TRY(cached("SELECT body FROM sync_outbox WHERE op_id=?1"));
            TRY(statement->bind_all(receipt.op_id));
            if (TRY(statement->step())) {
                body = statement->column_text(0);
            }
            statement->reset();
        }
        if (!body) {
            return {};
        }
        auto operation = TRY(sync::read_operation(*body));
        if (operation.action == "purge" && receipt.status != "applied" && receipt.status != "purged") {
            TRY(collect("WITH RECURSIVE rejected(sync_id) AS (\n"
                        "SELECT ?1 UNION SELECT t.sync_id FROM sync_tombstones t\n"
                        "JOIN rejected r ON t.group_id=r.sync_id WHERE t.scope=?2\n"
                        ") DELETE FROM sync_tombstones WHERE scope=?2 AND confirmed=0\n"
                        "AND sync_id IN (SELECT sync_id FROM rejected) RETURNING kind,sync_id",
                        operation.id, m_scope));
        }
        if (receipt.status != "purged" && operation.fields) {
            auto fields = TRY(sync::json::parse_value(*operation.fields));
            for (const auto& name : receipt.conflicts) {
                if ((name == "title" || name == "notes") && fields.contains(name) &&
                    fields[name].is_string()) {
                    TRY(add_history(operation.entity_type, operation.id, name,
                                    fields[name].get<std::string>(), "conflict"));
                }
            }
        }
        return run("UPDATE sync_outbox SET receipt=?1 WHERE op_id=?2", sync::write_receipt(receipt),
                   receipt.op_id);
    }

    template<typename... Args> base::Result<void> run(std::string_view sql, const Args&... args) {
        auto* statement = TRY(cached(sql));
        TRY(statement->bind_all(args...));
        auto result = statement->run();
        statement->reset();
        return result;
    }

    // Runs a statement that returns the (kind, sync id) of every item it changed.
    template<typename... Args> base::Result<void> collect(std::string_view sql, const Args&... args) {
        auto* statement = TRY(cached(sql));
        TRY(statement->bind_all(args...));
        while (TRY(statement->step())) {
            m_touched.insert(Key { statement->column_text(0), statement->column_text(1) });
        }
        statement->reset();
        return {};
    }

    // Items changed in ways a write-back plan does not foresee.
    std::set<Key>& touched() { return m_touched; }
    // Items whose baseline row was written.
    const std::vector<Key>& written_items() const { return m_written_items; }

    // Each item keeps the 100 newest rows of its history (by id), and none older than 90 days.
    // With the counts a current plan read before the lock, only the items that may now pass
    // the cap are looked at: the trim over the whole table sorts every row while the store
    // waits. Without them the whole table is trimmed.
    base::Result<void> trim_history(const std::map<Key, int64_t>* counts_before) {
        std::vector<const Key*> over;
        if (counts_before) {
            for (const auto& [key, added] : m_history_added) {
                auto found = counts_before->find(key);
                int64_t before = found == counts_before->end() ? history_count_floor - 1 : found->second;
                if (before + added > history_cap) {
                    over.push_back(&key);
                }
            }
            for (const auto& [key, before] : *counts_before) {
                if (before > history_cap && !m_history_added.contains(key)) {
                    over.push_back(&key);
                }
            }
        }
        if (!counts_before || over.size() > per_item_trim_limit) {
            TRY(run(
                "DELETE FROM sync_history WHERE id NOT IN\n"
                "(SELECT id FROM (SELECT id,row_number() OVER(PARTITION BY kind,sync_id ORDER BY id DESC) n "
                "FROM sync_history) WHERE n<=?1)",
                history_cap));
        } else {
            for (const Key* key : over) {
                TRY(run(
                    "DELETE FROM sync_history WHERE kind=?1 AND sync_id=?2 AND id NOT IN\n"
                    "(SELECT id FROM sync_history WHERE kind=?1 AND sync_id=?2 ORDER BY id DESC LIMIT ?3)",
                    key->first, key->second, history_cap));
            }
        }
        return run("DELETE FROM sync_history WHERE created_at < unixepoch()-7776000");
    }

private:
    base::Result<base::sqlite::Statement*> cached(std::string_view sql) { return m_statements.get(sql); }

    // Service texts that a newer service revision overwrote. Only old texts that are non-empty
    // strings can leave a row, so SQLite picks them out and the new fields are parsed only then.
    base::Result<void> record_replaced(const sync::Snapshot& snapshot,
                                       const std::optional<std::string> (&old_texts)[2]) {
        static constexpr const char* names[] = { "title", "notes" };
        const Json* new_fields = nullptr;
        std::optional<Json> parsed_here;
        for (int i = 0; i < 2; ++i) {
            if (!old_texts[i] || old_texts[i]->empty()) {
                continue;
            }
            if (!new_fields) {
                new_fields = m_parsed.find(snapshot.fields);
            }
            if (!new_fields) {
                parsed_here = TRY(sync::json::parse_value(snapshot.fields));
                new_fields = &*parsed_here;
            }
            if (new_fields->contains(names[i]) && (*new_fields)[names[i]] == *old_texts[i]) {
                continue;
            }
            TRY(add_history(snapshot.entity_type, snapshot.id, names[i], *old_texts[i], "replaced"));
        }
        return {};
    }

    base::Result<void> add_history(const std::string& kind, const std::string& sync_id,
                                   std::string_view field, const std::string& value,
                                   std::string_view reason) {
        TRY(run("INSERT INTO sync_history(kind,sync_id,field,value,reason) VALUES(?1,?2,?3,?4,?5)", kind,
                sync_id, field, value, reason));
        ++m_history_added[Key { kind, sync_id }];
        return {};
    }

    static constexpr int64_t history_cap = 100;
    // Past this many items one pass over the table costs less than a pass per item.
    static constexpr size_t per_item_trim_limit = 16;

    base::sqlite::Connection& m_db;
    const std::string& m_scope;
    bool m_rescan;
    const ParsedFields& m_parsed;
    base::sqlite::StatementCache m_statements { m_db };
    std::set<Key> m_touched;
    std::vector<Key> m_purged;
    std::vector<Key> m_written_items;
    std::map<Key, int64_t> m_history_added;
};

} // namespace

base::Result<bool> Replica::apply_exchange(const Exchange& exchange, JournalCache& journal,
                                           ParsedFields& parsed, WriteBackPlan* plan, bool retry_when_stale) {
    // Immediate: a deferred transaction that reads first fails at its first write when the
    // store committed meanwhile (WAL snapshot), which saving while typing does all the time.
    auto transaction = TRY(m_connection.begin(base::sqlite::TransactionMode::Immediate));
    auto held_since = std::chrono::steady_clock::now();
    if (plan && !TRY(still_current(m_connection, *plan))) {
        if (retry_when_stale) {
            return false;
        }
        plan = nullptr;
    }
    TRY(sync::require_scope(m_connection, m_scope));
    Apply apply(m_connection, m_scope, exchange.rescan, parsed);
    for (size_t i = 0; i < exchange.snapshots.size(); ++i) {
        const auto& snapshot = exchange.snapshots[i];
        bool written = TRY(apply.snapshot(snapshot, plan ? &plan->stored[i] : nullptr));
        if (plan && written != plan->snapshot_writes[i]) {
            apply.touched().insert(Key { snapshot.entity_type, snapshot.id });
        }
    }
    TRY(apply.remove_purged());
    if (exchange.receipts) {
        for (const auto& receipt : *exchange.receipts) {
            TRY(apply.receipt(receipt));
        }
    }
    // A purge the service carried out may have covered fewer items than this device took
    // along (one was trashed on its own elsewhere, or its move into the project was refused).
    // Once a whole pull has confirmed the purge of a group's project, every tombstone of the
    // group it has not confirmed names an item the service keeps, which comes back.
    if (exchange.complete) {
        TRY(apply.collect("DELETE FROM sync_tombstones WHERE scope=?1 AND confirmed=0 AND group_id IN "
                          "(SELECT sync_id FROM sync_tombstones WHERE scope=?1 AND kind='project' AND "
                          "confirmed=1) RETURNING kind,sync_id",
                          m_scope));
        // A tombstone in no group whose item has no journal row left has no purge on its way:
        // none was sent for it (an older program took a task along without its project's
        // group) or its answer is in. Nothing will confirm it; the service keeps the item,
        // which comes back instead of staying hidden here for good.
        TRY(apply.collect("DELETE FROM sync_tombstones WHERE scope=?1 AND confirmed=0 AND group_id IS NULL "
                          "AND (kind,sync_id) NOT IN (SELECT kind,sync_id FROM sync_journal) "
                          "RETURNING kind,sync_id",
                          m_scope));
    }
    TRY(apply.collect(
        "DELETE FROM sync_journal WHERE sequence IN (SELECT journal_sequence FROM sync_outbox GROUP BY "
        "journal_sequence HAVING count(*)=count(receipt)) RETURNING kind,sync_id"));
    TRY(apply.run(
        "DELETE FROM sync_outbox WHERE receipt IS NOT NULL AND journal_sequence NOT IN (SELECT sequence "
        "FROM sync_journal)"));
    TRY(apply.trim_history(plan ? &plan->history_counts : nullptr));
    // A rescan stays on until it has read the feed to its end; meanwhile its own position moves
    // and the cursor stays where the last whole read left it.
    const bool rescan_goes_on = exchange.rescan && !exchange.complete;
    TRY(apply.run("INSERT INTO sync_meta VALUES(?1,?2) ON CONFLICT(key) DO UPDATE SET value=excluded.value",
                  rescan_goes_on ? rescan_cursor_key : "cursor", std::to_string(exchange.until)));
    std::shared_ptr<void> leftovers;
    WrittenRows written;
    TRY(materialize(m_connection, journal, parsed, plan, apply.touched(), leftovers, written));
    if (!rescan_goes_on) {
        TRY(apply.run("DELETE FROM sync_meta WHERE key IN ('v2_rescan',?1)", rescan_cursor_key));
    }
    TRY(note_for_reconcile(m_connection, written.tasks, apply.written_items()));
    TRY(apply.run(
        "INSERT INTO sync_meta VALUES('needs_reconcile','1') ON CONFLICT(key) DO UPDATE SET value='1'"));
    TRY(transaction.commit());
    m_last_apply_hold = std::chrono::steady_clock::now() - held_since;
    m_wrote_rows = written.any;
    return true;
}

base::Result<void> Replica::cycle(sync::Transport& transport) {
    m_wrote_rows = false;
    TRY(sync::require_scope(m_connection, m_scope));
    std::optional<base::Error> set_aside;
    std::optional<sync::Push> sent;
    std::optional<sync::PushResult> answer;
    JournalCache journal(m_connection);
    auto push = prepare(journal);
    if (!push) {
        set_aside = std::move(push).error();
    } else if (!push->operations.empty()) {
        answer = TRY(transport.push(*push));
        if (answer->version != sync::protocol_version || answer->results.size() != push->operations.size()) {
            return base::fail("Invalid sync receipt set");
        }
        for (size_t i = 0; i < answer->results.size(); ++i) {
            if (answer->results[i].op_id != push->operations[i].op_id ||
                !accepted_status(answer->results[i].status)) {
                return base::fail("Invalid sync receipt");
            }
        }
        sent = std::move(*push);
    }

    bool rescan = TRY(meta(m_connection, "v2_rescan")) == "1";
    int64_t stored_cursor = TRY(cursor());
    // A rescan that the page cap stopped goes on from where it stopped.
    int64_t start = rescan ? TRY(position(rescan_cursor_key)) : stored_cursor;
    auto pulled = TRY(download(transport, start, stored_cursor));
    if (sent && pulled.until < answer->cursor) {
        if (pulled.complete) {
            return base::fail("Pull has not reached acknowledged writes");
        }
        // Receipts travel only with a pull that reached them; the batch goes again next time.
        sent.reset();
    }

    (void)journal.read_ahead();
    ParsedFields parsed;
    for (const auto& snapshot : pulled.snapshots) {
        if (!snapshot.purged) {
            parsed.add(snapshot.fields);
        }
    }
    // The write-back is worked out before the lock; a commit by the store in between makes
    // that stale, so it is worked out again, and on the third try under the lock.
    for (int attempt = 1;; ++attempt) {
        auto plan = plan_write_back(m_connection, journal, parsed, pulled.snapshots, rescan);
        Exchange exchange { pulled.snapshots, pulled.until, sent ? &answer->results : nullptr, rescan,
                            pulled.complete };
        if (TRY(apply_exchange(exchange, journal, parsed, plan ? plan->get() : nullptr, attempt < 3))) {
            break;
        }
    }
    checkpoint_if_due();
    if (set_aside) {
        return std::unexpected(std::move(*set_aside));
    }
    return {};
}

} // namespace quenza::replica
