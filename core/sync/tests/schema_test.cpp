/*
 * Runs the schema installation against real SQLite files in different starting states: fresh,
 * already filled, already installed, older, and missing a table it needs. The tests set up that
 * state with plain SQL, install through the fixture's transaction, and read the catalog and the
 * sync tables back as text. Several depend on order: rows added before installation get ids but no
 * journal entries, while rows added afterwards go through the triggers. The last test covers the
 * scope check, which needs the installed control row.
 */
#include "core/sync/schema.h"

#include <gtest/gtest.h>

#include "core/sync/identity.h"
#include "core/sync/tests/sync_fixture.h"
#include "core/sync/triggers.h"

namespace quenza::sync::testing {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Comparing with the canonical form rejects text that is valid but spelled differently. Index 14
// is the version digit: eight digits, a dash, four digits and a dash come before it, 8 + 1 + 4 + 1
// = 14.
bool is_uuid_v4(const std::string& text) {
    return base::canonical_uuid(text) == text && text.size() == 36 && text[14] == '4';
}

class SchemaTest : public SyncTest {};

TEST_F(SchemaTest, FreshInstallCreatesTheExactSchema) {
    create_base_tables();
    // Set before the installation because the Inbox row takes its notes from this preference when
    // it is first created.
    exec("INSERT INTO preferences VALUES('inbox.notes', 'Call the plumber')");
    // Without a sync_meta table the answer is true before any version is looked at.
    ASSERT_EQ(needs_upgrade(*db), true);
    install_schema();

    // Ordering by rowid gives the order of creation, so the expected list follows the table
    // script. SQLite makes sqlite_sequence itself for the AUTOINCREMENT columns.
    EXPECT_EQ(rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT IN "
                   "('tasks', 'projects', 'preferences', 'sqlite_sequence') ORDER BY rowid"),
              (Rows { { "sync_control" },
                      { "sync_ids" },
                      { "sync_journal" },
                      { "sync_baseline" },
                      { "sync_visible" },
                      { "sync_meta" },
                      { "sync_outbox" },
                      { "sync_heads" },
                      { "sync_history" },
                      { "sync_tombstones" },
                      { "inbox_content" } }));

    // name, type, notnull, default, position in the primary key
    struct Case {
        std::string_view table;
        Rows columns;
    };
    // Values are as SQLite reports them: a primary key column declared without NOT NULL shows 0 in
    // the third place, and the default of created_at comes back without its outer parentheses. The
    // column cascade_subprojects is last because ALTER TABLE appends it, on fresh databases too.
    const Case cases[] = {
        { "sync_control",
          { { "singleton", "INTEGER", "0", "NULL", "1" },
            { "scope", "TEXT", "1", "NULL", "0" },
            { "capture", "INTEGER", "1", "1", "0" } } },
        { "sync_ids",
          { { "kind", "TEXT", "1", "NULL", "1" },
            { "local_id", "INTEGER", "1", "NULL", "2" },
            { "sync_id", "TEXT", "1", "NULL", "0" } } },
        { "sync_journal",
          { { "sequence", "INTEGER", "0", "NULL", "1" },
            { "operation_id", "TEXT", "1", "NULL", "0" },
            { "scope", "TEXT", "1", "NULL", "0" },
            { "kind", "TEXT", "1", "NULL", "0" },
            { "sync_id", "TEXT", "1", "NULL", "0" },
            { "before_json", "TEXT", "0", "NULL", "0" },
            { "after_json", "TEXT", "0", "NULL", "0" },
            { "base_revision", "INTEGER", "1", "0", "0" },
            { "cascade_subprojects", "INTEGER", "1", "0", "0" } } },
        { "sync_baseline",
          { { "kind", "TEXT", "1", "NULL", "1" },
            { "sync_id", "TEXT", "1", "NULL", "2" },
            { "revision", "INTEGER", "1", "NULL", "0" },
            { "purged", "INTEGER", "1", "NULL", "0" },
            { "fields", "TEXT", "1", "NULL", "0" } } },
        { "sync_visible",
          { { "kind", "TEXT", "1", "NULL", "1" },
            { "sync_id", "TEXT", "1", "NULL", "2" },
            { "revision", "INTEGER", "1", "NULL", "0" } } },
        { "sync_meta", { { "key", "TEXT", "0", "NULL", "1" }, { "value", "TEXT", "1", "NULL", "0" } } },
        { "sync_outbox",
          { { "position", "INTEGER", "0", "NULL", "1" },
            { "journal_sequence", "INTEGER", "1", "NULL", "0" },
            { "op_id", "TEXT", "1", "NULL", "0" },
            { "body", "TEXT", "1", "NULL", "0" },
            { "receipt", "TEXT", "0", "NULL", "0" } } },
        { "sync_heads",
          { { "kind", "TEXT", "1", "NULL", "1" },
            { "sync_id", "TEXT", "1", "NULL", "2" },
            { "op_id", "TEXT", "1", "NULL", "0" } } },
        { "sync_history",
          { { "id", "INTEGER", "0", "NULL", "1" },
            { "kind", "TEXT", "1", "NULL", "0" },
            { "sync_id", "TEXT", "1", "NULL", "0" },
            { "field", "TEXT", "1", "NULL", "0" },
            { "value", "TEXT", "1", "NULL", "0" },
            { "reason", "TEXT", "1", "NULL", "0" },
            { "created_at", "INTEGER", "1", "unixepoch()", "0" } } },
        { "sync_tombstones",
          { { "scope", "TEXT", "1", "NULL", "1" },
            { "kind", "TEXT", "1", "NULL", "2" },
            { "sync_id", "TEXT", "1", "NULL", "3" },
            { "confirmed", "INTEGER", "1", "0", "0" },
            { "group_id", "TEXT", "0", "NULL", "0" } } },
        { "inbox_content", { { "id", "INTEGER", "0", "NULL", "1" }, { "notes", "TEXT", "1", "''", "0" } } },
    };
    for (const auto& c : cases) {
        auto columns = db->table_info(c.table);
        // Stops the test if the lookup fails, since the loop below dereferences the result.
        ASSERT_TRUE(columns) << c.table;
        Rows actual;
        for (const auto& column : *columns) {
            // A column without a default becomes the text NULL, which stays distinct from the
            // empty-string default of notes, reported with its quotes as ''.
            actual.push_back({ column.name, column.type, column.not_null ? "1" : "0",
                               column.default_value.value_or("NULL"), std::to_string(column.pk) });
        }
        EXPECT_EQ(actual, c.columns) << c.table;
    }

