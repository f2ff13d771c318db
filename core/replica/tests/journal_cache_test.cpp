/*
 * Exercises a journal cache that reads rows before the transaction and is then asked for them.
 * Both tests call read_ahead first, then rows, then before or after for a single row, so they show
 * which work is done early and which is put off until a row is asked for.
 */
#include "core/replica/journal_cache.h"

#include "core/replica/tests/replica_fixture.h"

namespace {

using namespace quenza;
using replica::testing::ReplicaTest;

using JournalCacheTest = ReplicaTest;

std::vector<int64_t> sequences(const std::vector<replica::JournalRow*>& rows) {
    std::vector<int64_t> out;
    for (const auto* row : rows) {
        out.push_back(row->change.sequence);
    }
    return out;
}

TEST_F(JournalCacheTest, RowsFollowTheJournalAfterReadingAhead) {
    int64_t project = add_project("p");
    add_task("one");
    auto worker = replica();
    replica::JournalCache cache(worker.connection());
    ASSERT_TRUE(cache.read_ahead());

    // The store writes and the worker drops a row between the read-ahead and the transaction.
    add_task("two", ", project_id", ", " + std::to_string(project));
    // Sequence 1 is the project, 2 is task "one" and 3 is task "two". Row 2 was already read ahead
    // and must vanish, while row 3 must be picked up, which leaves 1 and 3.
    exec("DELETE FROM sync_journal WHERE sequence=2");
    auto rows = cache.rows();
    ASSERT_TRUE(rows) << rows.error().chain();
    EXPECT_EQ(sequences(*rows), (std::vector<int64_t> { 1, 3 }));

    auto after = cache.after(*rows->back());
    ASSERT_TRUE(after) << after.error().chain();
    EXPECT_EQ((**after)->at("title"), "two");
    // The journal holds the local project id, and the cache hands it out as the sync id.
    EXPECT_EQ((**after)->at("project_id"), sync_id("project", project));
    auto before = cache.before(*rows->back());
    ASSERT_TRUE(before);
    // The outer result succeeds and the image inside is empty, because a creation has nothing
    // before it.
    EXPECT_FALSE(**before);
}

TEST_F(JournalCacheTest, ConversionErrorsWaitForTheRowToBeAsked) {
    add_task("one");
    // No project 99 exists, so the reference cannot be converted. Neither read_ahead nor rows
    // reports it, and the good row in front stays usable.
    exec("INSERT INTO sync_journal(operation_id,scope,kind,sync_id,after_json) "
         "VALUES('x','account:42','task','t','{\"title\":\"a\",\"project_id\":99}')");
    auto worker = replica();
    replica::JournalCache cache(worker.connection());
    ASSERT_TRUE(cache.read_ahead());
    auto rows = cache.rows();
    ASSERT_TRUE(rows) << rows.error().chain();
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_TRUE(cache.after(*rows->front()));
    auto failed = cache.after(*rows->back());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "Missing content identity");
}

} // namespace
