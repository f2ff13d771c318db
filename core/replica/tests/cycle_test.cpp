/*
 * Runs whole sync cycles on a test database and checks with SQL what they leave behind. The
 * answers come either from a fake service reached through the HTTP transport or from a scripted
 * transport, which can give answers a well-behaved service would not. Tests set up rows directly,
 * run one or more cycles and compare the returned message, the tables and the requests made. For
 * failures they take state() before and after the cycle and expect no difference. Several tests
 * call prepare() first, so that the queued operations already belong to the state before.
 */
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/replica/tests/replica_fixture.h"
#include "core/replica/transport/http_transport.h"
#include "tests/support/fake_sync_service.h"

namespace {

using namespace quenza;
using namespace std::chrono_literals;
using replica::testing::ReplicaTest;
using replica::testing::ScriptedTransport;
using test_support::Endpoint;
using test_support::Fault;
namespace faults = test_support::faults;
using Json = nlohmann::ordered_json;

// An item that has no local row when a test starts, so a cycle that applies it must insert one.
constexpr const char* remote_id = "50000000-0000-4000-a000-000000000005";

// A complete task in wire form: the list is a name, the states are booleans and there is no
// project. row_write refuses a task without list or started, so tests start from this set and
// change single fields.
Json task_fields(std::string title) {
    return Json { { "title", title },     { "notes", "" },           { "project_id", nullptr },
                  { "list", "now" },      { "started", false },      { "flagged", false },
                  { "pinged", false },    { "ping_at", nullptr },    { "all_rank", 0 },
                  { "project_rank", 0 },  { "completed", nullptr },  { "completed_at", nullptr },
                  { "deleted", nullptr }, { "deleted_at", nullptr }, { "deleted_with_project", nullptr } };
}

// Uses one number as feed position and as revision. The two must agree: a snapshot at position 3
// with revision 2 is refused in FeedChecksOfTheScriptedTransport.
sync::Snapshot snapshot(int64_t sequence, const std::string& id, const std::string& title) {
    return { sequence, "task", id, sequence, false, task_fields(title).dump() };
}

// Adds a fake service with account 42 to the replica fixture. Both cycle() forms open a new
// replica for each call, so whatever a later cycle knows of an earlier one must have come from the
// database. They return "ok" or the error's message, which lets a test compare the exact text.
class CycleTest : public ReplicaTest {
protected:
    void SetUp() override {
        ReplicaTest::SetUp();
        service.add_account("42", "t42");
    }

    std::string cycle() {
        auto transport = sync::HttpTransport::create(service.origin(), "t42", 5s);
        auto handle = replica();
        auto result = handle.cycle(*transport);
        return result ? "ok" : result.error().message();
    }

    // The caller keeps the transport, so it can look at the recorded pushes and pulls afterwards,
    // or use the unread answers in another cycle.
    std::string cycle(ScriptedTransport& transport) {
        auto handle = replica();
        auto result = handle.cycle(transport);
        return result ? "ok" : result.error().message();
    }

    // Everything a failed cycle must leave as it was.
    std::vector<std::string> state() {
        // Each row is prefixed with its query, so equal rows of two tables stay distinct and a
        // failed comparison shows where the difference lies.
        std::vector<std::string> all;
        for (const char* sql : { "SELECT * FROM tasks", "SELECT * FROM projects",
                                 "SELECT * FROM sync_baseline", "SELECT sequence FROM sync_journal",
                                 "SELECT op_id, receipt FROM sync_outbox", "SELECT key, value FROM sync_meta",
                                 "SELECT kind, sync_id, field, value, reason FROM sync_history",
                                 "SELECT * FROM sync_tombstones", "SELECT * FROM sync_ids" }) {
            for (auto& row : rows(sql)) {
                all.push_back(std::string(sql) + ": " + row);
            }
        }
        return all;
    }