    // No indexes beyond the primary keys and UNIQUE columns, no foreign keys.
    EXPECT_EQ(
        value(
            "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite_autoindex_%'"),
        "0");
    // The catalog keeps each CREATE statement as text, so a foreign key in any table would show up
    // as the word REFERENCES.
    EXPECT_EQ(value("SELECT count(*) FROM sqlite_master WHERE sql GLOB '*REFERENCES*'"), "0");
    EXPECT_EQ(rows("SELECT name FROM sqlite_master WHERE type = 'trigger' ORDER BY name"),
              (Rows { { "journal_inbox_content_DELETE" },
                      { "journal_inbox_content_INSERT" },
                      { "journal_inbox_content_UPDATE" },
                      { "journal_projects_DELETE" },
                      { "journal_projects_INSERT" },
                      { "journal_projects_UPDATE" },
                      { "journal_tasks_DELETE" },
                      { "journal_tasks_INSERT" },
                      { "journal_tasks_UPDATE" } }));

    auto control = rows("SELECT singleton, scope, capture FROM sync_control");
    ASSERT_EQ(control.size(), 1u);
    EXPECT_EQ(control[0][0], "1");
    ASSERT_TRUE(control[0][1].starts_with("guest:"));
    // The prefix "guest:" is six characters long, so the identifier starts at index 6.
    EXPECT_TRUE(is_uuid_v4(control[0][1].substr(6))) << control[0][1];
    EXPECT_EQ(control[0][2], "1");

    // There is no v2_rescan key here: it is written only when sync_control was there before the
    // installation.
    EXPECT_EQ(rows("SELECT key FROM sync_meta ORDER BY key"),
              (Rows { { "device_id" }, { "schema_version" } }));
    EXPECT_TRUE(is_uuid_v4(value("SELECT value FROM sync_meta WHERE key = 'device_id'")));
    EXPECT_EQ(value("SELECT value FROM sync_meta WHERE key = 'schema_version'"), "5");
    EXPECT_EQ(rows("SELECT id, notes FROM inbox_content"), (Rows { { "1", "Call the plumber" } }));
    // The seed creates the Inbox row before the mapping step looks for rows, so it is mapped in
    // the same installation, under its fixed id instead of a random one.
    EXPECT_EQ(rows("SELECT kind, local_id, sync_id FROM sync_ids"), (Rows { { "inbox", "1", "inbox" } }));
    // The Inbox row is inserted before the triggers are created, so its creation is not recorded
    // as a local edit.
    EXPECT_EQ(value("SELECT count(*) FROM sync_journal"), "0");
    EXPECT_EQ(needs_upgrade(*db), false);
}

TEST_F(SchemaTest, InboxNotesStartEmptyWithoutTheOldPreference) {
    create_base_tables();
    install_schema();
    // With no matching preference the subquery yields NULL, and COALESCE turns that into the empty
    // text the NOT NULL column needs.
    EXPECT_EQ(rows("SELECT id, notes FROM inbox_content"), (Rows { { "1", "" } }));
}

