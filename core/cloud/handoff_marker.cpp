/*
 * Deletes the marker over a short-lived connection of its own, waiting up to five seconds for
 * another connection's lock.
 */
#include "core/cloud/handoff_marker.h"

#include "base/sqlite.h"

namespace quenza::cloud {

base::Result<void> delete_handoff_marker(const std::filesystem::path& account_database) {
    auto db =
        TRY(base::sqlite::Connection::open(account_database.string(), base::sqlite::OpenFlags::ReadWrite));
    db.set_busy_timeout(std::chrono::seconds(5));
    return db.execute("DELETE FROM sync_meta WHERE key='handoff_source'");
}

} // namespace quenza::cloud
