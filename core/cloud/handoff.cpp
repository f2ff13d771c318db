/*
 * Prepares the account's database file and opens a store on it. A guest source is backed up into
 * the target when that is missing or an unfinished copy; in the other cases a missing target is
 * made by opening a store on it, and an existing one is kept as it is. Each route then goes
 * through the guest import, the final open and the account selection, in that order, and the first
 * error ends the run.
 */
#include "core/cloud/handoff.h"

#include <thread>

#include <sqlite3.h>

#include "base/sqlite.h"
#include "core/cloud/account_files.h"
#include "core/replica/replica.h"

namespace quenza::cloud {

namespace {

using base::sqlite::Connection;
using base::sqlite::OpenFlags;

// With 4096-byte pages one step is 256 KiB; a 1000-page database takes 16 steps with 15 pauses
// between them, 150 ms of sleep.
constexpr int pages_per_step = 64;
constexpr std::chrono::milliseconds step_pause { 10 };

base::Result<std::string> sync_scope(Connection& source) {
    auto statement = TRY(source.prepare("SELECT scope, typeof(scope) FROM sync_control"));
    if (!TRY(statement.step())) {
        return base::fail("The database has no sync scope");
    }
    // SQLite can hold a value of another type in a text column, and reading a number as text would
    // hide that, so the query asks for the type as well.
    if (statement.column_text(1) != "text") {
        return base::fail("The database's sync scope is not text");
    }
    return statement.column_text(0);
}

// The non-throwing check: a permission error must come back as an error, not an exception
// on the main thread.
base::Result<bool> path_exists(const std::filesystem::path& path) {
    std::error_code error;
    bool exists = std::filesystem::exists(path, error);
    if (error) {
        return base::fail("Could not check {}: {}", path.string(), error.message());
    }
    return exists;
}

// True when `target` is an unfinished copy of the database with scope `scope`.
base::Result<bool> is_resumable_copy(const std::filesystem::path& target, std::string_view scope) {
    if (!TRY(path_exists(target))) {
        return false;
    }
    auto db = TRY(Connection::open(target.string(), OpenFlags::ReadWrite));
    // A failed prepare, such as one for a missing table, means "not our copy" here and is not
    // reported as an error.
    auto statement = db.prepare("SELECT value FROM sync_meta WHERE key='handoff_source'");
    if (!statement) {
        return false;
    }
    auto row = statement->step();
    if (!row || !*row) {
        return false;
    }
    auto marker = statement->column_optional_text(0);
    return marker && *marker == scope;
}

// The online backup, in small steps so that the main thread's other work is not held up
// for the whole copy.
base::Result<void> copy_database(Connection& source, Connection& target) {
    sqlite3_backup* backup = sqlite3_backup_init(target.handle(), "main", source.handle(), "main");
    if (!backup) {
        return base::fail("{}", sqlite3_errmsg(target.handle()));
    }
    while (true) {
        int stepped = sqlite3_backup_step(backup, pages_per_step);
        if (stepped == SQLITE_DONE) {
            break;
        }
        // Busy and locked are passing states, tried again after the pause. After another code the
        // backup must still be finished, or it would leak and keep its hold on both connections.
        if (stepped != SQLITE_OK && stepped != SQLITE_BUSY && stepped != SQLITE_LOCKED) {
            sqlite3_backup_finish(backup);
            return base::fail("{}", sqlite3_errstr(stepped));
        }
        std::this_thread::sleep_for(step_pause);
    }
    if (sqlite3_backup_finish(backup) != SQLITE_OK) {
        return base::fail("{}", sqlite3_errmsg(target.handle()));
    }
    return {};
}

} // namespace

base::Result<store::Store> handoff(store::Store& store, const std::filesystem::path& default_database,
                                   std::string_view account_id) {
    if (!store.path()) {
        return base::fail("Account handoff requires a file database");
    }
    auto target = account_database(default_database, account_id);
    auto source = TRY(Connection::open(store.path()->string(), OpenFlags::ReadWrite));
    source.set_busy_timeout(std::chrono::seconds(1));
    auto scope = TRY(sync_scope(source));
    bool resumable = TRY(is_resumable_copy(target, scope));
    bool target_exists = TRY(path_exists(target));

    if (scope.starts_with("guest:") && (!target_exists || resumable)) {
        auto copy = TRY(Connection::open(target.string(), OpenFlags::ReadWrite | OpenFlags::Create));
        copy.set_busy_timeout(std::chrono::seconds(1));
        TRY(copy_database(source, copy));
        // The backup replaced the target's whole content, an earlier marker included, so the
        // marker is written anew after each copy.
        TRY(copy.run("INSERT INTO sync_meta VALUES('handoff_source',?1) ON CONFLICT(key) DO UPDATE SET "
                     "value=excluded.value",
                     scope));
    } else if (!target_exists) {
        TRY(store::Store::open(target));
    }
    TRY(replica::Replica::import_guest(target.string(), account_id));
    auto opened = TRY(store::Store::open(target));
    // Comes last, so that a failed import or open leaves the selected account as it was.
    TRY(select_account(default_database, account_id));
    return opened;
}

} // namespace quenza::cloud