TEST_F(SchemaTest, ExistingRowsGetVersion4SyncIds) {
    create_base_tables();
    exec("INSERT INTO projects(title, position) VALUES('Home', 1), ('Work', 2);"
         "INSERT INTO tasks(title) VALUES('One'), ('Two'), ('Three');");
    install_schema();

    // Sorted by kind, the two projects take indexes 0 and 1 and the three tasks 2 to 4, which is
    // why index 2 is checked for the first task.
    auto ids =
        rows("SELECT kind, local_id, sync_id FROM sync_ids WHERE kind != 'inbox' ORDER BY kind, local_id");
    ASSERT_EQ(ids.size(), 5u);
    std::set<std::string> distinct;
    for (const auto& row : ids) {
        EXPECT_TRUE(is_uuid_v4(row[2])) << row[2];
        distinct.insert(row[2]);
    }
    EXPECT_EQ(distinct.size(), 5u);
    EXPECT_EQ(ids[0][0], "project");
    EXPECT_EQ(ids[2][0], "task");
    // Rows present before the triggers are not journalled.
    EXPECT_EQ(value("SELECT count(*) FROM sync_journal"), "0");
}

TEST_F(SchemaTest, ReinstallingChangesNothing) {
    create_base_tables();
    install_schema();
    exec("INSERT INTO tasks(title) VALUES('Kept')");
    // A second seed that overwrote the row would bring back the empty notes, so this edit shows
    // that an existing Inbox row is kept.
    exec("UPDATE inbox_content SET notes = 'mine'");
    // A trigger of the current schema is left as it is, not dropped and re-created.
    exec("DROP TRIGGER journal_tasks_DELETE;"
         "CREATE TRIGGER journal_tasks_DELETE AFTER DELETE ON tasks BEGIN SELECT 1; END;");

    // The sql column exposes a replaced trigger, sync_control and sync_meta a regenerated scope or
    // device id, and the journal a reinstallation that was recorded as an edit.
    const std::string_view snapshot_queries[] = {
        "SELECT type, name, sql FROM sqlite_master ORDER BY name",
        "SELECT * FROM sync_control",
        "SELECT * FROM sync_meta ORDER BY key",
        "SELECT * FROM sync_ids ORDER BY kind, local_id",
        "SELECT * FROM inbox_content",
        "SELECT sequence, operation_id FROM sync_journal",
    };
    std::vector<Rows> before;
    for (auto query : snapshot_queries) {
        before.push_back(rows(query));
    }
    install_schema();
    for (std::size_t i = 0; i < std::size(snapshot_queries); ++i) {
        EXPECT_EQ(rows(snapshot_queries[i]), before[i]) << snapshot_queries[i];
    }
}

TEST_F(SchemaTest, ReinstallingMapsRowsThatLackASyncId) {
    create_base_tables();
    install_schema();
    // With capture off the insert trigger adds no mapping, which leaves the state a write by the
    // sync worker would leave if it skipped its own mapping.
    exec("UPDATE sync_control SET capture = 0; INSERT INTO tasks(title) VALUES('Unmapped'); "
         "UPDATE sync_control SET capture = 1;");
    ASSERT_FALSE(identity(*db, "task", 1));
    // The schema is current, so the rows are mapped by the count check: one task, no projects and
    // one Inbox row make 2 rows against 1 mapping, and 2 > 1 starts the search.
    install_schema();
    auto sync_id = identity(*db, "task", 1);
    ASSERT_TRUE(sync_id);
    EXPECT_TRUE(is_uuid_v4(*sync_id));
}

