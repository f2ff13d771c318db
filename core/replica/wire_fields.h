#pragma once

// Local row images (integer row ids, 0/1 flags, the task's `list` and `inbox` columns) into
// wire field maps (sync ids, booleans, one text-valued list), and the integer test that both
// directions share. Worker thread; reads sync ids, writes nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/error.h"
#include "base/sqlite.h"
#include "core/replica/journal.h"

namespace quenza::replica {

using sync::Json;

// A JSON number that is a whole number in the signed 64-bit range.
std::optional<int64_t> as_int64(const Json& value);

// Project sync ids by local id for one worker pass. A mapping is never changed or removed
// once made, so an answer stays true across transactions; misses are asked again.
class ProjectIdentities {
public:
    explicit ProjectIdentities(base::sqlite::Connection& connection) : m_db(connection) {}
    base::Result<std::string> sync_id(int64_t local_id);

private:
    base::sqlite::Connection& m_db;
    std::optional<base::sqlite::Statement> m_statement;
    std::unordered_map<int64_t, std::string> m_known;
};

base::Result<Json> wire_fields(base::sqlite::Connection& connection, std::string_view kind,
                               const std::optional<Json>& image);
base::Result<Json> wire_fields(ProjectIdentities& identities, std::string_view kind,
                               const std::optional<Json>& image);

} // namespace quenza::replica
