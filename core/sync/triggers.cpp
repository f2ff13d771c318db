/*
 * Generates the SQL text of the journal triggers from a constant table of descriptions; nothing
 * here runs it. For a table and an operation, `trigger_sql` builds the before and after images
 * from the column list, adds the mapping step for inserts, and fits them into one statement
 * template. Names and kinds are pasted into the SQL as they are, so they must stay plain
 * identifiers without quotes.
 */
#include "core/sync/triggers.h"

#include <fmt/format.h>

#include "core/sync/schema.h"

namespace quenza::sync {

namespace {

// The order here is the key order of the image. Images also decide whether an update counts as a
// change, so an update that touches only a column not listed is not journalled.
constexpr std::string_view task_columns[] = {
    "title",        "notes",    "project_id",   "list",
    "inbox",        "started",  "flagged",      "pinged",
    "ping_at",      "all_rank", "project_rank", "completed",
    "completed_at", "deleted",  "deleted_at",   "deleted_with_project",
};
constexpr std::string_view project_columns[] = { "title", "position", "parent_id",
                                                 "notes", "deleted",  "deleted_at" };
constexpr std::string_view inbox_columns[] = { "notes" };

// The spans refer to the constant arrays above, which live as long as the program, so callers may
// keep what `captured_tables` returns.
constexpr CapturedTable tables[] = {
    { .table = "tasks", .kind = kind_task, .columns = task_columns },
    { .table = "projects", .kind = kind_project, .columns = project_columns, .cascade_subprojects = true },
    { .table = "inbox_content", .kind = kind_inbox, .columns = inbox_columns },
};

std::string_view operation_text(TriggerOperation operation) {
    switch (operation) {
    case TriggerOperation::Insert:
        return "INSERT";
    case TriggerOperation::Update:
        return "UPDATE";
    case TriggerOperation::Delete:
        return "DELETE";
    }
    // Reached only by a value outside the enumeration, as each enumerator returns above.
    return "";
}

// json_object('title', NEW.title, 'notes', NEW.notes, ...)
std::string image(const CapturedTable& table, std::string_view prefix) {
    // For `inbox_content` and the prefix OLD this gives `json_object('notes', OLD.notes)`. A null
    // column stays in the object as a JSON null, so the keys are the same for every row of a
    // table.
    std::string arguments;
    for (auto column : table.columns) {
        if (!arguments.empty()) {
            arguments += ", ";
        }
        arguments += fmt::format("'{}', {}.{}", column, prefix, column);
    }
    return fmt::format("json_object({})", arguments);
}

} // namespace

std::span<const CapturedTable> captured_tables() {
    return tables;
}

std::string trigger_name(const CapturedTable& table, TriggerOperation operation) {
    return fmt::format("journal_{}_{}", table.table, operation_text(operation));
}

std::string trigger_sql(const CapturedTable& table, TriggerOperation operation) {
    const bool is_delete = operation == TriggerOperation::Delete;
    // SQLite offers no NEW row in a delete trigger and no OLD row in an insert trigger, so the id
    // and both images must avoid the one that is missing.
    const std::string_view id = is_delete ? "OLD.id" : "NEW.id";
    const std::string before = operation == TriggerOperation::Insert ? "NULL" : image(table, "OLD");
    const std::string after = is_delete ? "NULL" : image(table, "NEW");
    // A new row gets its random sync id before it is journalled; an existing mapping (a row
    // re-created under its old id) is kept.
    const std::string pre = operation == TriggerOperation::Insert
                                ? fmt::format("INSERT OR IGNORE INTO sync_ids VALUES('{}', {}, {});\n",
                                              table.kind, id, random_id_sql)
                                : "";
    // `IS NOT` treats null as an ordinary value. With `<>`, an insert or delete would compare
    // against null and never be journalled. The mapping step comes before the journal insert,
    // whose subquery reads the new sync id from it. `COALESCE` gives 0 when no revision is visible
    // yet.
    return fmt::format("CREATE TRIGGER IF NOT EXISTS {name}\n"
                       "AFTER {operation} ON {table}\n"
                       "WHEN (SELECT capture FROM sync_control WHERE singleton = 1) = 1\n"
                       "BEGIN\n"
                       "{pre}"
                       "INSERT INTO sync_journal(operation_id, scope, kind, sync_id, before_json, "
                       "after_json, base_revision, "
                       "cascade_subprojects)\n"
                       "SELECT {opid}, scope, '{kind}',\n"
                       "(SELECT sync_id FROM sync_ids WHERE kind = '{kind}' AND local_id = {id}),\n"
                       "{before}, {after}, COALESCE((SELECT revision FROM sync_visible\n"
                       "WHERE kind = '{kind}' AND sync_id = (SELECT sync_id FROM sync_ids\n"
                       "WHERE kind = '{kind}' AND local_id = {id})), 0), {cascade} FROM sync_control\n"
                       "WHERE {before} IS NOT {after};\n"
                       "END;",
                       fmt::arg("name", trigger_name(table, operation)),
                       fmt::arg("operation", operation_text(operation)), fmt::arg("table", table.table),
                       fmt::arg("pre", pre), fmt::arg("opid", random_id_sql), fmt::arg("kind", table.kind),
                       fmt::arg("id", id), fmt::arg("before", before), fmt::arg("after", after),
                       fmt::arg("cascade", table.cascade_subprojects ? "1" : "0"));
}

} // namespace quenza::sync
