// Opening the task database: the pre-migration backup, the base tables, the additive
// column steps for files written by older versions, and the sync schema; then the reads.

#include <algorithm>
#include <array>
#include <chrono>
#include <string>

#include "base/sqlite.h"
#include "core/store/opening.h"
#include "core/store/rows.h"
#include "core/store/store.h"
#include "core/sync/backup.h"
#include "core/sync/schema.h"

namespace quenza::store {

namespace {

using base::sqlite::Connection;

// The window waits on the store's connection: an edit that meets another connection's write
// lock waits this long at most, then fails and says so, instead of freezing the window for as
// long as another process holds the database. The worker's own writes stay far below that
// (sync_bench).
constexpr std::chrono::milliseconds lock_wait { 1000 };

constexpr std::string_view base_tables =
    "CREATE TABLE IF NOT EXISTS tasks ( id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "title TEXT NOT NULL CHECK(length(trim(title)) > 0), completed INTEGER ); "
    "CREATE TABLE IF NOT EXISTS projects ( id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "title TEXT NOT NULL CHECK(length(trim(title)) > 0), position INTEGER NOT NULL ); "
    "CREATE TABLE IF NOT EXISTS preferences ( key TEXT PRIMARY KEY, value TEXT NOT NULL );";

struct ColumnStep {
    std::string_view column;
    // Run as one batch; a step that adds one column may fill it too.
    std::string_view script;
};

// Each step runs only while its column is missing, so files from every older version
// converge on the same schema. The rank backfills keep the creation order of old tasks.
constexpr std::array task_steps {
    ColumnStep { "project_id", "ALTER TABLE tasks ADD COLUMN project_id INTEGER" },
    ColumnStep { "list",
                 "ALTER TABLE tasks ADD COLUMN list INTEGER NOT NULL DEFAULT 0 CHECK(list IN (0, 1))" },
    ColumnStep { "inbox",
                 "ALTER TABLE tasks ADD COLUMN inbox INTEGER NOT NULL DEFAULT 0 CHECK(inbox IN (0, 1))" },
    ColumnStep { "started",
                 "ALTER TABLE tasks ADD COLUMN started INTEGER NOT NULL DEFAULT 0 CHECK(started IN (0, 1))" },
    ColumnStep { "flagged",
                 "ALTER TABLE tasks ADD COLUMN flagged INTEGER NOT NULL DEFAULT 0 CHECK(flagged IN (0, 1))" },
    // ping_at came with pinged and is never tested on its own.
    ColumnStep { "pinged",
                 "ALTER TABLE tasks ADD COLUMN pinged INTEGER NOT NULL DEFAULT 0 CHECK(pinged IN (0,1)); "
                 "ALTER TABLE tasks ADD COLUMN ping_at INTEGER CHECK(ping_at >= 0);" },
    ColumnStep { "all_rank", "ALTER TABLE tasks ADD COLUMN all_rank INTEGER NOT NULL DEFAULT 0; "
                             "UPDATE tasks SET all_rank = id" },
    ColumnStep { "project_rank", "ALTER TABLE tasks ADD COLUMN project_rank INTEGER NOT NULL DEFAULT 0; "
                                 "UPDATE tasks SET project_rank = id" },
    ColumnStep { "notes", "ALTER TABLE tasks ADD COLUMN notes TEXT NOT NULL DEFAULT ''" },
    ColumnStep { "deleted", "ALTER TABLE tasks ADD COLUMN deleted INTEGER" },
    ColumnStep { "completed_at", "ALTER TABLE tasks ADD COLUMN completed_at INTEGER" },
    ColumnStep { "deleted_at", "ALTER TABLE tasks ADD COLUMN deleted_at INTEGER" },
    ColumnStep { "deleted_with_project", "ALTER TABLE tasks ADD COLUMN deleted_with_project INTEGER" },
};

constexpr std::array project_steps {
    ColumnStep { "notes", "ALTER TABLE projects ADD COLUMN notes TEXT NOT NULL DEFAULT ''" },
    ColumnStep { "deleted", "ALTER TABLE projects ADD COLUMN deleted INTEGER" },
    ColumnStep { "deleted_at", "ALTER TABLE projects ADD COLUMN deleted_at INTEGER" },
    ColumnStep { "parent_id", "ALTER TABLE projects ADD COLUMN parent_id INTEGER" },
};

template<std::size_t N>
Result<void> add_missing_columns(Connection& connection, std::string_view table,
                                 const std::array<ColumnStep, N>& steps) {
    // One read of the columns answers every step: a later step never tests a column an
    // earlier one added.
    auto columns = TRY(connection.table_info(table));
    auto present = [&](std::string_view name) {
        return std::ranges::any_of(columns, [&](auto& column) { return column.name == name; });
    };
    for (auto& step : steps) {
        if (!present(step.column)) {
            TRY(connection.execute(step.script));
        }
    }
    // The pinged step tests pinged alone; a file that has pinged but lacks ping_at would
    // otherwise never gain it and could not be read at all.
    if (table == "tasks" && present("pinged") && !present("ping_at")) {
        TRY(connection.execute("ALTER TABLE tasks ADD COLUMN ping_at INTEGER CHECK(ping_at >= 0)"));
    }
    return {};
}

