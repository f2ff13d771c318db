#include "core/cloud/handoff_marker.h"

#include <sqlite3.h>

namespace quenza::cloud {

base::Result<void> delete_handoff_marker(const std::filesystem::path& account_database) {
    sqlite3* db = nullptr;
    int opened = sqlite3_open_v2(account_database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (opened != SQLITE_OK) {
        std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(opened);
        sqlite3_close(db);
        return base::fail("{}", message);
    }
    sqlite3_busy_timeout(db, 5000);
    char* error = nullptr;
    int deleted =
        sqlite3_exec(db, "DELETE FROM sync_meta WHERE key='handoff_source'", nullptr, nullptr, &error);
    std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (deleted != SQLITE_OK) {
        return base::fail("{}", message);
    }
    return {};
}

} // namespace quenza::cloud
