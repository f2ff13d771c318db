/*
 * Reads rows of sync_journal and turns each into a LocalChange. A call first copies the selected
 * rows out of SQLite as plain tuples, then parses their stored before and after images in a second
 * pass, where an error can end the call.
 */
#include "core/replica/journal.h"

#include <limits>
#include <tuple>

#include "core/replica/wire/json_reader.h"

namespace quenza::sync {

namespace {

using Row = std::tuple<int64_t, std::string, std::string, std::string, std::string,
                       std::optional<std::string>, std::optional<std::string>, int64_t, bool>;

// An absent text stays absent and is no error. Bad bytes are repaired before the parse, so the
// parser only sees valid UTF-8.
base::Result<std::optional<Json>> image(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    return json::parse_value(json::valid_utf8(*text));
}

} // namespace

base::Result<std::vector<LocalChange>> changes(base::sqlite::Connection& connection) {
    // The smallest int64_t makes the WHERE bound true for every sequence.
    return changes(connection, std::numeric_limits<int64_t>::min());
}

base::Result<std::vector<LocalChange>> changes(base::sqlite::Connection& connection, int64_t first_sequence) {
    auto statement = TRY(
        connection.prepare("SELECT sequence, operation_id, scope, kind, sync_id, before_json, after_json, "
                           "base_revision, cascade_subprojects\nFROM sync_journal WHERE sequence >= ?1 "
                           "ORDER BY sequence"));
    // The bound is inclusive: with rows 3, 5 and 6, a first_sequence of 5 gives 5 and 6.
    TRY(statement.bind(1, first_sequence));
    auto rows = TRY(statement.map_rows([](const base::sqlite::Statement& row) {
        // These positions and the std::get indexes below follow the SELECT list, so the three must
        // change together.
        return Row { row.column_int64(0),         row.column_text(1),  row.column_text(2),
                     row.column_text(3),          row.column_text(4),  row.column_optional_text(5),
                     row.column_optional_text(6), row.column_int64(7), row.column_int64(8) != 0 };
    }));
    std::vector<LocalChange> list;
    list.reserve(rows.size());
    for (auto& row : rows) {
        LocalChange change;
        change.sequence = std::get<0>(row);
        change.operation_id = std::move(std::get<1>(row));
        change.scope = std::move(std::get<2>(row));
        change.kind = std::move(std::get<3>(row));
        change.sync_id = std::move(std::get<4>(row));
        // One image that fails to parse fails the whole call; no list with a gap is returned.
        change.before_json = TRY(image(std::get<5>(row)));
        change.after_json = TRY(image(std::get<6>(row)));
        change.base_revision = std::get<7>(row);
        change.cascade_subprojects = std::get<8>(row);
        list.push_back(std::move(change));
    }
    return list;
}

} // namespace quenza::sync