    test_support::FakeSyncService service;
};

TEST_F(CycleTest, EmptyJournalStillPullsAndRaisesTheFlag) {
    service.create("42", "task", remote_id, task_fields("from elsewhere"));
    EXPECT_EQ(cycle(), "ok");
    EXPECT_EQ(value("SELECT title FROM tasks"), "from elsewhere");
    EXPECT_EQ(value("SELECT value FROM sync_meta WHERE key='cursor'"), "1");
    EXPECT_EQ(value("SELECT value FROM sync_meta WHERE key='needs_reconcile'"), "1");
    // Pushes are POST requests; with an empty journal none may be sent.
    for (const auto& request : service.requests()) {
        EXPECT_EQ(request.method, "GET");
    }
}

// The note tells the store which rows to re-read: it must name every task row and baseline item
// the cycles wrote since the store last took the flag, or be absent.
TEST_F(CycleTest, CyclesNoteWhatTheyWroteUntilTheStorePicksItUp) {
    auto note = [&] { return value("SELECT value FROM sync_meta WHERE key='reconcile_rows'"); };
    service.create("42", "task", remote_id, task_fields("from elsewhere"));
    EXPECT_EQ(cycle(), "ok");
    auto local = value("SELECT id FROM tasks WHERE title='from elsewhere'");
    // The expected text has items before tasks because nlohmann::json sorts object keys, whatever
    // order the code adds them in.
    auto first = fmt::format(R"({{"items":[["task","{}"]],"tasks":[{}]}})", remote_id, local);
    EXPECT_EQ(note(), first);

    // Not picked up yet: the next cycle adds to the note.
    service.patch("42", "task", remote_id, { { "title", "renamed" } });
    // The flag is still 1, so the stored note is extended. Entries are not merged: the same item
    // and the same row now appear twice.
    EXPECT_EQ(cycle(), "ok");
    EXPECT_EQ(note(), fmt::format(R"({{"items":[["task","{0}"],["task","{0}"]],"tasks":[{1},{1}]}})",
                                  remote_id, local));

    // Picked up (the store drops the note with the flag): a cycle that wrote nothing starts an
    // empty one.
    exec("DELETE FROM sync_meta WHERE key='reconcile_rows'; UPDATE sync_meta SET value='0' WHERE "
         "key='needs_reconcile'");
    // With the flag at 0 the note starts from two empty arrays, and it is written even though this
    // cycle has nothing to add.
    EXPECT_EQ(cycle(), "ok");
    EXPECT_EQ(note(), R"({"items":[],"tasks":[]})");

    // Raised by a writer that kept no note: what changed is unknown, and stays so.
    exec("DELETE FROM sync_meta WHERE key='reconcile_rows'");
    // The last cycle raised the flag again and the note is now gone. That pair makes the cycle
    // leave the note absent, although it does write a row.
    service.patch("42", "task", remote_id, { { "title", "again" } });
    EXPECT_EQ(cycle(), "ok");
    EXPECT_EQ(value("SELECT count(*) FROM sync_meta WHERE key='reconcile_rows'"), "0");

    // A note that would pass the limit goes.
    exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<999) "
         "INSERT INTO sync_meta VALUES('reconcile_rows', json_object('tasks', (SELECT json_group_array(i) "
         "FROM n), 'items', json_array()))");
    // The flag is still up, so the 999 stored ids count along with the one task id and the one
    // item this patch adds: 1001 entries.
    service.patch("42", "task", remote_id, { { "title", "once more" } });
    EXPECT_EQ(cycle(), "ok");
    EXPECT_EQ(value("SELECT count(*) FROM sync_meta WHERE key='reconcile_rows'"), "0");
}

TEST_F(CycleTest, UploadsPullsAndCleansUp) {
    int64_t id = add_task("mine");
    // The edit comes before the first cycle, so the service must receive the creation with these
    // notes already in it.
    exec("UPDATE tasks SET notes='n' WHERE id=" + std::to_string(id));
    EXPECT_EQ(cycle(), "ok");
    auto item = service.item("42", "task", sync_id("task", id));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->fields["notes"], "n");
    EXPECT_EQ(count("sync_journal"), 0);
    EXPECT_EQ(count("sync_outbox"), 0);
    // The baseline must carry the revision the service gave the item, which shows that the same
    // cycle also recorded the result of its own upload.
    EXPECT_EQ(value("SELECT revision FROM sync_baseline"), std::to_string(item->revision));
    EXPECT_EQ(value("SELECT title, notes FROM tasks"), "mine|n");
}

