#pragma once

// Whole-database copies taken before rewrites the sync engine cannot undo (installing a new
// capture schema, merging a guest database into an account). A copy goes into the folder
// "backups" beside the database as "{stem}-{label}-{uuid}.sqlite3" and is never read or
// pruned by the program. Main thread; other connections may keep writing meanwhile.

#include <chrono>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/sqlite.h"

namespace quenza::sync {

inline constexpr std::string_view label_before_sync_migration = "before-sync-migration";
inline constexpr std::string_view label_before_first_account_merge = "before-first-account-merge";

// How long the copy keeps retrying while the source stays busy or locked before it gives up,
// so a lock held elsewhere cannot hang start-up.
inline constexpr std::chrono::milliseconds backup_lock_limit { std::chrono::seconds(30) };

// Copies the "main" database of `source` (as that connection sees it) for the database at
// `database_path`, and returns the new file's path. A partly written copy is left in place.
base::Result<std::string> backup(base::sqlite::Connection& source, const std::string& database_path,
                                 std::string_view label,
                                 std::chrono::milliseconds lock_limit = backup_lock_limit);

} // namespace quenza::sync
