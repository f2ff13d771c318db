#include "core/sync/schema.h"

#include <cstdint>
#include <string>
#include <vector>

#include "base/uuid.h"
#include "core/sync/triggers.h"

namespace quenza::sync {

namespace {

using base::sqlite::Connection;

// sync_journal gains cascade_subprojects by ALTER TABLE below, so old and new databases
// end with the same columns.
constexpr std::string_view table_script = R"sql(
CREATE TABLE IF NOT EXISTS sync_control (
    singleton INTEGER PRIMARY KEY CHECK(singleton = 1),
    scope TEXT NOT NULL,
    capture INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE IF NOT EXISTS sync_ids (
    kind TEXT NOT NULL,
    local_id INTEGER NOT NULL,
    sync_id TEXT NOT NULL UNIQUE,
    PRIMARY KEY(kind, local_id)
);
CREATE TABLE IF NOT EXISTS sync_journal (
    sequence INTEGER PRIMARY KEY AUTOINCREMENT,
    operation_id TEXT NOT NULL UNIQUE,
    scope TEXT NOT NULL,
    kind TEXT NOT NULL,
    sync_id TEXT NOT NULL,
    before_json TEXT,
    after_json TEXT,
    base_revision INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS sync_baseline (
    kind TEXT NOT NULL,
    sync_id TEXT NOT NULL,
    revision INTEGER NOT NULL,
    purged INTEGER NOT NULL,
    fields TEXT NOT NULL,
    PRIMARY KEY(kind, sync_id)
);
CREATE TABLE IF NOT EXISTS sync_visible (
    kind TEXT NOT NULL,
    sync_id TEXT NOT NULL,
    revision INTEGER NOT NULL,
    PRIMARY KEY(kind, sync_id)
);
CREATE TABLE IF NOT EXISTS sync_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS sync_outbox (
    position INTEGER PRIMARY KEY AUTOINCREMENT,
    journal_sequence INTEGER NOT NULL,
    op_id TEXT NOT NULL UNIQUE,
    body TEXT NOT NULL,
    receipt TEXT
);
CREATE TABLE IF NOT EXISTS sync_heads (
    kind TEXT NOT NULL,
    sync_id TEXT NOT NULL,
    op_id TEXT NOT NULL,
    PRIMARY KEY(kind, sync_id)
);
CREATE TABLE IF NOT EXISTS sync_history (
    id INTEGER PRIMARY KEY,
    kind TEXT NOT NULL,
    sync_id TEXT NOT NULL,
    field TEXT NOT NULL,
    value TEXT NOT NULL,
    reason TEXT NOT NULL,
    created_at INTEGER NOT NULL DEFAULT (unixepoch())
);
CREATE TABLE IF NOT EXISTS sync_tombstones (
    scope TEXT NOT NULL,
    kind TEXT NOT NULL,
    sync_id TEXT NOT NULL,
    confirmed INTEGER NOT NULL DEFAULT 0,
    group_id TEXT,
    PRIMARY KEY(scope, kind, sync_id)
);
CREATE TABLE IF NOT EXISTS inbox_content (
    id INTEGER PRIMARY KEY CHECK(id = 1),
    notes TEXT NOT NULL DEFAULT ''
);
)sql";

base::Result<bool> query_bool(Connection& connection, std::string_view sql) {
    auto statement = TRY(connection.prepare(sql));
    TRY(statement.step_row());
    return statement.column_int64(0) != 0;
}

base::Result<void> add_cascade_column(Connection& connection) {
    auto columns = TRY(connection.table_info("sync_journal"));
    for (const auto& column : columns) {
        if (column.name == "cascade_subprojects") {
            return {};
        }
    }
    return connection.execute(
        "ALTER TABLE sync_journal ADD COLUMN cascade_subprojects INTEGER NOT NULL DEFAULT 0");
}

base::Result<void> seed(Connection& connection) {
    TRY(connection.run("INSERT OR IGNORE INTO sync_control(singleton, scope) VALUES(1, ?1)",
                       "guest:" + base::uuid_v4()));
    TRY(connection.run("INSERT OR IGNORE INTO sync_meta VALUES('device_id', ?1)", base::uuid_v4()));
    // The Inbox notes once lived in a preference; an existing row means they were copied already.
    return connection.run(
        "INSERT OR IGNORE INTO inbox_content(id, notes) "
        "VALUES(1, COALESCE((SELECT value FROM preferences WHERE key = 'inbox.notes'), ''))");
}

// Whether some captured row may lack a mapping. Mappings are never deleted and every row added
// under the current schema gets one (from the insert trigger, or from the worker that writes
// with capture off), so only more rows than mappings can leave a row without one. The counts
// walk b-trees without reading a row; the search for the rows themselves looks up every row's
// mapping, which at 100,000 tasks took a fifth of opening the store.
base::Result<bool> may_have_unmapped_rows(Connection& connection) {
    std::string rows;
    for (const auto& table : captured_tables()) {
        rows += fmt::format("{}(SELECT count(*) FROM {})", rows.empty() ? "" : " + ", table.table);
    }
    return query_bool(connection, fmt::format("SELECT {} > (SELECT count(*) FROM sync_ids)", rows));
}

// Only rows without a mapping get one: the primary key of sync_ids finds them, so opening a
// database whose rows are all mapped reads an index and writes nothing.
base::Result<void> map_existing_rows(Connection& connection, const CapturedTable& table) {
    auto select =
        TRY(connection.prepare(fmt::format("SELECT id FROM {0} WHERE NOT EXISTS (SELECT 1 FROM sync_ids "
                                           "WHERE sync_ids.kind = '{1}' AND sync_ids.local_id = {0}.id)",
                                           table.table, table.kind)));
    auto ids = TRY(select.map_rows([](const base::sqlite::Statement& row) { return row.column_int64(0); }));
    auto insert = TRY(connection.prepare("INSERT OR IGNORE INTO sync_ids VALUES(?1, ?2, ?3)"));
    for (std::int64_t id : ids) {
        std::string sync_id = table.kind == kind_inbox ? std::string(inbox_sync_id) : base::uuid_v4();
        TRY(insert.bind_all(table.kind, id, sync_id));
        TRY(insert.run());
    }
    return {};
}

base::Result<void> install_triggers(Connection& connection, const CapturedTable& table, bool upgrading) {
    for (auto operation : trigger_operations) {
        if (upgrading) {
            TRY(connection.execute(
                fmt::format("DROP TRIGGER IF EXISTS {};", trigger_name(table, operation))));
        }
        TRY(connection.execute(trigger_sql(table, operation)));
    }
    return {};
}

} // namespace

base::Result<bool> needs_upgrade(Connection& connection) {
    if (!TRY(query_bool(connection, "SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE name='sync_meta')"))) {
        return true;
    }
    // Installing over a newer schema would replace its triggers with older ones and stamp the
    // old version back: the newer program's captured edits would be lost without a word.
    if (TRY(query_bool(connection, "SELECT EXISTS(SELECT 1 FROM sync_meta WHERE key='schema_version' "
                                   "AND CAST(value AS INTEGER) > 5 AND value GLOB '[0-9]*')"))) {
        return base::fail("This database was written by a newer version of The Quenza.");
    }
    return query_bool(connection,
                      "SELECT NOT EXISTS(SELECT 1 FROM sync_meta WHERE key='schema_version' AND value='5')");
}

base::Result<void> install(Connection& connection) {
    TRY(install_capture(connection));
    return map_unmapped_rows(connection);
}

base::Result<void> map_unmapped_rows(Connection& connection) {
    if (!connection.in_transaction()) {
        return base::fail("rows can only be mapped inside a transaction");
    }
    if (!TRY(may_have_unmapped_rows(connection))) {
        return {};
    }
    for (const auto& table : captured_tables()) {
        TRY(map_existing_rows(connection, table));
    }
    return {};
}

base::Result<void> install_capture(Connection& connection) {
    if (!connection.in_transaction()) {
        return base::fail("the sync schema can only be installed inside a transaction");
    }
    const bool upgrading = TRY(needs_upgrade(connection));
    const bool existed =
        TRY(query_bool(connection, "SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE name='sync_control')"));

    TRY(connection.execute(table_script));
    TRY(add_cascade_column(connection));
    TRY(seed(connection));
    for (const auto& table : captured_tables()) {
        if (upgrading) {
            TRY(map_existing_rows(connection, table));
        }
        TRY(install_triggers(connection, table, upgrading));
    }

    if (upgrading) {
        // A database that synced under the old schema pulls its whole feed once more.
        if (existed) {
            TRY(connection.execute("INSERT OR REPLACE INTO sync_meta VALUES('v2_rescan','1')"));
        }
        TRY(connection.execute("INSERT OR REPLACE INTO sync_meta VALUES('schema_version','5')"));
    }
    return {};
}

} // namespace quenza::sync
