#include "app/preferences.h"

namespace quenza {

base::Result<Preferences> Preferences::open(const std::filesystem::path& path) {
    auto connection = TRY(base::sqlite::Connection::open(path.string()));
    connection.set_busy_timeout(std::chrono::milliseconds(1000));
    TRY(connection.execute(
        "CREATE TABLE IF NOT EXISTS preferences (key TEXT PRIMARY KEY, value TEXT NOT NULL);"));
    return Preferences(std::move(connection));
}

std::optional<std::string> Preferences::value(std::string_view key) {
    auto statement = m_connection.prepare("SELECT value FROM preferences WHERE key = ?1");
    if (!statement || !statement->bind_all(key)) {
        return std::nullopt;
    }
    auto row = statement->step();
    if (!row || !*row) {
        return std::nullopt;
    }
    return statement->column_text(0);
}

base::Result<void> Preferences::set_value(std::string_view key, std::string_view value) {
    return m_connection.run("INSERT OR REPLACE INTO preferences (key, value) VALUES (?1, ?2)", key, value);
}

} // namespace quenza
