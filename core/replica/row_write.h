#pragma once

// What one item's entry asks of its local row: nothing, a delete, or an upsert of checked
// values. Every service value is type-checked against a fixed list of known columns before
// anything is written. Worker thread.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "base/error.h"
#include "base/sqlite.h"
#include "base/sqlite_statement_cache.h"
#include "core/replica/item_entry.h"
#include "core/replica/local_rows.h"

namespace quenza::replica {

using CellValue = std::variant<std::nullptr_t, int64_t, std::string>;

struct RowWrite {
    // Update: an existing row, given only the values it does not hold yet.
    enum class Action { None, Delete, Update, Upsert };
    Action action { Action::None };
    const char* table { nullptr };
    int64_t id { 0 };
    // Column names point into the fixed column lists, in the entry's field order.
    std::vector<std::pair<const std::string*, CellValue>> values;
};

// Consumes the entry's fields. A reference to a project without a local id is written as NULL.
base::Result<RowWrite> row_write(const Key& key, Entry& entry, const LocalIds& ids, LocalTables& tables);

// Runs row writes; rows of one kind mostly share their field list, so each upsert statement
// is prepared once per list.
class RowWriter {
public:
    explicit RowWriter(base::sqlite::Connection& connection) : m_db(connection) {}
    base::Result<void> write(const RowWrite& row);
    // Rows inserted, updated or deleted so far.
    int64_t written() const { return m_written; }
    // The local ids of the task rows among them, in the order written.
    const std::vector<int64_t>& written_tasks() const { return m_written_tasks; }

private:
    int64_t m_written { 0 };
    std::vector<int64_t> m_written_tasks;
    base::sqlite::Connection& m_db;
    std::unordered_map<std::string, base::sqlite::Statement> m_statements;
    base::sqlite::StatementCache m_deletes { m_db };
};

} // namespace quenza::replica
