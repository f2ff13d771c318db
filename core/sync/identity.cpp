/*
 * Each lookup prepares its own statement on the caller's connection and reads one row, turning an
 * absent mapping or a different scope into an error.
 */
#include "core/sync/identity.h"

namespace quenza::sync {

base::Result<std::string> identity(base::sqlite::Connection& connection, std::string_view kind,
                                   std::int64_t local_id) {
    auto statement =
        TRY(connection.prepare("SELECT sync_id FROM sync_ids WHERE kind = ?1 AND local_id = ?2"));
    TRY(statement.bind_all(kind, local_id));
    if (!TRY(statement.step())) {
        return base::fail("Missing content identity");
    }
    return statement.column_text(0);
}

base::Result<void> require_scope(base::sqlite::Connection& connection, std::string_view expected_scope) {
    auto statement = TRY(connection.prepare("SELECT scope FROM sync_control"));
    // An empty table fails here with the engine wrapper's own message, so it is not reported as a
    // scope mismatch.
    TRY(statement.step_row());
    if (statement.column_text(0) != expected_scope) {
        return base::fail("Account scope does not match local content");
    }
    return {};
}

} // namespace quenza::sync
