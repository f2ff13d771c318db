#pragma once

// The change-capture schema inside the task database: the sync tables, a content identity
// (sync id) for every task, project and Inbox row, and the journal triggers that record each
// local edit in the edit's own transaction. The task store calls `install` inside its opening
// transaction, after its own tables exist, and asks `needs_upgrade` first to decide on a backup.
// Main thread (the store's connection).

#include <string_view>

#include "base/error.h"
#include "base/sqlite.h"

namespace quenza::sync {

// The capture schema version that `install` stamps into "schema_version".
inline constexpr std::string_view schema_version = "5";

// Item kinds, the same in every sync table and on the wire.
inline constexpr std::string_view kind_task = "task";
inline constexpr std::string_view kind_project = "project";
inline constexpr std::string_view kind_inbox = "inbox";

// The sync id of the Inbox row (kind "inbox", local id 1).
inline constexpr std::string_view inbox_sync_id = "inbox";

// SQL that makes a fresh random identifier in the UUID text form (third group starting with
// "4", fourth with "a"); each evaluation gives a new one.
inline constexpr std::string_view random_id_sql =
    "lower(hex(randomblob(4))) || '-' || lower(hex(randomblob(2))) || '-4' || "
    "substr(lower(hex(randomblob(2))),2) || '-a' || substr(lower(hex(randomblob(2))),2) || '-' || "
    "lower(hex(randomblob(6)))";

// Creates or upgrades the capture schema and gives every row without a sync id one. The
// connection must be inside an open transaction, so a failure leaves nothing behind once the
// caller rolls back.
base::Result<void> install(base::sqlite::Connection& connection);
// The two halves of `install`, for a caller that reads some rows between them: the schema
// (which maps every row when it upgrades one), then the ids of rows that lack one, which only
// a write with capture off leaves.
base::Result<void> install_capture(base::sqlite::Connection& connection);
base::Result<void> map_unmapped_rows(base::sqlite::Connection& connection);

// True when the database lacks the current capture schema. A schema newer than this one is
// an error ("...written by a newer version of The Quenza."): nothing may touch it then.
base::Result<bool> needs_upgrade(base::sqlite::Connection& connection);

} // namespace quenza::sync
