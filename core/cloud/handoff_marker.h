#pragma once

// The 'handoff_source' row of sync_meta in an account database: while it is there, the
// database is an unfinished copy of the guest database it names. The hand-off writes it
// right after the copy; the worker removes it once the hand-off is complete.

#include <filesystem>

#include "base/error.h"

namespace quenza::cloud {

base::Result<void> delete_handoff_marker(const std::filesystem::path& account_database);

} // namespace quenza::cloud
