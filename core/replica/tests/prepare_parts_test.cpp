// A long preparation commits its outbox writes in parts, and the store may save between two
// parts. Wherever a part ends, each journal row goes out whole: after the cycle the service,
// this device and a second one hold the last value typed here.

#include <functional>
#include <map>

#include <fmt/format.h>
#include <sqlite3.h>

#include "core/replica/tests/replica_fixture.h"
#include "core/replica/transport/http_transport.h"
#include "tests/support/fake_sync_service.h"

namespace {

using namespace quenza;
using namespace std::chrono_literals;
using replica::testing::ReplicaTest;

// Writes one part holds; the filler puts a case's writes across the first part's end.
constexpr int part_writes = 1'000;

// Holds a fake service with account 42 and a second store file beside the fixture's main one. The
// tests never edit the second store, so the items it gains in a cycle come from the service.
class PreparePartsTest : public ReplicaTest {
protected:
    void SetUp() override {
        ReplicaTest::SetUp();
        service.add_account("42", "t42");
        auto opened = base::sqlite::Connection::open(dir.file("second.sqlite3"));
        ASSERT_TRUE(opened);
        second.emplace(std::move(*opened));
        ASSERT_TRUE(second->execute("PRAGMA journal_mode=WAL"));
        ASSERT_TRUE(second->execute(replica::testing::store_tables_sql));
        auto transaction = second->begin().value();
        ASSERT_TRUE(sync::install(*second));
        ASSERT_TRUE(transaction.commit());
        ASSERT_TRUE(second->execute("UPDATE sync_control SET scope='account:42'"));
    }

    std::string second_path() const { return dir.file("second.sqlite3"); }

    // Opens a new replica on the file for each call and runs one cycle. The hook gets the open
    // handle before the cycle starts, early enough to watch the preparation's first commit. An
    // ASSERT here leaves only this helper, so the calling test goes on after a failed cycle.
    void cycle(const std::string& path, const std::function<void(replica::Replica&)>& hook = nullptr) {
        auto transport = sync::HttpTransport::create(service.origin(), "t42", 5s);
        ASSERT_TRUE(transport);
        auto handle = replica::Replica::open(path, "42");
        ASSERT_TRUE(handle) << handle.error().chain();
        if (hook) {
            hook(*handle);
        }
        auto result = handle->cycle(*transport);
        ASSERT_TRUE(result) << result.error().chain();
    }

    // Every task and project: sync id → "title|live".
    static std::map<std::string, std::string> content(base::sqlite::Connection& db) {
        std::map<std::string, std::string> out;
        auto statement =
            db.prepare("SELECT s.sync_id, x.title, x.deleted IS NULL FROM tasks x JOIN sync_ids s ON "
                       "s.kind='task' AND s.local_id=x.id UNION ALL SELECT s.sync_id, x.title, x.deleted IS "
                       "NULL FROM projects x JOIN sync_ids s ON s.kind='project' AND s.local_id=x.id")
                .value();
        // A failed step counts as the end of the rows, so an error shows up as missing entries in
        // the map.
        while (statement.step().value_or(false)) {
            out[statement.column_text(0)] = statement.column_text(1) + "|" + statement.column_text(2);
        }
        return out;
    }

    std::map<std::string, std::string> service_content() {
        std::map<std::string, std::string> out;
        for (const auto& item : service.items("42")) {
            // The text must match what content() builds, because the two maps are compared
            // directly: a null deleted means live, written as 1. The inbox is left out since
            // content() reads only tasks and projects.
            if (!item.purged && item.kind != "inbox") {
                out[item.id] = item.fields["title"].get<std::string>() + "|" +
                               (item.fields["deleted"].is_null() ? "1" : "0");
            }
        }
        return out;
    }

