#pragma once

// The sync worker's handle on the task database: its own connection (busy timeout 5 s) plus
// the account scope the database must belong to. The cloud worker opens one per sync, runs
// one cycle on it and drops it. Everything a cycle carries forward lives in the database.
// Only the cloud worker thread uses a replica.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/sqlite.h"
#include "core/replica/transport/transport.h"
#include "core/replica/wire/records.h"

namespace quenza::replica {

class JournalCache;
class ParsedFields;
struct WriteBackPlan;

class Replica {
public:
    // Fails with "Account scope does not match local content" unless the database belongs to
    // "account:{account_id}".
    static base::Result<Replica> open(const std::string& database_path, std::string_view account_id);

    // Merges a guest database into the account: takes a backup, switches the scope and
    // journals every local project, task and the Inbox anew as creations. A database already
    // merged into this account is left alone. Opens its own connection (main thread).
    static base::Result<void> import_guest(const std::string& database_path, std::string_view account_id);

    // Queues new journal rows as outbox operations and returns the next upload batch.
    base::Result<sync::Push> prepare();

    // One exchange with the service: upload, receipts, the whole pull, then one transaction
    // that applies everything and rewrites the local tables.
    base::Result<void> cycle(sync::Transport& transport);

    // The stored pull position; 0 when none.
    base::Result<int64_t> cursor();
    // The baseline revision of one item; 0 when none.
    base::Result<int64_t> revision(std::string_view kind, std::string_view sync_id);

    // How long the last cycle's apply transaction held the write lock (from BEGIN IMMEDIATE
    // returning to COMMIT returning); zero before the first apply. For measurement.
    std::chrono::nanoseconds last_apply_hold() const { return m_last_apply_hold; }
    // The same for the longest of the last preparation's write transactions.
    std::chrono::nanoseconds last_prepare_hold() const { return m_last_prepare_hold; }
    // Whether the last cycle committed changes to the local task tables, which the store must
    // then pick up.
    bool last_cycle_wrote_rows() const { return m_wrote_rows; }

    base::sqlite::Connection& connection() { return m_connection; }
    const std::string& scope() const { return m_scope; }

private:
    base::Result<sync::Push> prepare(JournalCache& journal);

    // What one exchange brought back: the whole pull and the receipts of the upload, if any.
    struct Exchange {
        std::span<const sync::Snapshot> snapshots;
        int64_t until { 0 };
        const std::vector<sync::Receipt>* receipts { nullptr };
        bool rescan { false };
        // The feed was pulled up to its watermark, not stopped at the page cap.
        bool complete { true };
    };
    // The one transaction that applies an exchange and rewrites the local tables. False, with
    // nothing written, when the plan went stale and `retry_when_stale` allows another try.
    base::Result<bool> apply_exchange(const Exchange& exchange, JournalCache& journal, ParsedFields& parsed,
                                      WriteBackPlan* plan, bool retry_when_stale);

    // A feed position stored under `key` in sync_meta; 0 when none.
    base::Result<int64_t> position(std::string_view key);

    // Runs the checkpoint SQLite would have run at the last commit, now that the caller has
    // stopped timing it.
    void checkpoint_if_due();

    // Pages in the write-ahead log at the last commit, and how many call for a checkpoint (0:
    // never, or not in WAL mode). Kept on the heap: SQLite's hook holds the address.
    struct WalState {
        int pages { 0 };
        int threshold { 0 };
    };

    Replica(base::sqlite::Connection connection, std::string scope)
        : m_connection(std::move(connection)), m_scope(std::move(scope)) {}

    // Before the connection, so that it outlives the connection's hook.
    std::unique_ptr<WalState> m_wal { std::make_unique<WalState>() };
    base::sqlite::Connection m_connection;
    std::string m_scope;
    std::chrono::nanoseconds m_last_apply_hold { 0 };
    std::chrono::nanoseconds m_last_prepare_hold { 0 };
    bool m_wrote_rows { false };
};

// One sync_meta value, or none.
base::Result<std::optional<std::string>> meta(base::sqlite::Connection& connection, std::string_view key);

} // namespace quenza::replica
