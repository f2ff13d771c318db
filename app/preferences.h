#pragma once

// The preference store: a key-value table in the task database, reached through its own
// connection, installed as an application global on the main thread. The main view reads
// "sidebar.width" and reads and writes "navigation.view" through it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/sqlite.h"

namespace quenza {

class Preferences {
public:
    static base::Result<Preferences> open(const std::filesystem::path& path);

    std::optional<std::string> value(std::string_view key);
    base::Result<void> set_value(std::string_view key, std::string_view value);

private:
    explicit Preferences(base::sqlite::Connection connection) : m_connection(std::move(connection)) {}

    base::sqlite::Connection m_connection;
};

} // namespace quenza