// Breaks one step of the exchange at a time and expects the exact message and an unchanged
// database. In the download cases the service has already taken the upload, but its receipts are
// not stored. The same operations therefore stay queued and go out again in a later round, which
// is why the end of the test counts how often the service applied each one.
TEST_F(CycleTest, EveryInjectedFaultLeavesTheDatabaseAsItWas) {
    struct Case {
        const char* name;
        std::function<Fault()> fault;
        std::string message;
        // The watermark case needs a pull of at least two pages, since a change shows only against
        // an earlier page; a page size of 1 forces that.
        int page_size { 100 };
    };
    const Case cases[] = {
        { "upload status", [] { return faults::status(500, Endpoint::Push); },
          "Sync upload returned HTTP 500. Local content is safe; check sign-in and text limits." },
        { "upload body", [] { return faults::raw_body("{", Endpoint::Push, true); },
          "error decoding response body" },
        { "receipt version", [] { return faults::wrong_version(Endpoint::Push); },
          "Invalid sync receipt set" },
        { "receipt missing", [] { return faults::drop_receipt(); }, "Invalid sync receipt set" },
        { "receipts reordered", [] { return faults::reorder_receipts(); }, "Invalid sync receipt" },
        { "receipt status", [] { return faults::receipt_status("maybe"); }, "Invalid sync receipt" },
        { "receipt unknown", [] { return faults::unknown_receipt(); }, "Invalid sync receipt" },
        { "download status", [] { return faults::status(503, Endpoint::Pull); },
          "Sync download returned HTTP 503. Local editing remains available." },
        { "download body", [] { return faults::raw_body("[]", Endpoint::Pull); },
          "error decoding response body" },
        { "pull version", [] { return faults::wrong_version(Endpoint::Pull); }, "Invalid change cursor" },
        { "extra snapshot member", [] { return faults::extra_snapshot_member(); },
          "error decoding response body" },
        { "unordered", [] { return faults::unordered_sequences(); }, "Unordered change feed" },
        { "duplicate", [] { return faults::duplicate_sequence(); }, "Unordered change feed" },
        { "no progress", [] { return faults::empty_page_with_more(); }, "Pull made no progress" },
        { "watermark", [] { return faults::changed_watermark(); }, "Pull watermark changed", 1 },
    };
    // One good cycle first, so that the faults meet a stored cursor, a baseline and a pulled row
    // that they could damage.
    service.create("42", "task", remote_id, task_fields("remote"));
    ASSERT_EQ(cycle(), "ok");
    int64_t first = add_task("first");
    int64_t second = add_task("second");
    exec("UPDATE tasks SET title='edited' WHERE id=" + std::to_string(first));
    // Queued operations are the preparation's own committed work; a failed cycle keeps them.
    ASSERT_TRUE(replica().prepare());
    for (const auto& c : cases) {
        service.set_page_size(c.page_size);
        // Taken anew in each round, so a failure is charged to the case that caused it and not to
        // the ones after it.
        auto before = state();
        service.inject(c.fault());
        EXPECT_EQ(cycle(), c.message) << c.name;
        EXPECT_EQ(state(), before) << c.name;
    }
    service.set_page_size(100);
    // Without a fault the same queue must now go through, which shows that no failed round left
    // anything blocking.
    EXPECT_EQ(cycle(), "ok");
    EXPECT_EQ(count("sync_journal"), 0);
    for (const auto& item : service.items("42")) {
        EXPECT_FALSE(item.purged);
    }
    for (const auto& id : { sync_id("task", first), sync_id("task", second) }) {
        ASSERT_TRUE(service.item("42", "task", id));
    }
    auto requests = service.requests();
    std::set<std::string> op_ids;
    // The operations went out repeatedly under the same ids; more than one application would mean
    // that a retry changed the item twice.
    service.with_state([&](test_support::ServiceState& state) {
        for (const auto& [op_id, applied] : state.accounts["42"].applications) {
            EXPECT_LE(applied, 1) << op_id;
        }
    });
    EXPECT_EQ(service.item("42", "task", sync_id("task", first))->fields["title"], "edited");
}

TEST_F(CycleTest, FeedChecksOfTheScriptedTransport) {
    struct Case {
        const char* name;
        std::vector<sync::Pull> pages;
        std::string message;
    };
    const std::string id = remote_id;
    // A page lists version, snapshots, next position, watermark and whether more follows. The
    // stored cursor is 0, so a watermark of -1 lies before it. "Skipped backwards" has a snapshot
    // at 3 but a next position of 2; "incomplete" stops at 3 of 5 and says that nothing follows.
    const Case cases[] = {
        { "until before after", { { 2, {}, -1, -1, false } }, "Invalid change cursor" },
        { "next beyond until", { { 2, {}, 6, 5, false } }, "Invalid change cursor" },
        { "beyond watermark", { { 2, { snapshot(6, id, "x") }, 5, 5, false } }, "Unordered change feed" },
        { "skipped backwards",
          { { 2, { snapshot(3, id, "x") }, 2, 5, true } },
          "Change cursor skipped backwards" },
        { "incomplete", { { 2, { snapshot(3, id, "x") }, 3, 5, false } }, "Incomplete pull cycle" },
        { "bad revision",
          { { 2, { { 3, "task", id, 2, false, task_fields("x").dump() } }, 5, 5, false } },
          "Invalid cloud revision" },
        { "bad identity",
          { { 2, { { 3, "task", "inbox", 3, false, task_fields("x").dump() } }, 5, 5, false } },
          "Invalid cloud identity" },
    };
    // The cases do not affect each other: each has its own transport, and a refused feed leaves
    // the cursor where it was.
    for (const auto& c : cases) {
        ScriptedTransport transport;
        for (const auto& page : c.pages) {
            transport.pull_answers.push_back(page);
        }
        auto before = state();
        EXPECT_EQ(cycle(transport), c.message) << c.name;
        EXPECT_EQ(state(), before) << c.name;
    }
}

