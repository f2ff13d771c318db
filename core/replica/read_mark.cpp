/*
 * Marks a database state by SQLite's data version plus row counts and high-water marks, and tells
 * later whether either still matches.
 */
#include "core/replica/read_mark.h"

namespace quenza::replica {

namespace {

// Comparable only on one connection, whose own commits leave the value unchanged.
base::Result<int64_t> data_version(base::sqlite::Connection& db) {
    auto statement = TRY(db.prepare("PRAGMA data_version"));
    if (!TRY(statement.step())) {
        return base::fail("No data version");
    }
    return statement.column_int64(0);
}

base::Result<std::vector<int64_t>> counts(base::sqlite::Connection& connection) {
    // The sequence high-water mark catches what a count misses: with rows 5 to 7, deleting 5 and
    // adding 8 keeps the count at 3 but moves max(seq) from 7 to 8.
    auto statement = TRY(connection.prepare(
        "SELECT (SELECT coalesce(max(seq),0) FROM sqlite_sequence WHERE name='sync_journal'),\n"
        "(SELECT count(*) FROM sync_journal),(SELECT count(*) FROM sync_ids),\n"
        "(SELECT count(*) FROM sync_tombstones),(SELECT coalesce(max(rowid),0) FROM sync_tombstones),\n"
        "(SELECT count(*) FROM sync_baseline),(SELECT capture FROM sync_control)"));
    TRY(statement.step_row());
    std::vector<int64_t> values;
    for (int i = 0; i < statement.column_count(); ++i) {
        values.push_back(statement.column_int64(i));
    }
    return values;
}

} // namespace

base::Result<ReadMark> read_mark(base::sqlite::Connection& connection) {
    return ReadMark { TRY(data_version(connection)), TRY(counts(connection)) };
}

base::Result<bool> still_current(base::sqlite::Connection& connection, const ReadMark& mark) {
    // An equal version settles it without running the count queries.
    return TRY(data_version(connection)) == mark.data_version || TRY(counts(connection)) == mark.counts;
}

} // namespace quenza::replica
