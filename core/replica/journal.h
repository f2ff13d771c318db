#pragma once

// The local change journal as the worker reads it: every row of sync_journal, oldest first,
// with its row images parsed. Worker thread, inside the caller's transaction, so the list is
// one consistent snapshot. Internal to the replica (heavy JSON header).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/sqlite.h"

namespace quenza::sync {

using Json = nlohmann::ordered_json;

struct LocalChange {
    int64_t sequence { 0 };
    std::string operation_id;
    std::string scope;
    std::string kind;
    std::string sync_id;
    std::optional<Json> before_json;
    std::optional<Json> after_json;
    int64_t base_revision { 0 };
    bool cascade_subprojects { false };
};

// Image text that is not UTF-8 (written by another tool) is read with U+FFFD in place of the
// bad bytes, so one such row cannot stop every later sync.
base::Result<std::vector<LocalChange>> changes(base::sqlite::Connection& connection);
// The rows from `first_sequence` on.
base::Result<std::vector<LocalChange>> changes(base::sqlite::Connection& connection, int64_t first_sequence);

} // namespace quenza::sync
