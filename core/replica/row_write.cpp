/*
 * Turns an item's entry into the change its local row needs, then runs that change. row_write
 * finds the row id, converts references and task states to column values, checks each value's type
 * and drops those the row already holds. It writes nothing itself, so a bad value fails before its
 * row is touched. RowWriter::write then builds the SQL from the remaining column names and reuses
 * the prepared statement whenever the same table, action and column list come again.
 */
#include "core/replica/row_write.h"

#include <fmt/format.h>

#include "core/replica/wire_fields.h"

namespace quenza::replica {

namespace {

// The value type a column accepts besides NULL, which passes for both. Booleans fit neither, so
// they must have become 0 or 1 before the check.
enum class Column { Text, Integer };

// The only column names the write-back may use, per table; anything else is refused.
const std::map<std::string, Column>& columns_of(std::string_view kind) {
    // Static because a RowWrite keeps pointers to these keys after the call has returned.
    static const std::map<std::string, Column> task = {
        { "title", Column::Text },           { "notes", Column::Text },
        { "project_id", Column::Integer },   { "list", Column::Integer },
        { "inbox", Column::Integer },        { "started", Column::Integer },
        { "flagged", Column::Integer },      { "pinged", Column::Integer },
        { "ping_at", Column::Integer },      { "all_rank", Column::Integer },
        { "project_rank", Column::Integer }, { "completed", Column::Integer },
        { "completed_at", Column::Integer }, { "deleted", Column::Integer },
        { "deleted_at", Column::Integer },   { "deleted_with_project", Column::Integer },
    };
    static const std::map<std::string, Column> project = {
        { "title", Column::Text },        { "notes", Column::Text },      { "position", Column::Integer },
        { "parent_id", Column::Integer }, { "deleted", Column::Integer }, { "deleted_at", Column::Integer },
    };
    static const std::map<std::string, Column> inbox = { { "notes", Column::Text } };
    // Any other kind would get the inbox list; row_write refuses unknown kinds before it asks.
    return kind == "task" ? task : kind == "project" ? project : inbox;
}

// Replaces a project's sync id in the named field with its local row id, in place. A missing or
// null field stays as it is, so a missing one is not written at all.
base::Result<void> resolve_reference(Json& fields, const char* name, const LocalIds& ids) {
    if (!fields.contains(name) || fields[name].is_null()) {
        return {};
    }
    if (!fields[name].is_string()) {
        // A whole number here would pass as a local id; other values meet the checks below.
        if (as_int64(fields[name])) {
            return base::fail("Unexpected cloud field type");
        }
        return {};
    }
    auto found = ids.find("project", fields[name].get_ref<const std::string&>());
    fields[name] = found ? Json(*found) : Json(nullptr);
    return {};
}

// Converts a task's wire states to column values. The one list name becomes two integers: "inbox"
// gives inbox=1, list=0; "next" gives 0 and 1; "now" gives 0 and 0. A missing list or started
// field is an error, not a default.
base::Result<void> task_columns(Json& fields) {
    const Json list = fields.value("list", Json());
    if (list == "inbox" || list == "next" || list == "now") {
        fields["inbox"] = list == "inbox" ? 1 : 0;
        fields["list"] = list == "next" ? 1 : 0;
    } else {
        return base::fail("Invalid task list");
    }
    if (!fields.contains("started") || !fields["started"].is_boolean()) {
        return base::fail("Invalid Started state");
    }
    fields["started"] = fields["started"].get<bool>() ? 1 : 0;
    if (fields.contains("flagged") && !fields["flagged"].is_boolean()) {
        return base::fail("Invalid Flagged state");
    }
    // The check above leaves a boolean or nothing, so value() cannot throw on a wrong type; a
    // missing flag becomes 0.
    fields["flagged"] = fields.value("flagged", false) ? 1 : 0;
    bool completed = fields.contains("completed") && !fields["completed"].is_null();
    bool pinged = fields.contains("pinged") && fields["pinged"] == true;
    Json ping_at = fields.value("ping_at", Json());
    // A time survives just for a task neither completed nor pinged. With pinged=true and
    // ping_at=500, an open task gets 1 and NULL, a completed one 0 and NULL.
    fields["pinged"] = !completed && pinged ? 1 : 0;
    fields["ping_at"] = completed || pinged ? Json(nullptr) : ping_at;
    return {};
}

// Type and value must both match: a stored text "1" does not hold the integer 1, and 0 does not
// hold NULL, so such a cell is written again.
bool holds(const Cell& cell, const CellValue& value) {
    if (std::holds_alternative<std::nullptr_t>(value)) {
        return cell.type == Cell::Type::Null;
    }
    if (const auto* text = std::get_if<std::string>(&value)) {
        return cell.type == Cell::Type::Text && cell.text == *text;
    }
    return cell.type == Cell::Type::Integer && cell.integer == std::get<int64_t>(value);
}

// An existing row gets only the values it does not hold yet: the result is the same as
// rewriting it whole, and rewriting every row each cycle kept the store waiting on the lock.
void keep_changes(const TableRows& rows, RowWrite& write) {
    auto row = rows.rows.find(write.id);
    if (row == rows.rows.end()) {
        write.action = RowWrite::Action::Upsert;
        return;
    }
    // A column the loaded rows do not have cannot be compared, so its value stays in the write.
    std::erase_if(write.values, [&](const auto& value) {
        auto column = rows.columns.find(*value.first);
        return column != rows.columns.end() &&
               holds(row->second[static_cast<size_t>(column->second)], value.second);
    });
    write.action = write.values.empty() ? RowWrite::Action::None : RowWrite::Action::Update;
}

} // namespace

base::Result<RowWrite> row_write(const Key& key, Entry& entry, const LocalIds& ids, LocalTables& tables) {
    const auto& [kind, sync_id] = key;
    RowWrite write;
    auto row_id = ids.find(kind, sync_id);
    if (!row_id) {
        // No local id: the default action, None, goes back before the kind is even checked.
        return write;
    }
    write.id = *row_id;
    write.table = kind == "task"      ? "tasks"
                  : kind == "project" ? "projects"
                  : kind == "inbox"   ? "inbox_content"
                                      : nullptr;
    if (!write.table) {
        return base::fail("Unknown entity");
    }
    auto* rows = TRY(tables.get(write.table));
    if (entry.state != Entry::State::Fields) {
        // Deleting a row that is not there changes nothing.
        if (rows->rows.contains(write.id)) {
            write.action = RowWrite::Action::Delete;
        }
        return write;
    }
    Json& fields = entry.fields;
    if (kind == "task") {
        // References must be resolved before the loop below, which refuses a string for these
        // integer columns.
        TRY(resolve_reference(fields, "project_id", ids));
        TRY(resolve_reference(fields, "deleted_with_project", ids));
        TRY(task_columns(fields));
    } else if (kind == "project") {
        TRY(resolve_reference(fields, "parent_id", ids));
    }
    const auto& columns = columns_of(kind);
    write.values.reserve(fields.size());
    for (auto& [name, value] : fields.items()) {
        auto column = columns.find(name);
        if (column == columns.end()) {
            return base::fail("Unknown or missing cloud fields");
        }
        if (value.is_number()) {
            auto integer = as_int64(value);
            if (!integer) {
                return base::fail("Invalid integer");
            }
            if (column->second != Column::Integer) {
                return base::fail("Unexpected cloud field type");
            }
            write.values.emplace_back(&column->first, *integer);
        } else if (value.is_string()) {
            if (column->second != Column::Text) {
                return base::fail("Unexpected cloud field type");
            }
            write.values.emplace_back(&column->first, std::move(value.get_ref<std::string&>()));
        } else if (value.is_null()) {
            write.values.emplace_back(&column->first, nullptr);
        } else {
            // Booleans, arrays and objects end here; the task booleans were turned into integers
            // above.
            return base::fail("Unexpected cloud field type");
        }
    }
    keep_changes(*rows, write);
    return write;
}

base::Result<void> RowWriter::write(const RowWrite& row) {
    if (row.action == RowWrite::Action::None) {
        return {};
    }
    ++m_written;
    if (std::string_view(row.table) == "tasks") {
        m_written_tasks.push_back(row.id);
    }
    if (row.action == RowWrite::Action::Delete) {
        auto* statement = TRY(m_deletes.get(fmt::format("DELETE FROM {} WHERE id=?1", row.table)));
        TRY(statement->bind_all(row.id));
        return statement->run();
    }
    bool update = row.action == RowWrite::Action::Update;
    // The cache key: updating title and notes of a task gives "tasks=,title,notes", an upsert
    // "tasks(,title,notes". The differing mark keeps two statements with the same columns apart.
    std::string names = row.table;
    names += update ? '=' : '(';
    for (const auto& [name, value] : row.values) {
        names += ',';
        names += *name;
    }
    auto upsert = m_statements.find(names);
    if (upsert == m_statements.end()) {
        std::string columns;
        std::string places = "?";
        std::string updates;
        // The id is parameter 1, so values start at 2: "UPDATE tasks SET title=?2,notes=?3 WHERE
        // id=?1". The upsert's plain question marks number themselves in the same order, so one
        // binding loop serves both forms.
        int index = 2;
        for (const auto& [name, value] : row.values) {
            columns += (columns.empty() ? "" : ",") + *name;
            places += ",?";
            updates += update ? fmt::format("{}{}=?{}", updates.empty() ? "" : ",", *name, index++)
                              : fmt::format("{}{}=excluded.{}", updates.empty() ? "" : ",", *name, *name);
        }
        auto sql = update ? fmt::format("UPDATE {} SET {} WHERE id=?1", row.table, updates)
                          : fmt::format("INSERT INTO {}(id,{}) VALUES({}) ON CONFLICT(id) DO UPDATE SET {}",
                                        row.table, columns, places, updates);
        upsert = m_statements.emplace(std::move(names), TRY(m_db.prepare(sql))).first;
    }
    auto& statement = upsert->second;
    // A cached statement may have run before, and SQLite refuses new bindings until it is reset.
    statement.reset();
    statement.clear_bindings();
    TRY(statement.bind(1, row.id));
    for (size_t i = 0; i < row.values.size(); ++i) {
        int index = static_cast<int>(i) + 2;
        const CellValue& value = row.values[i].second;
        if (std::holds_alternative<std::nullptr_t>(value)) {
            TRY(statement.bind(index, std::nullopt));
        } else if (const auto* integer = std::get_if<int64_t>(&value)) {
            TRY(statement.bind(index, *integer));
        } else {
            TRY(statement.bind(index, std::string_view(std::get<std::string>(value))));
        }
    }
    return statement.run();
}

} // namespace quenza::replica
