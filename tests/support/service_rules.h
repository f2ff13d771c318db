#pragma once

// What the fake sync service does with an operation and how it pages its feed: checks,
// per-field conflicts, cascades of the Trash, and the snapshots of a pull page.

#include <optional>
#include <string>

#include "tests/support/fake_sync_service.h"

namespace quenza::test_support::rules {

// Why the operation is malformed, or nothing when it is well formed.
std::optional<std::string> check_operation(const Json& operation);
// Applies a well-formed operation (or returns the stored receipt of a replayed op id).
Json apply(ServiceAccount& account, const Json& operation, int64_t now);
Json page(const ServiceAccount& account, int64_t after, std::optional<int64_t> until, int limit);

} // namespace quenza::test_support::rules
