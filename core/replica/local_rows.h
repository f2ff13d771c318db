#pragma once

// The local tables and id mappings as the write-back sees them. Read once per cycle, outside
// the write lock when possible: they are what the write-back compares with and resolves
// against, and asking SQLite per item kept the store waiting. Worker thread.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/error.h"
#include "base/sqlite.h"

namespace quenza::replica {

struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view> {}(text); }
};

// A stored cell: NULL, an integer or a text; anything else never matches.
struct Cell {
    enum class Type { Null, Integer, Text, Other };
    Type type { Type::Null };
    int64_t integer { 0 };
    std::string text;
};

struct TableRows {
    std::map<std::string, int, std::less<>> columns;
    std::unordered_map<int64_t, std::vector<Cell>> rows;
};

// One table's rows by id, with each value's storage class, so integers compare without text.
base::Result<TableRows> load_table(base::sqlite::Connection& connection, std::string_view table);

// Local ids by sync id, per kind. A mapping is never changed or removed once made.
class LocalIds {
public:
    void add(const std::string& kind, int64_t local_id, const std::string& sync_id);
    std::optional<int64_t> find(std::string_view kind, std::string_view sync_id) const;
    // The id a new item takes: the next of its kind (the Inbox is always 1), or none when its
    // sync id is mapped already or that id is taken, as "INSERT OR IGNORE" would leave it.
    std::optional<int64_t> next_for(const std::string& kind, std::string_view sync_id) const;

private:
    struct KindIds {
        std::unordered_map<std::string, int64_t, TextHash, std::equal_to<>> by_sync_id;
        std::unordered_set<int64_t> taken;
        int64_t highest { 0 };
    };
    std::map<std::string, KindIds, std::less<>> m_kinds;
    std::unordered_set<std::string, TextHash, std::equal_to<>> m_mapped_sync_ids;
};

base::Result<void> read_mappings(base::sqlite::Connection& connection, LocalIds& ids);

// The local tables, loaded on first use when they were not read ahead.
class LocalTables {
public:
    explicit LocalTables(base::sqlite::Connection& connection) : m_db(&connection) {}
    base::Result<TableRows*> get(std::string_view table);
    void preload(std::map<std::string, TableRows, std::less<>> tables) { m_rows = std::move(tables); }
    std::map<std::string, TableRows, std::less<>> release() { return std::move(m_rows); }

private:
    base::sqlite::Connection* m_db;
    std::map<std::string, TableRows, std::less<>> m_rows;
};

struct LocalRows {
    std::map<std::string, TableRows, std::less<>> tables;
    LocalIds ids;
};

base::Result<std::unique_ptr<LocalRows>> read_local_rows(base::sqlite::Connection& connection);

} // namespace quenza::replica