// One snapshot per page makes pages, positions and tasks the same number. The first cycle reads
// 1000 of the 1001 pages and must still apply them, with the cursor at 1000 and not at the
// watermark 1001. The last answer stays in the transport for the second cycle.
TEST_F(CycleTest, ALongFeedIsAppliedAThousandPagesAtATime) {
    constexpr int64_t total = 1'001;
    ScriptedTransport transport;
    for (int64_t k = 1; k <= total; ++k) {
        auto id = fmt::format("50000000-0000-4000-a000-{:012}", k);
        transport.pull_answers.push_back(sync::Pull { 2, { snapshot(k, id, "t") }, k, total, k < total });
    }
    EXPECT_EQ(cycle(transport), "ok");
    EXPECT_EQ(transport.pulls.size(), 1'000u);
    EXPECT_EQ(value("SELECT value FROM sync_meta WHERE key='cursor'"), "1000");
    EXPECT_EQ(count("tasks"), 1'000);

    EXPECT_EQ(cycle(transport), "ok");
    // The second cycle begins a new pull after position 1000 and names no watermark, as the one
    // from the stopped pull is not carried over.
    EXPECT_EQ(transport.pulls.back(), (std::pair<int64_t, std::optional<int64_t>>(1'000, std::nullopt)));
    EXPECT_EQ(value("SELECT value FROM sync_meta WHERE key='cursor'"), "1001");
    EXPECT_EQ(count("tasks"), total);
}

// A rescan re-applies what the baseline already holds; one the page cap stops goes on from
// there, still a rescan, until it has read the feed to its end.
TEST_F(CycleTest, ARescanThePageCapStoppedGoesOnUntilTheEnd) {
    // The baseline already holds each item at the revision the feed will send, and the cursor
    // stands at the end. The title can turn from "stale" to "fresh" only if the rescan applies
    // snapshots whose revision is not newer.
    constexpr int64_t total = 1'001;
    exec(
        fmt::format("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<{}) "
                    "INSERT INTO sync_baseline SELECT 'task', printf('50000000-0000-4000-a000-%012d', i), i, "
                    "0, '{}' FROM n",
                    total, task_fields("stale").dump()));
    exec(fmt::format("INSERT INTO sync_meta VALUES('cursor','{}'),('v2_rescan','1')", total));
    ScriptedTransport transport;
    for (int64_t k = 1; k <= total; ++k) {
        auto id = fmt::format("50000000-0000-4000-a000-{:012}", k);
        transport.pull_answers.push_back(sync::Pull { 2, { snapshot(k, id, "fresh") }, k, total, k < total });
    }
    EXPECT_EQ(cycle(transport), "ok");
    // The rescan starts from 0 although the stored cursor is 1001.
    EXPECT_EQ(transport.pulls.front().first, 0);
    // The flag has to outlive the stopped cycle; without it the next one would pull from 1001 and
    // never reach the last snapshot.
    EXPECT_EQ(value("SELECT value FROM sync_meta WHERE key='v2_rescan'"), "1");
    EXPECT_EQ(value("SELECT count(*) FROM tasks WHERE title='fresh'"), "1000");

    EXPECT_EQ(cycle(transport), "ok");
    // Position 1000 is neither the start nor the stored cursor: the rescan keeps its own place
    // until it is done.
    EXPECT_EQ(transport.pulls.back().first, 1'000);
    EXPECT_EQ(value("SELECT count(*) FROM tasks WHERE title='fresh'"), std::to_string(total));
    EXPECT_EQ(value("SELECT count(*) FROM sync_meta WHERE key IN ('v2_rescan','rescan_cursor')"), "0");
    EXPECT_EQ(value("SELECT value FROM sync_meta WHERE key='cursor'"), std::to_string(total));
}

// The push succeeds and the failure comes later, while the pulled task is turned into a row: 12 is
// a valid integer, but title is a text column. The queued operation must survive, because its
// receipt is lost along with the rest of the transaction.
TEST_F(CycleTest, WriteBackFailureAfterAnUploadKeepsEverythingPending) {
    add_task("mine");
    ASSERT_TRUE(replica().prepare());
    auto before = state();
    Json bad = task_fields("x");
    bad["title"] = 12;
    ScriptedTransport transport;
    transport.pull_answers.push_back(
        sync::Pull { 2, { { 3, "task", remote_id, 3, false, bad.dump() } }, 3, 3, false });
    EXPECT_EQ(cycle(transport), "Unexpected cloud field type");
    EXPECT_EQ(transport.pushes.size(), 1u);
    EXPECT_EQ(state(), before);
    // state() does not read sync_control, so the capture switch is checked on its own.
    EXPECT_EQ(value("SELECT capture FROM sync_control"), "1");
}

// The pull starts at 0, so a watermark of 5 looks valid from there. It is refused because the
// stored cursor is 7, and accepting it would move the position backwards.
TEST_F(CycleTest, RescanWatermarkBehindTheStoredCursorIsRefused) {
    exec("INSERT INTO sync_meta VALUES('cursor','7'),('v2_rescan','1')");
    ScriptedTransport transport;
    transport.pull_answers.push_back(sync::Pull { 2, {}, 5, 5, false });
    auto before = state();
    EXPECT_EQ(cycle(transport), "Invalid change cursor");
    EXPECT_EQ(transport.pulls.at(0).first, 0);
    EXPECT_EQ(state(), before);
}

// The upload is acknowledged up to position 9, but the pull ends at 5 and so cannot contain those
// writes yet. The cycle must fail and keep the operation queued.
TEST_F(CycleTest, PullMustReachTheAcknowledgedWrites) {
    add_task("mine");
    ScriptedTransport transport;
    // The answer is a function because the operation id is made during preparation and must be
    // repeated in the receipt.
    transport.push_answers.push_back([](const sync::Push& push) -> base::Result<sync::PushResult> {
        return sync::PushResult { 2, { { .op_id = push.operations[0].op_id, .status = "applied" } }, 9 };
    });
    transport.pull_answers.push_back(sync::Pull { 2, {}, 5, 5, false });
    ASSERT_TRUE(replica().prepare());
    auto before = state();
    EXPECT_EQ(cycle(transport), "Pull has not reached acknowledged writes");
    EXPECT_EQ(state(), before);
}

TEST_F(CycleTest, PreparationErrorIsReportedAfterThePullIsApplied) {
    // SQLite's printf repeats the character 1001 times, one more than the limit.
    exec("INSERT INTO tasks(title) VALUES(printf('%.1001c', 'x'))");
    service.create("42", "task", remote_id, task_fields("remote"));
    auto message = cycle();
    EXPECT_TRUE(message.ends_with("cloud limit is 1000. Your full text remains local. Shorten it or copy it "
                                  "elsewhere before syncing."))
        << message;
    EXPECT_EQ(value("SELECT value FROM sync_meta WHERE key='cursor'"), "1");
    // The refused task keeps its journal row, so it can still be uploaded once it is shortened.
    EXPECT_EQ(count("sync_journal"), 1);
    EXPECT_EQ(count("tasks"), 2);
}

// Both sides change the same title from "original". The service's text wins, and the history gets
// both texts that were lost: the old shared one as replaced, then the local one as a conflict.
TEST_F(CycleTest, ConcurrentTitleEditEndsAsAConflictInTheHistory) {
    int64_t id = add_task("original");
    ASSERT_EQ(cycle(), "ok");
    refresh();
    auto sid = sync_id("task", id);
    service.patch("42", "task", sid, { { "title", "theirs" } });
    exec("UPDATE tasks SET title='mine' WHERE id=" + std::to_string(id));
    EXPECT_EQ(cycle(), "ok");
    EXPECT_EQ(value("SELECT title FROM tasks"), "theirs");
    EXPECT_EQ(rows("SELECT field, value, reason FROM sync_history ORDER BY id"),
              (std::vector<std::string> { "title|original|replaced", "title|mine|conflict" }));
}

// Groups are followed through their members: refusing the purge of p drops p itself, s in group p,
// and t in group s. The tombstone c stays because it is confirmed, and o because it belongs to
// another scope.
TEST_F(CycleTest, RefusedPurgeDropsUnconfirmedTombstonesOfItsGroup) {
    exec("INSERT INTO sync_tombstones(scope,kind,sync_id,confirmed,group_id) VALUES"
         "('account:42','project','p',0,NULL),('account:42','project','s',0,'p'),('account:42','task','t',0,'"
         "s'),"
         "('account:42','task','c',1,'p'),('guest:x','task','o',0,'p')");
    exec("INSERT INTO sync_outbox(journal_sequence,op_id,body) VALUES(77,'op',"
         "'{\"op_id\":\"op\",\"entity_type\":\"project\",\"id\":\"p\",\"action\":\"purge\",\"base_revision\":"
         "0}')");
    exec("INSERT INTO sync_journal(sequence,operation_id,scope,kind,sync_id) "
         "VALUES(77,'op','account:42','project','p')");
    ScriptedTransport transport;
    // The outbox row is already queued, so it is the batch.
    transport.push_answers.push_back([](const sync::Push&) -> base::Result<sync::PushResult> {
        return sync::PushResult { 2, { { .op_id = "op", .status = "conflict" } }, 0 };
    });
    EXPECT_EQ(cycle(transport), "ok");
    EXPECT_EQ(rows("SELECT sync_id FROM sync_tombstones ORDER BY sync_id"),
              (std::vector<std::string> { "c", "o" }));
    EXPECT_EQ(count("sync_outbox"), 0);
}

// The value "1" makes the pull start at 0, while "true" leaves it at the cursor, 7. Both end with
// the flag removed. The watermark is 7 as well, so it does not fall behind the cursor in either
// round.
TEST_F(CycleTest, RescanOnlyForExactlyOne) {
    exec("INSERT INTO sync_meta VALUES('cursor','7')");
    for (const char* flag : { "true", "1" }) {
        exec(std::string("INSERT OR REPLACE INTO sync_meta VALUES('v2_rescan','") + flag + "')");
        ScriptedTransport transport;
        transport.pull_answers.push_back(sync::Pull { 2, {}, 7, 7, false });
        EXPECT_EQ(cycle(transport), "ok");
        EXPECT_EQ(transport.pulls.at(0).first, std::string(flag) == "1" ? 0 : 7);
        EXPECT_EQ(value("SELECT count(*) FROM sync_meta WHERE key='v2_rescan'"), "0");
    }
}

// Item x has the values 1 to 105, and its newest hundred are 6 to 105. Item y's row is one second
// older than 90 days (7,776,000 seconds). If it stayed, the count would be 101 and the minimum 0,
// since "old" casts to 0. The pull brings nothing, so the trim does not depend on changes.
TEST_F(CycleTest, HistoryKeepsTheNewestHundredPerItemAndNinetyDays) {
    exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<105) "
         "INSERT INTO sync_history(kind,sync_id,field,value,reason) SELECT 'task','x','title',i,'replaced' "
         "FROM n");
    exec("INSERT INTO sync_history(kind,sync_id,field,value,reason,created_at) "
         "VALUES('task','y','title','old','replaced',unixepoch()-7776001)");
    ScriptedTransport transport;
    EXPECT_EQ(cycle(transport), "ok");
    EXPECT_EQ(value("SELECT count(*), min(CAST(value AS INTEGER)) FROM sync_history"), "100|6");
}

// The trim under the lock looks only at the items that may pass the cap, from counts read
// before it; past a handful of such items it trims the whole table. Either way each item keeps
// its newest hundred rows, the one this pull added among them.
TEST_F(CycleTest, HistoryTrimKeepsTheNewestHundredOfEachItemAPullAddsTo) {
    struct Case {
        std::string name;
        int items;
        int rows_before;
        int rows_after;
    };
    // Each pull adds one row per item: 40 becomes 41, 99 becomes 100, and 100 would become 101 and
    // loses one. Twenty items take the path that trims the whole table.
    const std::vector<Case> cases {
        { "an item below the counted floor gains a row", 1, 40, 41 },
        { "an item just under the cap reaches it", 1, 99, 100 },
        { "an item at the cap drops its oldest row", 1, 100, 100 },
        { "many items at the cap drop their oldest rows", 20, 100, 100 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> ids;
        for (int i = 0; i < c.items; ++i) {
            ids.push_back(std::to_string(add_task(c.name + " " + std::to_string(i))));
        }
        // This cycle gives each item a baseline, so the later title change has an old text to put
        // in the history.
        ASSERT_EQ(cycle(), "ok");
        refresh();
        for (const auto& id : ids) {
            auto sid = sync_id("task", std::stoll(id));
            exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<" +
                 std::to_string(c.rows_before) +
                 ") INSERT INTO sync_history(kind,sync_id,field,value,reason) SELECT 'task','" + sid +
                 "','notes',i,'conflict' FROM n");
            service.patch("42", "task", sid, { { "title", "theirs" } });
        }
        ASSERT_EQ(cycle(), "ok");
        for (const auto& id : ids) {
            auto sid = sync_id("task", std::stoll(id));
            std::string of_item = " FROM sync_history WHERE sync_id='" + sid + "'";
            EXPECT_EQ(value("SELECT count(*)" + of_item), std::to_string(c.rows_after));
            EXPECT_EQ(value("SELECT reason" + of_item + " ORDER BY id DESC LIMIT 1"), "replaced");
            // With 100 rows before, 100+1-100 = 1 row is dropped and the smallest seeded value
            // left is 2; with 99 none is dropped and it stays 1. The reason separates the seeded
            // rows from the one the pull adds.
            int dropped = c.rows_before + 1 - c.rows_after;
            EXPECT_EQ(value("SELECT min(CAST(value AS INTEGER))" + of_item + " AND reason='conflict'"),
                      std::to_string(1 + dropped));
        }
    }
}

// A cycle sends one batch of at most 100 operations, so 130 creations need two cycles and leave 30
// journal rows after the first. Each cycle pulls back what it has just sent: 40+40+20 items, then
// 30.
TEST_F(CycleTest, ManyOperationsGoOutInSeveralPushesAndPullsPage) {
    exec("BEGIN");
    for (int i = 0; i < 130; ++i) {
        add_task("task " + std::to_string(i));
    }
    exec("COMMIT");
    service.set_page_size(40);
    EXPECT_EQ(cycle(), "ok");
    EXPECT_EQ(count("sync_journal"), 30);
    EXPECT_EQ(cycle(), "ok");
    EXPECT_EQ(count("sync_journal"), 0);
    EXPECT_EQ(service.items("42").size(), 130u);
    int pushes = 0;
    int pulls = 0;
    for (const auto& request : service.requests()) {
        (request.method == "POST" ? pushes : pulls) += 1;
    }
    EXPECT_EQ(pushes, 2);
    EXPECT_EQ(pulls, 3 + 1) << "100 items in three pages of 40, then 30 in one";
    EXPECT_EQ(count("sync_baseline"), 130);
}

} // namespace

namespace {

// The overlong task stops the preparation, so the creation, deletion and second creation of the
// other task are all still pending when the pull is applied. The deletion in the middle must not
// remove the row that exists now.
TEST_F(CycleTest, CreationUndoneAndRedoneWhileTheUploadIsHeldBackIsKept) {
    exec("INSERT INTO tasks(title) VALUES(printf('%.1001c', 'x'))");
    int64_t id = add_task("kept");
    exec("DELETE FROM tasks WHERE id=" + std::to_string(id));
    exec("INSERT INTO tasks(id, title) VALUES(" + std::to_string(id) + ", 'kept')");
    EXPECT_NE(cycle(), "ok");
    EXPECT_EQ(value("SELECT title FROM tasks WHERE id=" + std::to_string(id)), "kept");
}

} // namespace

namespace {

// Saving while typing commits on the store's connection many times a second; the worker's
// transactions must not fail because one of those commits landed between their first read
// and their first write.
TEST_F(CycleTest, SyncKeepsWorkingWhileTheUserTypes) {
    exec("BEGIN");
    for (int i = 0; i < 600; ++i) {
        add_task("task " + std::to_string(i));
    }
    exec("COMMIT");
    std::atomic<bool> stop { false };
    // A fast typist (an autosave every 2 ms) with a fixed number of keystrokes: a writer that ran
    // flat out until the cycles end would give them more to do the faster the machine is.
    std::thread typist([&] {
        // A connection of its own, as the store has, so that its commits compete with the worker's
        // for the write lock.
        auto connection = base::sqlite::Connection::open(path()).value();
        connection.set_busy_timeout(1s);
        for (int i = 0; !stop && i < 300; ++i) {
            (void)connection.execute("UPDATE tasks SET title='typing " + std::to_string(i) + "' WHERE id=1");
            std::this_thread::sleep_for(2ms);
        }
    });
    for (int i = 0; i < 3; ++i) {
        ScriptedTransport transport;
        // EXPECT, not ASSERT: returning from here would destroy a thread that has not been joined,
        // which ends the whole process.
        EXPECT_EQ(cycle(transport), "ok") << "cycle " << i;
    }
    stop = true;
    typist.join();
}

} // namespace

namespace {

// The baseline has empty title and old notes, and both fields change. Only the notes reach the
// history: an empty text has nothing worth keeping.
TEST_F(CycleTest, ReplacedServiceTextsGoToTheHistory) {
    auto old_fields = task_fields("");
    old_fields["notes"] = "old notes";
    exec(std::string("INSERT INTO sync_baseline VALUES('task','") + remote_id + "',1,0,'" +
         old_fields.dump() + "')");
    auto new_fields = task_fields("new title");
    new_fields["notes"] = "new notes";
    ScriptedTransport transport;
    transport.pull_answers.push_back(
        sync::Pull { 2, { { 2, "task", remote_id, 2, false, new_fields.dump() } }, 2, 2, false });
    EXPECT_EQ(cycle(transport), "ok");
    EXPECT_EQ(rows("SELECT field, value, reason FROM sync_history"),
              (std::vector<std::string> { "notes|old notes|replaced" }));
    EXPECT_EQ(value("SELECT title, notes FROM tasks"), "new title|new notes");
}

} // namespace

namespace {

// A purge takes the item's history, queued operations and journal rows along, and nothing of
// any other item, also when purges and replacements alternate in one pull.
TEST_F(CycleTest, PurgedItemsTakeTheirHistoryQueueAndJournalAlong) {
    int64_t a = add_task("a");
    int64_t b = add_task("b");
    // Holds the upload back, so that the journal rows stay pending through the cycle.
    exec("INSERT INTO tasks(title) VALUES(printf('%.1001c', 'x'))");
    std::string a_id = sync_id("task", a);
    std::string b_id = sync_id("task", b);
    constexpr const char* d_id = "60000000-0000-4000-a000-000000000006";
    // The operation ids are made from the sync ids, so the check below can tell whose queue row is
    // left.
    exec("INSERT INTO sync_outbox(journal_sequence,op_id,body) SELECT sequence, 'op-' || sync_id, '{}' "
         "FROM sync_journal WHERE sync_id IN ('" +
         a_id + "','" + b_id + "')");
    // Item d has a baseline and a history but no local task, so its purge must clean up without a
    // row to delete.
    for (const auto& id : { a_id, b_id, std::string(d_id) }) {
        exec("INSERT INTO sync_baseline VALUES('task','" + id + "',1,0,'" + task_fields("old " + id).dump() +
             "')");
        exec("INSERT INTO sync_history(kind,sync_id,field,value,reason) VALUES('task','" + id +
             "','notes','kept for " + id + "','conflict')");
    }
    // The order is purge, replacement, purge, so work collected for several items at once must not
    // spill over to b in the middle.
    ScriptedTransport transport;
    transport.pull_answers.push_back(
        sync::Pull { 2,
                     { { 2, "task", a_id, 2, true, "{}" },
                       { 3, "task", b_id, 3, false, task_fields("new b").dump() },
                       { 4, "task", d_id, 4, true, "{}" } },
                     4,
                     4,
                     false });
    // The message is the preparation's, reported after the pull was applied, so the checks below
    // see the purges done.
    EXPECT_TRUE(cycle(transport).ends_with("cloud limit is 1000. Your full text remains local. Shorten it or "
                                           "copy it elsewhere before syncing."));
    // Item b keeps its old entry and gains the replaced title, while the entries of a and d are
    // gone.
    EXPECT_EQ(rows("SELECT sync_id, field, reason FROM sync_history ORDER BY id"),
              (std::vector<std::string> { b_id + "|notes|conflict", b_id + "|title|replaced" }));
    EXPECT_EQ(rows("SELECT op_id FROM sync_outbox"), std::vector<std::string> { "op-" + b_id });
    EXPECT_EQ(value("SELECT count(*) FROM sync_journal WHERE sync_id='" + a_id + "'"), "0");
    EXPECT_EQ(value("SELECT count(*) FROM sync_journal WHERE sync_id='" + b_id + "'"), "1");
    // What remains is b's row and that of the overlong task.
    EXPECT_EQ(count("sync_journal"), 2);
    EXPECT_EQ(value("SELECT count(*) FROM tasks WHERE id=" + std::to_string(a)), "0");
}

} // namespace
