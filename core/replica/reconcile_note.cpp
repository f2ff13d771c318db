/*
 * Appends one cycle's task ids and item keys to a JSON note in sync_meta, or leaves no note when a
 * complete one cannot be given. It reads the flag and the stored note in one statement; together
 * they decide between extending the old note, starting a new one and having none. The result is
 * written back whole.
 */
#include "core/replica/reconcile_note.h"

#include <nlohmann/json.hpp>

#include "core/sync/reconcile_note.h"

namespace quenza::replica {

base::Result<void> note_for_reconcile(base::sqlite::Connection& connection, const std::vector<int64_t>& tasks,
                                      const std::vector<Key>& items) {
    auto drop = [&] {
        return connection.run("DELETE FROM sync_meta WHERE key=?1", sync::reconcile_note_key);
    };
    // Two scalar subqueries yield exactly one row even when both keys are missing; a missing key
    // reads as NULL.
    auto read = TRY(connection.prepare(
        "SELECT (SELECT value FROM sync_meta WHERE key='needs_reconcile'),(SELECT value FROM sync_meta WHERE "
        "key=?1)"));
    TRY(read.bind_all(sync::reconcile_note_key));
    TRY(read.step_row());
    bool raised = read.column_optional_text(0) == "1";
    std::optional<std::string> stored = read.column_optional_text(1);
    read.reset();

    nlohmann::json note;
    if (raised) {
        // Raised by someone who kept no note: nobody knows what changed since.
        if (!stored) {
            return {};
        }
        note = nlohmann::json::parse(*stored, nullptr, false);
        if (note.is_discarded() || !note.is_object() || !note.contains("tasks") ||
            !note["tasks"].is_array() || !note.contains("items") || !note["items"].is_array()) {
            return drop();
        }
    } else {
        // The flag is down, so a note still stored is ignored here and replaced.
        note = { { "tasks", nlohmann::json::array() }, { "items", nlohmann::json::array() } };
    }
    // Old and new entries count together, duplicates too; a total equal to the limit still passes.
    if (note["tasks"].size() + note["items"].size() + tasks.size() + items.size() >
        sync::reconcile_note_limit) {
        return drop();
    }
    for (int64_t id : tasks) {
        note["tasks"].push_back(id);
    }
    for (const auto& [kind, sync_id] : items) {
        note["items"].push_back({ kind, sync_id });
    }
    // Sync ids are checked UUIDs (or "inbox") before they reach the baseline: plain ASCII.
    return connection.run(
        "INSERT INTO sync_meta VALUES(?1,?2) ON CONFLICT(key) DO UPDATE SET value=excluded.value",
        sync::reconcile_note_key, note.dump());
}

} // namespace quenza::replica