    test_support::FakeSyncService service;
    std::optional<base::sqlite::Connection> second;
};

// The rows a case works on. An id of 0 means not created; after known has run, the test uses that
// to decide whether a cycle must first tell the service about them.
struct Items {
    int64_t task { 0 };
    int64_t project { 0 };
    std::vector<int64_t> project_tasks;
};

// Both functions run again for each entry of first_part, so every split starts from newly created
// rows.
struct Case {
    const char* name;
    // How many of the edits' writes (outbox rows and dropped journal rows, in journal order)
    // the first part is to hold: ends inside a journal row and between two.
    std::vector<int> first_part;
    // What the service knows before the edits.
    std::function<void(Items&)> known;
    std::function<void(Items&)> edits;
};

TEST_F(PreparePartsTest, EveryEditArrivesWhereverAPartEnds) {
    auto sql = [&](const std::string& text, int64_t id) { exec(fmt::format(fmt::runtime(text), id)); };
    const Case cases[] = {
        { "create, then patch",
          { 1 },
          [](Items&) {},
          [&](Items& items) {
              items.task = add_task("fresh");
              sql("UPDATE tasks SET title='fresh, renamed' WHERE id={}", items.task);
          } },
        { "patch, then trash",
          { 1 },
          [&](Items& items) { items.task = add_task("kept"); },
          [&](Items& items) {
              sql("UPDATE tasks SET title='renamed' WHERE id={}", items.task);
              sql("UPDATE tasks SET deleted=9, deleted_at=5 WHERE id={}", items.task);
          } },
        { "trash with a patch in one row",
          { 1 },
          [&](Items& items) { items.task = add_task("kept"); },
          [&](Items& items) {
              sql("UPDATE tasks SET title='renamed', deleted=9, deleted_at=5 WHERE id={}", items.task);
          } },
        { "create, trash, restore with a patch",
          { 1, 2, 3 },
          [](Items&) {},
          [&](Items& items) {
              items.task = add_task("fresh");
              sql("UPDATE tasks SET deleted=9, deleted_at=5 WHERE id={}", items.task);
              sql("UPDATE tasks SET title='back', deleted=NULL, deleted_at=NULL WHERE id={}", items.task);
          } },
        { "project trashed and restored with its tasks",
          { 1, 3, 5 },
          [&](Items& items) {
              items.project = add_project("P");
              for (const char* title : { "in P", "also in P" }) {
                  items.project_tasks.push_back(
                      add_task(title, ",project_id", "," + std::to_string(items.project)));
              }
          },
          [&](Items& items) {
              exec("BEGIN");
              sql("UPDATE projects SET title='P renamed', deleted=9, deleted_at=5 WHERE id={}",
                  items.project);
              // deleted_with_project marks the tasks that went with their project. Project and
              // tasks change in one transaction, so no other connection sees the project trashed
              // with its tasks still live.
              sql("UPDATE tasks SET deleted=9, deleted_at=5, deleted_with_project=project_id WHERE "
                  "project_id={}",
                  items.project);
              exec("COMMIT");
              exec("BEGIN");
              sql("UPDATE projects SET title='P back', deleted=NULL, deleted_at=NULL WHERE id={}",
                  items.project);
              sql("UPDATE tasks SET deleted=NULL, deleted_at=NULL, deleted_with_project=NULL WHERE "
                  "project_id={}",
                  items.project);
              exec("COMMIT");
          } },
    };

    // A known task in the Trash: a change of its trash time alone sends nothing, so each is one
    // dropped journal row, one write of the plan.
    int64_t filler = add_task("filler", ",deleted,deleted_at", ",1,1");
    // Temporary, so the table and its trigger belong to this connection and stay out of the store
    // file. The trigger turns each inserted tick into an UPDATE of its own, which a single UPDATE
    // statement on one row could not do.
    exec("CREATE TEMP TABLE ticks(n INTEGER)");
    sql("CREATE TEMP TRIGGER tick AFTER INSERT ON ticks BEGIN UPDATE tasks SET deleted_at=deleted_at+1 WHERE "
        "id={}; END",
        filler);
    auto fill = [&](int rows) {
        sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<{}) INSERT INTO ticks "
            "SELECT i FROM n",
            rows);
    };
    int64_t typed = add_task("typed on");
    // Sends the filler and the typed task first, so that later changes to them are edits of items
    // the service knows.
    cycle(path());
    int keystroke = 0;
    for (const auto& c : cases) {
        for (int in_first_part : c.first_part) {
            SCOPED_TRACE(fmt::format("{}, {} of its writes in the first part", c.name, in_first_part));
            Items items;
            c.known(items);
            if (items.task || items.project) {
                cycle(path());
            }
            // Sets where the first part ends. With in_first_part 1, 999 dropped rows come first
            // and the edits' first write is number 1000. For a trash with a patch in one row, the
            // trash then closes the first part and its patch falls into the next.
            fill(part_writes - in_first_part);
            c.edits(items);
            // Leaves more work behind the edits: with two writes in the edits and one in the first
            // part, the plan is 999 + 2 + 50 = 1051 writes.
            fill(50);

            // Read before the cycle, so it can't yet hold the title typed between two parts; that
            // one is added by hand.
            auto expected = content(*main);
            auto typed_title = fmt::format("typed on {}", ++keystroke);
            expected[sync_id("task", typed)] = typed_title + "|1";
            struct Hooks {
                std::function<void()> between;
            } hooks { [&] { sql("UPDATE tasks SET title='" + typed_title + "' WHERE id={}", typed); } };
            // Runs once the first part has committed and released the write lock.
            cycle(path(), [&](replica::Replica& handle) {
                // SQLite takes a plain function pointer, so the lambda captures nothing and
                // reaches the hooks through the state pointer. They must outlive the handle, which
                // closes when cycle() returns.
                sqlite3_wal_hook(
                    handle.connection().handle(),
                    [](void* state, sqlite3*, const char*, int) {
                        // Emptied before the call, so later commits on this connection don't type
                        // again.
                        if (auto between = std::exchange(static_cast<Hooks*>(state)->between, nullptr)) {
                            between();
                        }
                        // Another code would be reported as an error by the statement that
                        // committed.
                        return SQLITE_OK;
                    },
                    &hooks);
            });
            ASSERT_FALSE(hooks.between) << "no part ended before the last write";

            // An empty journal means that the title typed during the cycle was dealt with too, not
            // left for the next one.
            EXPECT_EQ(count("sync_journal"), 0);
            EXPECT_EQ(service_content(), expected);
            EXPECT_EQ(content(*main), expected);
        }
    }
    // One cycle at the end has to bring the second store the results of all the cases together.
    cycle(second_path());
    EXPECT_EQ(content(*second), content(*main));
}

} // namespace