Result<bool> has_tasks_table(Connection& connection) {
    auto statement =
        TRY(connection.prepare("SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE name = 'tasks')"));
    TRY(statement.step());
    return statement.column_int64(0) != 0;
}

} // namespace

Result<Opening> Opening::open(const std::filesystem::path& path) {
    auto text = path.string();
    if (text.find('\0') != std::string::npos) {
        return base::fail("file name contained an unexpected NUL byte");
    }
    auto connection =
        TRY(Connection::open(text, base::sqlite::OpenFlags::ReadWrite | base::sqlite::OpenFlags::Create |
                                       base::sqlite::OpenFlags::Uri | base::sqlite::OpenFlags::NoMutex));
    // A write-protected file opens read-only, and the first read would then leave "-wal" and
    // "-shm" files that nobody can write: the database would stay unusable even after its
    // permissions are fixed. Refuse before anything reads it.
    if (connection.is_read_only()) {
        return base::fail("The database file is read-only; check its permissions.");
    }
    // Waits generously while the backup may need the worker to let go.
    connection.set_busy_timeout(std::chrono::seconds(5));

    if (TRY(has_tasks_table(connection)) && TRY(sync::needs_upgrade(connection))) {
        TRY(sync::backup(connection, text, sync::label_before_sync_migration));
    }
    connection.set_busy_timeout(lock_wait);
    TRY(connection.execute("PRAGMA journal_mode = WAL"));
    // Every lookup is answered from the in-memory lists, so SQLite's own page cache would only
    // hold a second copy of the same rows: a small one is enough for the writes and re-reads.
    TRY(connection.execute("PRAGMA cache_size = -256"));

    {
        // Immediate, so a worker holding the write lock is waited for instead of failing at
        // the first write.
        auto transaction = TRY(connection.begin(base::sqlite::TransactionMode::Immediate));
        TRY(connection.execute(base_tables));
        TRY(add_missing_columns(connection, "tasks", task_steps));
        TRY(add_missing_columns(connection, "projects", project_steps));
        // The rows that lack a sync id are mapped before the whole read: finding out that none
        // does counts every row.
        TRY(sync::install_capture(connection));
        TRY(transaction.commit());
    }
    return Opening(std::move(connection), path);
}

namespace {

Result<Connection> open_reader(const std::filesystem::path& path) {
    auto connection =
        TRY(Connection::open(path.string(), base::sqlite::OpenFlags::ReadOnly | base::sqlite::OpenFlags::Uri |
                                                base::sqlite::OpenFlags::NoMutex));
    connection.set_busy_timeout(std::chrono::seconds(30));
    return connection;
}

} // namespace

Result<Connection> Opening::PartReads::reader() const {
    return open_reader(m_path);
}

Result<Store> Opening::read_part(const Pick& pick) {
    // The file exists and is in WAL mode by now, so a reader beside the opener's connection
    // sees the same committed state and cannot write.
    auto connection = TRY(open_reader(m_path));
    // Holding the write lock, and writing nothing, keeps every reader of the pick on the same
    // state: each reads from the last commit before the lock.
    auto hold = TRY(m_connection.begin(base::sqlite::TransactionMode::Immediate));
    auto projects = TRY(Store::read_projects(connection));
    Store part(std::move(connection), m_path, {}, std::move(projects));
    PartReads reads(part.m_connection, m_path);
    auto tasks = TRY(pick(part, reads));
    TRY(hold.rollback());
    std::ranges::sort(tasks, rows::reads_before);
    part.m_tasks = TaskList(std::move(tasks));
    part.touch();
    return part;
}

Result<Store> Opening::read_all() && {
    {
        auto transaction = TRY(m_connection.begin(base::sqlite::TransactionMode::Immediate));
        TRY(sync::map_unmapped_rows(m_connection));
        TRY(transaction.commit());
    }
    auto projects = TRY(Store::read_projects(m_connection));
    // Each row goes straight into its own allocation: no list of every task is built and
    // grown on the way, which at 100,000 tasks cost more than the read itself.
    Store store(std::move(m_connection), std::move(m_path), {}, std::move(projects));
    store.m_tasks.assign_rows(TRY(store.read_all_tasks()));
    TRY(store.refresh_from_sync());
    return store;
}

void Store::wait_for_locks(bool wait) {
    m_connection.set_busy_timeout(wait ? lock_wait : std::chrono::milliseconds(0));
}

Result<Store> Store::open(const std::filesystem::path& path) {
    return TRY(Opening::open(path)).read_all();
}

} // namespace quenza::store
