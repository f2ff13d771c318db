#pragma once

// Small lookups on the capture schema: the sync id of one local row, and the check that the
// database belongs to the account a caller works for. Any thread, on its own connection.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/sqlite.h"

namespace quenza::sync {

// The sync id of the row (kind "task", "project" or "inbox"; its local id), also after the
// row was deleted; fails with "Missing content identity" when the row never had one.
base::Result<std::string> identity(base::sqlite::Connection& connection, std::string_view kind,
                                   std::int64_t local_id);

// Succeeds when the database's sync scope is exactly `expected_scope`; otherwise fails with
// "Account scope does not match local content".
base::Result<void> require_scope(base::sqlite::Connection& connection, std::string_view expected_scope);

} // namespace quenza::sync
