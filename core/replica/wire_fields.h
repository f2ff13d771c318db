#pragma once

// Local row images (integer row ids, 0/1 flags, the task's `list` and `inbox` columns) into
// wire field maps (sync ids, booleans, one text-valued list), and the integer test that both
// directions share. Worker thread; reads sync ids, writes nothing.

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/error.h"
#include "base/sqlite.h"
#include "core/replica/journal.h"

namespace quenza::replica {

using sync::Json;

// A JSON number that is a whole number in the signed 64-bit range.
std::optional<int64_t> as_int64(const Json& value);

base::Result<Json> wire_fields(base::sqlite::Connection& connection, std::string_view kind,
                               const std::optional<Json>& image);

} // namespace quenza::replica
