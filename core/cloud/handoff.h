#pragma once

// Moving the open task store onto a signed-in account's own database file. When the open
// database is a guest database, its content is first copied into the account's file and
// marked ('handoff_source'), so that an interrupted hand-off is redone from scratch rather
// than left half done; the worker removes the mark once it has stored the session. Runs on
// the main thread with two private connections that are closed before it returns.

#include <filesystem>
#include <string_view>

#include "base/error.h"
#include "core/store/store.h"

namespace quenza::cloud {

// Returns the new store opened on the account database; `store` stays open and unchanged.
// `default_database` is the path start-up gave, never an account database.
base::Result<store::Store> handoff(store::Store& store, const std::filesystem::path& default_database,
                                   std::string_view account_id);

} // namespace quenza::cloud