TEST_F(SchemaTest, UpgradesAnOlderSyncSchema) {
    create_base_tables();
    // The shape of an older capture schema: no cascade column, no version stamp, an old trigger.
    exec(R"sql(
        CREATE TABLE sync_control (singleton INTEGER PRIMARY KEY CHECK(singleton = 1), scope TEXT NOT NULL,
                                   capture INTEGER NOT NULL DEFAULT 1);
        CREATE TABLE sync_ids (kind TEXT NOT NULL, local_id INTEGER NOT NULL, sync_id TEXT NOT NULL UNIQUE,
                               PRIMARY KEY(kind, local_id));
        CREATE TABLE sync_journal (sequence INTEGER PRIMARY KEY AUTOINCREMENT, operation_id TEXT NOT NULL UNIQUE,
                                   scope TEXT NOT NULL, kind TEXT NOT NULL, sync_id TEXT NOT NULL,
                                   before_json TEXT, after_json TEXT, base_revision INTEGER NOT NULL DEFAULT 0);
        CREATE TABLE sync_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
        INSERT INTO sync_meta VALUES('cursor', '17');
        INSERT INTO sync_control(singleton, scope) VALUES(1, 'account:42');
        INSERT INTO tasks(title) VALUES('Old');
        INSERT INTO sync_ids VALUES('task', 1, 'old-task-id');
        INSERT INTO sync_journal(operation_id, scope, kind, sync_id, after_json)
            VALUES('op-1', 'account:42', 'task', 'old-task-id', '{"title":"Old"}');
        CREATE TRIGGER journal_tasks_INSERT AFTER INSERT ON tasks BEGIN SELECT 'old'; END;
    )sql");
    ASSERT_EQ(needs_upgrade(*db), true);
    // Both ways of being outdated are covered: no stamp at all above, and here a stamp that is
    // neither 5 nor greater than 5, which would be an error instead.
    exec("INSERT INTO sync_meta VALUES('schema_version', '4')");
    ASSERT_EQ(needs_upgrade(*db), true);

    install_schema();

    EXPECT_EQ(needs_upgrade(*db), false);
    // The cursor row is left alone, and v2_rescan appears because sync_control existed before the
    // upgrade.
    EXPECT_EQ(rows("SELECT key, value FROM sync_meta WHERE key != 'device_id' ORDER BY key"),
              (Rows { { "cursor", "17" }, { "schema_version", "5" }, { "v2_rescan", "1" } }));
    // The seed inserts with OR IGNORE, so an account scope is not replaced by a new guest scope.
    EXPECT_EQ(rows("SELECT scope, capture FROM sync_control"), (Rows { { "account:42", "1" } }));
    // The old entry gets the new column's default of 0, and the upgrade adds no entries of its
    // own.
    EXPECT_EQ(rows("SELECT sequence, cascade_subprojects FROM sync_journal"), (Rows { { "1", "0" } }));
    // Mapping skips rows that already have an id. A new one would cut the task off from the
    // journal entry that names it.
    EXPECT_EQ(identity(*db, "task", 1), "old-task-id");
    // Three captured tables with three operations each give 9, so the old insert trigger was
    // replaced and not kept beside a new one.
    EXPECT_EQ(value("SELECT count(*) FROM sqlite_master WHERE type = 'trigger'"), "9");
    EXPECT_EQ(
        value("SELECT sql LIKE '%sync_journal%' FROM sqlite_master WHERE name = 'journal_tasks_INSERT'"),
        "1");

    // The re-created trigger journals again.
    exec("INSERT INTO tasks(title) VALUES('New')");
    // The entry op-1 from before the upgrade plus the new insert make 2.
    EXPECT_EQ(value("SELECT count(*) FROM sync_journal"), "2");
}

TEST_F(SchemaTest, FailedInstallIsRolledBackWithTheEnginesMessage) {
    // Without the store's preferences table the Inbox seed fails.
    exec("CREATE TABLE tasks (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT NOT NULL)");
    {
        // The transaction is never committed, so leaving the block rolls it back.
        auto transaction = db->begin().value();
        auto installed = install(*db);
        ASSERT_FALSE(installed);
        // By this point the tables were created and the scope and device id written; the failure
        // comes from the last statement of the seed.
        EXPECT_EQ(installed.error().message(), "no such table: preferences");
    }
    // Creating tables is transactional in SQLite, so the rollback removes them along with their
    // rows.
    EXPECT_EQ(value("SELECT count(*) FROM sqlite_master WHERE name LIKE 'sync_%' OR name = 'inbox_content'"),
              "0");

    // The transaction check comes before any SQL, so this reports the missing transaction and not
    // the missing table.
    auto outside = install(*db);
    ASSERT_FALSE(outside);
    EXPECT_EQ(outside.error().message(), "the sync schema can only be installed inside a transaction");
}

TEST_F(SchemaTest, RequireScopeComparesExactly) {
    create_base_tables();
    // Before installation the statement can't even be prepared, so the caller sees SQLite's
    // message and not a scope mismatch.
    auto missing = require_scope(*db, "account:42");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "no such table: sync_control");

    install_schema();
    const std::string scope = value("SELECT scope FROM sync_control");
    EXPECT_TRUE(require_scope(*db, scope));
    // A different account, a trailing space and a prefix in capitals: the comparison neither trims
    // nor folds case.
    for (const std::string& other :
         { std::string("account:42"), scope + " ", std::string("GUEST:") + scope.substr(6) }) {
        auto result = require_scope(*db, other);
        ASSERT_FALSE(result) << other;
        EXPECT_EQ(result.error().message(), "Account scope does not match local content");
    }
    exec("UPDATE sync_control SET scope = 'account:42'");
    EXPECT_TRUE(require_scope(*db, "account:42"));

    // A table without its row is a third outcome, distinct from a missing table and from a
    // mismatch.
    exec("DELETE FROM sync_control");
    auto no_row = require_scope(*db, "account:42");
    ASSERT_FALSE(no_row);
    EXPECT_EQ(no_row.error().message(), "query returned no rows");
}

} // namespace
} // namespace quenza::sync::testing
