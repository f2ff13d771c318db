#pragma once

// Where each account's task database lives and which one opens at start-up. Every name
// derives from the default database path D: account databases "account-{uuid5}.sqlite3"
// beside it, and the selector file (D with the extension "account") naming the selected
// account. The selector is replaced through a temporary file and a rename, so a reader
// sees the old or the new id, never a mix. Safe on any thread.

#include <filesystem>
#include <string_view>

#include "base/error.h"

namespace quenza::cloud {

// The account's database file in D's folder; the id is used byte for byte.
std::filesystem::path account_database(const std::filesystem::path& default_database,
                                       std::string_view account_id);

// The selector file: D with its extension replaced by "account".
std::filesystem::path account_selector(const std::filesystem::path& default_database);

// The database to open: the selected account's file when the selector names one that
// exists, else D.
std::filesystem::path local_database(const std::filesystem::path& default_database);

// Makes the selector file name the account.
base::Result<void> select_account(const std::filesystem::path& default_database, std::string_view account_id);

} // namespace quenza::cloud
