/*
 * Copies whole tables and the id mappings into memory, so that rows can be compared and references
 * resolved without a query per item. Each table becomes a column index plus rows of typed cells
 * keyed by id. The mappings become lookups by kind and sync id, which also work out the id a new
 * item would take. Tables come either from one read of everything or one at a time on first
 * request.
 */
#include "core/replica/local_rows.h"

#include <algorithm>

#include <fmt/format.h>

namespace quenza::replica {

base::Result<TableRows> load_table(base::sqlite::Connection& db, std::string_view table) {
    TableRows loaded;
    std::string select = "SELECT id";
    {
        // This statement is prepared only for its column names and is never stepped.
        auto all = TRY(db.prepare(fmt::format("SELECT * FROM {}", table)));
        bool has_id = false;
        for (int i = 0; i < all.column_count(); ++i) {
            auto name = all.column_name(i);
            has_id = has_id || name == "id";
            if (name != "id") {
                select += fmt::format(",typeof(\"{0}\"),\"{0}\"", name);
                // The right side is evaluated before the new key is inserted, so positions start
                // at 0: for id, title, done, title gets 0 and done gets 1.
                loaded.columns[name] = static_cast<int>(loaded.columns.size());
            }
        }
        if (!has_id) {
            // Without an id column there is nothing to key rows by, so the result has columns but
            // no rows.
            return loaded;
        }
    }
    auto statement = TRY(db.prepare(fmt::format("{} FROM {}", select, table)));
    while (TRY(statement.step())) {
        std::vector<Cell> cells(loaded.columns.size());
        for (size_t i = 0; i < cells.size(); ++i) {
            // Column 0 is the id, then each cell takes two columns, type before value: cell 0
            // reads 1 and 2, cell 1 reads 3 and 4.
            int index = static_cast<int>(2 * i + 1);
            auto& cell = cells[i];
            auto type = statement.column_text(index);
            if (type == "integer") {
                cell.type = Cell::Type::Integer;
                cell.integer = statement.column_int64(index + 1);
            } else if (type == "text") {
                cell.type = Cell::Type::Text;
                cell.text = statement.column_text(index + 1);
            } else if (type != "null") {
                // The value is not kept, only the fact that it is neither NULL, integer nor text.
                cell.type = Cell::Type::Other;
            }
        }
        loaded.rows[statement.column_int64(0)] = std::move(cells);
    }
    return loaded;
}

void LocalIds::add(const std::string& kind, int64_t local_id, const std::string& sync_id) {
    auto found = m_kinds.find(kind);
    auto& ids = found != m_kinds.end() ? found->second : m_kinds[kind];
    ids.by_sync_id[sync_id] = local_id;
    ids.taken.insert(local_id);
    ids.highest = std::max(ids.highest, local_id);
    m_mapped_sync_ids.insert(sync_id);
}

std::optional<int64_t> LocalIds::find(std::string_view kind, std::string_view sync_id) const {
    auto ids = m_kinds.find(kind);
    if (ids == m_kinds.end()) {
        return std::nullopt;
    }
    auto it = ids->second.by_sync_id.find(sync_id);
    return it == ids->second.by_sync_id.end() ? std::nullopt : std::optional<int64_t>(it->second);
}

std::optional<int64_t> LocalIds::next_for(const std::string& kind, std::string_view sync_id) const {
    // This test spans all kinds: a sync id mapped under one kind gets no new id under another.
    if (m_mapped_sync_ids.contains(sync_id)) {
        return std::nullopt;
    }
    auto ids = m_kinds.find(kind);
    if (kind == "inbox") {
        return ids != m_kinds.end() && ids->second.taken.contains(1) ? std::nullopt
                                                                     : std::optional<int64_t>(1);
    }
    // The next id past the highest is never taken.
    return ids == m_kinds.end() ? 1 : ids->second.highest + 1;
}

base::Result<void> read_mappings(base::sqlite::Connection& connection, LocalIds& ids) {
    auto statement = TRY(connection.prepare("SELECT kind, local_id, sync_id FROM sync_ids"));
    while (TRY(statement.step())) {
        ids.add(statement.column_text(0), statement.column_int64(1), statement.column_text(2));
    }
    return {};
}

base::Result<TableRows*> LocalTables::get(std::string_view table) {
    auto found = m_rows.find(table);
    if (found != m_rows.end()) {
        return &found->second;
    }
    auto loaded = TRY(load_table(*m_db, table));
    // A map node does not move when other tables are loaded later, so pointers handed out earlier
    // stay good. A failed load stores nothing.
    return &m_rows.emplace(std::string(table), std::move(loaded)).first->second;
}

base::Result<std::unique_ptr<LocalRows>> read_local_rows(base::sqlite::Connection& connection) {
    auto ahead = std::make_unique<LocalRows>();
    for (const char* table : { "inbox_content", "projects", "tasks" }) {
        ahead->tables.emplace(table, TRY(load_table(connection, table)));
    }
    TRY(read_mappings(connection, ahead->ids));
    return ahead;
}

} // namespace quenza::replica
