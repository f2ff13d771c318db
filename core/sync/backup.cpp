/*
 * Copies a live SQLite database into a new file through SQLite's online backup interface. backup
 * prepares the folder and a unique file name, opens the destination and passes both raw handles to
 * copy_database, which copies in small steps with pauses so that other connections can get at the
 * source in between. A failure at any stage comes back as an error result.
 */
#include "core/sync/backup.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>

#include <fmt/format.h>
#include <sqlite3.h>

#include "base/utf8.h"
#include "base/uuid.h"

namespace quenza::sync {

namespace {

using namespace std::chrono_literals;

constexpr int pages_per_step = 64;
// With 64 pages a step this caps the copy at about 6400 pages a second.
constexpr auto pause_between_steps = 10ms;
constexpr auto backup_busy_timeout = 5s;

base::Result<void> copy_database(sqlite3* source, sqlite3* destination,
                                 std::chrono::milliseconds lock_limit) {
    sqlite3_backup* copy = sqlite3_backup_init(destination, "main", source, "main");
    if (!copy) {
        return base::fail(sqlite3_errmsg(destination));
    }
    // Start of the current unbroken run of locked steps. A step that gets through clears it, so
    // the limit applies to one stretch of waiting and not to the whole copy. It is set to the time
    // the step began, so waiting inside the step counts too.
    std::optional<std::chrono::steady_clock::time_point> locked_since;
    bool gave_up = false;
    while (true) {
        auto step_started = std::chrono::steady_clock::now();
        int rc = sqlite3_backup_step(copy, pages_per_step);
        if (rc == SQLITE_DONE) {
            break;
        }
        const bool is_locked = rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
        if (rc != SQLITE_OK && !is_locked) {
            break;
        }
        if (is_locked) {
            if (!locked_since) {
                locked_since = step_started;
            }
            if (std::chrono::steady_clock::now() - *locked_since >= lock_limit) {
                // Needs its own flag, because sqlite3_backup_finish does not report a busy or
                // locked step as an error.
                gave_up = true;
                break;
            }
        } else {
            locked_since.reset();
        }
        std::this_thread::sleep_for(pause_between_steps);
    }
    // finish reports the step's error, if any, on the destination connection.
    int rc = sqlite3_backup_finish(copy);
    if (gave_up) {
        return base::fail("The database stayed locked by another connection for too long to back it up");
    }
    if (rc != SQLITE_OK) {
        return base::fail(sqlite3_errmsg(destination));
    }
    return {};
}

} // namespace

base::Result<std::string> backup(base::sqlite::Connection& source, const std::string& database_path,
                                 std::string_view label, std::chrono::milliseconds lock_limit) {
    const std::filesystem::path database(database_path);
    std::filesystem::path folder = database.parent_path();
    // A bare file name has no parent path, so its copies go to ./backups.
    if (folder.empty()) {
        folder = ".";
    }
    folder /= "backups";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        return base::fail(error.message());
    }

    const std::string stem = database.has_filename() ? base::utf8::make_valid(database.stem().native()) : "";
    const std::string path =
        (folder / fmt::format("{}-{}-{}.sqlite3", stem, label, base::uuid_v4())).string();

    auto destination = TRY(base::sqlite::Connection::open(
        path, base::sqlite::OpenFlags::ReadWrite | base::sqlite::OpenFlags::Create |
                  base::sqlite::OpenFlags::Uri | base::sqlite::OpenFlags::NoMutex));
    destination.set_busy_timeout(backup_busy_timeout);
    TRY(copy_database(source.handle(), destination.handle(), lock_limit));
    return path;
}

} // namespace quenza::sync
