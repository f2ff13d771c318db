/*
 * Tests the write-back that turns the service's baseline, pending journal rows and tombstones into
 * the local tables. The first fixture stores baselines and runs the write-back in one transaction,
 * to check merging, deletion, id assignment and refused values. The second runs it twice on equal
 * databases, once with a plan made before the write lock and once without, and demands identical
 * tables. In the planned run the order matters: plan, take the lock, confirm the plan is still
 * current, apply the changes made under the lock, and only then write back.
 */
#include "core/replica/materialize.h"

#include <functional>
#include <set>

#include <nlohmann/json.hpp>

#include "core/replica/journal_cache.h"
#include "core/replica/parsed_fields.h"
#include "core/replica/tests/replica_fixture.h"
#include "core/replica/write_back_plan.h"

namespace {

using namespace quenza;
using replica::testing::ReplicaTest;
using Json = nlohmann::ordered_json;

// The ids sort as a, b, c, and tests rely on that: new items get local ids in this order, so
// changing the values can change the expected ids.
constexpr const char* a_id = "10000000-0000-4000-a000-000000000001";
constexpr const char* b_id = "20000000-0000-4000-a000-000000000002";
constexpr const char* c_id = "40000000-0000-4000-a000-000000000004";

// A full set of task fields in the service's form, where the list is a name and references are
// sync ids. Tests alter single entries, so whatever they leave alone stays valid.
Json task_fields(std::string title = "t") {
    return Json { { "title", title },     { "notes", "" },           { "project_id", nullptr },
                  { "list", "now" },      { "started", false },      { "flagged", false },
                  { "pinged", false },    { "ping_at", nullptr },    { "all_rank", 0 },
                  { "project_rank", 0 },  { "completed", nullptr },  { "completed_at", nullptr },
                  { "deleted", nullptr }, { "deleted_at", nullptr }, { "deleted_with_project", nullptr } };
}

Json project_fields(std::string title = "p") {
    return Json { { "title", title },       { "notes", "" },        { "position", 0 },
                  { "parent_id", nullptr }, { "deleted", nullptr }, { "deleted_at", nullptr } };
}

class MaterializeTest : public ReplicaTest {
protected:
    // A second call for the same item replaces its row, which is how tests let the service's state
    // move on. A failed ASSERT here only leaves this helper, and the calling test carries on.
    void baseline(const std::string& kind, const std::string& id, const Json& fields, bool purged = false) {
        auto statement = main->prepare("INSERT OR REPLACE INTO sync_baseline VALUES(?1,?2,1,?3,?4)").value();
        ASSERT_TRUE(statement.bind_all(kind, id, purged ? 1 : 0, fields.dump()));
        ASSERT_TRUE(statement.run());
    }

    std::string materialize() {
        auto handle = replica();
        auto transaction = handle.connection().begin().value();
        auto result = replica::materialize(handle.connection());
        if (!result) {
            // Returning here skips the commit, so a refused write-back leaves its transaction
            // uncommitted.
            return result.error().message();
        }
        EXPECT_TRUE(transaction.commit());
        return "ok";
    }

    // A local item that the service knows, with its journal cleared.
    int64_t synced_task(const Json& fields) {
        int64_t id = add_task("local");
        baseline("task", sync_id("task", id), fields);
        // This empties the journal for all items, not just the new one. An edit made before a
        // later call to this helper no longer counts as pending.
        exec("DELETE FROM sync_journal");
        return id;
    }
};

TEST_F(MaterializeTest, PendingChangeWinsOnlyForTheFieldsItTouched) {
    int64_t id = synced_task(task_fields("old"));
    // Brings the local title in line with the service's and drops the journal row for it, so that
    // the change to 'mine' is the only pending one.
    exec("UPDATE tasks SET title='old' WHERE id=1");
    exec("DELETE FROM sync_journal");
    exec("UPDATE tasks SET title='mine' WHERE id=1");
    auto service = task_fields("old");
    service["list"] = "next";
    service["notes"] = "theirs";
    service["pinged"] = true;
    baseline("task", sync_id("task", id), service);
    EXPECT_EQ(materialize(), "ok");
    // Only the title was edited here, so it stays 'mine' and the other fields follow the service.
    // The list name "next" is stored as list 1 with inbox 0.
    EXPECT_EQ(value("SELECT title, list, inbox, notes, pinged, ping_at FROM tasks"),
              "mine|1|0|theirs|1|NULL");
    EXPECT_EQ(count("sync_journal"), 1) << "the write-back itself is not journalled";
    EXPECT_EQ(value("SELECT capture FROM sync_control"), "1");
}

TEST_F(MaterializeTest, FieldGroupsTravelTogether) {
    int64_t parent = add_project("parent");
    int64_t project = add_project("p");
    baseline("project", sync_id("project", parent), project_fields("parent"));
    auto service = project_fields("p");
    baseline("project", sync_id("project", project), service);
    exec("DELETE FROM sync_journal");
    exec("UPDATE projects SET title='renamed' WHERE id=" + std::to_string(project));
    service["parent_id"] = sync_id("project", parent);
    service["position"] = 9;
    baseline("project", sync_id("project", project), service);
    EXPECT_EQ(materialize(), "ok");
    // Just the title is pending, so parent and position both come from the service as 1 and 9.
    EXPECT_EQ(value("SELECT title, parent_id, position FROM projects WHERE id=2"), "renamed|1|9");

    exec("DELETE FROM sync_journal");
    exec("UPDATE projects SET position=4 WHERE id=2");
    EXPECT_EQ(materialize(), "ok");
    // Now the position is the pending field, and the local 4 beats the 9 still in the baseline.
    EXPECT_EQ(value("SELECT parent_id, position FROM projects WHERE id=2"), "1|4") << "parent_id comes along";

    int64_t task = synced_task(task_fields());
    exec("UPDATE tasks SET ping_at=50 WHERE id=" + std::to_string(task));
    EXPECT_EQ(materialize(), "ok");
    // The local ping_at of 50 wins over the service's null.
    EXPECT_EQ(value("SELECT pinged, ping_at FROM tasks"), "0|50");
}

TEST_F(MaterializeTest, PurgedAndTombstonedItemsAreDeleted) {
    int64_t purged = synced_task(task_fields());
    exec("UPDATE tasks SET title='edit' WHERE id=" + std::to_string(purged));
    baseline("task", sync_id("task", purged), Json::object(), true);
    int64_t tombstoned = synced_task(task_fields());
    // The tombstone carries scope 'x', not the account's, and the item is deleted all the same.
    exec("INSERT INTO sync_tombstones(scope,kind,sync_id) VALUES('x','task','" + sync_id("task", tombstoned) +
         "')");
    // This task has neither a baseline nor, after the next line, a journal row. Being unknown to
    // the service is no reason to delete it.
    int64_t untouched = add_task("mine alone");
    exec("DELETE FROM sync_journal");
    EXPECT_EQ(materialize(), "ok");
    EXPECT_EQ(rows("SELECT id, title FROM tasks"),
              std::vector<std::string> { std::to_string(untouched) + "|mine alone" });
}

TEST_F(MaterializeTest, NewServiceItemsGetLocalIdsAndReferences) {
    auto child = project_fields("child");
    // The child's id sorts before its parent's, so the child becomes local project 1 and the
    // parent 2. The reference must resolve even though the parent comes later in item order.
    child["parent_id"] = b_id;
    baseline("project", a_id, child);
    baseline("project", b_id, project_fields("parent"));
    auto task = task_fields("orphan");
    // No baseline exists for this project, so the task is stored with a NULL project and is not
    // refused.
    task["project_id"] = "30000000-0000-4000-a000-000000000003";
    task["completed"] = 5;
    task["pinged"] = true;
    // An absent field is tolerated and flagged ends up 0, whereas an unknown field is refused, as
    // the "colour" case in the next test shows.
    task.erase("flagged");
    baseline("task", c_id, task);
    baseline("inbox", "inbox", Json { { "notes", "from the service" } });
    EXPECT_EQ(materialize(), "ok");
    EXPECT_EQ(rows("SELECT id, title, parent_id FROM projects ORDER BY id"),
              (std::vector<std::string> { "1|child|2", "2|parent|NULL" }));
    EXPECT_EQ(value("SELECT title, project_id, pinged, ping_at, flagged FROM tasks"), "orphan|NULL|0|NULL|0");
    EXPECT_EQ(value("SELECT notes FROM inbox_content WHERE id=1"), "from the service");
    // The new row keeps the service's id as its sync id, so later pulls find the same task.
    EXPECT_EQ(sync_id("task", 1), c_id);
}

TEST_F(MaterializeTest, BadValuesAreRefusedBeforeAnythingIsStored) {
    struct Case {
        const char* kind;
        const char* field;
        Json value;
        const char* message;
    };
    const Case cases[] = {
        { "task", "started", 1, "Invalid Started state" },
        { "task", "list", "later", "Invalid task list" },
        { "task", "flagged", "yes", "Invalid Flagged state" },
        { "task", "all_rank", 1.5, "Invalid integer" },
        { "task", "all_rank", "12", "Unexpected cloud field type" },
        { "task", "title", 12, "Unexpected cloud field type" },
        { "task", "project_id", 3, "Unexpected cloud field type" },
        { "project", "parent_id", 1.5, "Invalid integer" },
        { "task", "deleted_with_project", false, "Unexpected cloud field type" },
        { "task", "colour", "red", "Unknown or missing cloud fields" },
        { "project", "position", true, "Unexpected cloud field type" },
        { "project", "notes", Json::array(), "Unexpected cloud field type" },
    };
    for (const auto& c : cases) {
        // Each round keeps one item with one bad field, so the message can only come from that
        // field. Without the delete, the previous round's bad row would remain whenever the kind
        // changes.
        exec("DELETE FROM sync_baseline");
        Json fields = std::string(c.kind) == "task" ? task_fields() : project_fields();
        fields[c.field] = c.value;
        baseline(c.kind, a_id, fields);
        EXPECT_EQ(materialize(), c.message) << c.field;
    }
}

TEST_F(MaterializeTest, CreationUndoneAndRedoneInOneCycleIsKept) {
    int64_t id = add_task("kept");
    exec("DELETE FROM tasks WHERE id=" + std::to_string(id));
    exec("INSERT INTO tasks(id, title) VALUES(" + std::to_string(id) + ", 'kept')");
    // The creation, the deletion and the second creation under the same local id are all still
    // pending, and the item has no baseline. The last step decides, so the task must survive.
    EXPECT_EQ(count("sync_journal"), 3);
    EXPECT_EQ(materialize(), "ok");
    EXPECT_EQ(value("SELECT title FROM tasks"), "kept");
}

// What the write-back decides before the lock must equal what it decides wholly under it.
class PlannedWriteBackTest : public MaterializeTest {
protected:
    // Changes made inside the transaction before the write-back, as the apply step makes
    // them; `touched` takes the items changed in ways a plan cannot foresee.
    using UnderLock = std::function<void(base::sqlite::Connection&, std::set<replica::Key>& touched)>;

    // The local tables after the write-back, with or without a plan made before the lock.
    std::vector<std::string> write_back(const std::string& database, bool planned,
                                        const std::vector<sync::Snapshot>& snapshots,
                                        const UnderLock& under_lock) {
        auto handle = replica::Replica::open(database, "42").value();
        auto& db = handle.connection();
        replica::JournalCache journal(db);
        replica::ParsedFields parsed;
        for (const auto& snapshot : snapshots) {
            parsed.add(snapshot.fields);
        }
        std::unique_ptr<replica::WriteBackPlan> plan;
        // Without a plan, plan.get() below is null and the write-back decides everything under the
        // lock. That run is the yardstick for the planned one.
        if (planned) {
            auto made = replica::plan_write_back(db, journal, parsed, snapshots, false);
            EXPECT_TRUE(made) << made.error().chain();
            plan = std::move(*made);
        }
        // Immediate mode takes SQLite's write lock at the start, so no other connection can commit
        // between the check of the plan and the write-back.
        auto transaction = db.begin(base::sqlite::TransactionMode::Immediate).value();
        if (plan) {
            EXPECT_TRUE(replica::still_current(db, *plan).value());
        }
        std::set<replica::Key> touched;
        if (under_lock) {
            under_lock(db, touched);
        }
        std::shared_ptr<void> leftovers;
        replica::WrittenRows written;
        auto result = replica::materialize(db, journal, parsed, plan.get(), touched, leftovers, written);
        EXPECT_TRUE(result) << result.error().chain();
        EXPECT_TRUE(transaction.commit());
        std::vector<std::string> state;
        for (const char* sql :
             { "SELECT * FROM tasks ORDER BY id", "SELECT * FROM projects ORDER BY id",
               "SELECT * FROM inbox_content", "SELECT * FROM sync_ids ORDER BY kind, local_id" }) {
            auto statement = db.prepare(sql).value();
            while (statement.step().value()) {
                // Starting each line with its query keeps equal-looking rows of different tables
                // apart when the two runs are compared.
                std::string line = sql;
                for (int c = 0; c < statement.column_count(); ++c) {
                    line +=
                        "|" + (statement.column_is_null(c) ? std::string("NULL") : statement.column_text(c));
                }
                state.push_back(line);
            }
        }
        return state;
    }

    void expect_same_as_unplanned(const std::vector<sync::Snapshot>& snapshots, const UnderLock& under_lock) {
        std::string copy = dir.file("copy.sqlite3");
        // The copy is made before either run, so both start from the same contents. VACUUM INTO
        // refuses a target that already has contents, so a test can use this helper only once.
        exec("VACUUM INTO '" + copy + "'");
        // The planned run works on the fixture's own database, so checks a test makes afterwards
        // see its outcome. The callback runs once per database and must therefore write only
        // through the connection it is given.
        auto planned = write_back(path(), true, snapshots, under_lock);
        auto unplanned = write_back(copy, false, snapshots, under_lock);
        EXPECT_EQ(planned, unplanned);
    }

    static sync::Snapshot pulled(const std::string& kind, const std::string& id, const Json& fields,
                                 bool purged = false) {
        // For a purged item the fields argument is ignored and an empty object is sent, which is
        // why callers pass an empty Json.
        return { 1, kind, id, 50, purged, purged ? "{}" : fields.dump() };
    }

    static void write_baseline(base::sqlite::Connection& db, const sync::Snapshot& snapshot) {
        // The write goes through the connection that holds the lock. Another connection, such as
        // the fixture's, could not write until the transaction ends.
        ASSERT_TRUE(db.run("INSERT OR REPLACE INTO sync_baseline VALUES(?1,?2,?3,?4,?5)",
                           snapshot.entity_type, snapshot.id, snapshot.revision, snapshot.purged ? 1 : 0,
                           snapshot.fields));
    }
};

TEST_F(PlannedWriteBackTest, PlanWritesWhatTheTablesAsk) {
    constexpr const char* new_project = "30000000-0000-4000-a000-000000000003";
    constexpr const char* late_project = "60000000-0000-4000-a000-000000000006";
    constexpr const char* waiting_task = "70000000-0000-4000-a000-000000000007";
    int64_t renamed = synced_task(task_fields("old title"));
    int64_t edited = synced_task(task_fields("before"));
    int64_t purged = synced_task(task_fields("going"));
    int64_t tombstoned = synced_task(task_fields("tombstoned"));
    int64_t deleted = synced_task(task_fields("deleted here"));
    int64_t project = add_project("p");
    baseline("project", sync_id("project", project), project_fields("p"));
    exec("DELETE FROM sync_journal");
    exec("UPDATE tasks SET title='mine' WHERE id=" + std::to_string(edited));
    exec("DELETE FROM tasks WHERE id=" + std::to_string(deleted));
    // An item the service has never seen, which both runs must leave in place.
    add_task("created here");
    exec("INSERT INTO sync_tombstones(scope,kind,sync_id) VALUES('account:42','task','" +
         sync_id("task", tombstoned) + "')");
    // New on the service: a project and its task, and a task whose project comes only with
    // this pull.
    baseline("project", new_project, project_fields("new"));
    auto in_new = task_fields("in new");
    in_new["project_id"] = new_project;
    baseline("task", b_id, in_new);
    auto waiting = task_fields("waiting");
    // This project has no baseline yet, so the first write-back stores the task without a project.
    // The reference can be filled in only once the snapshot of the project arrives.
    waiting["project_id"] = late_project;
    baseline("task", waiting_task, waiting);
    ASSERT_TRUE(MaterializeTest::materialize() == "ok");
    // The edited task now has two pending journal rows, one that led to 'mine' and one that led to
    // 'edited again'. The callback below removes only the first.
    exec("UPDATE tasks SET title='edited again' WHERE title='mine'");

    std::vector<sync::Snapshot> snapshots = {
        pulled("task", sync_id("task", renamed), task_fields("new title")),
        pulled("task", sync_id("task", purged), Json(), true),
        pulled("project", late_project, project_fields("late")),
    };
    std::string edited_id = sync_id("task", edited);
    expect_same_as_unplanned(snapshots, [&](base::sqlite::Connection& db, std::set<replica::Key>& touched) {
        // The plan was given these snapshots in advance, but the baselines themselves change only
        // here, under the lock.
        for (const auto& snapshot : snapshots) {
            write_baseline(db, snapshot);
        }
        ASSERT_TRUE(
            db.run("INSERT INTO sync_tombstones(scope,kind,sync_id,confirmed) VALUES('account:42',?1,?2,1)",
                   "task", snapshots[1].id));
        // The service confirmed the first edit: its journal rows go, its title comes back.
        ASSERT_TRUE(
            db.run("DELETE FROM sync_journal WHERE sync_id=?1 AND sequence=(SELECT min(sequence) FROM "
                   "sync_journal WHERE sync_id=?1)",
                   edited_id));
        auto confirmed = task_fields("mine");
        confirmed["notes"] = "from the service";
        write_baseline(db, pulled("task", edited_id, confirmed));
        // This confirmation is not among the snapshots handed to the plan, so the key must be
        // reported for the item to be decided again.
        touched.insert({ "task", edited_id });
    });
    EXPECT_EQ(value("SELECT title FROM tasks WHERE id=" + std::to_string(renamed)), "new title");
    // The second edit is still pending and touches only the title, so the title stays local while
    // the notes come from the confirmed baseline.
    EXPECT_EQ(value("SELECT title, notes FROM tasks WHERE id=" + std::to_string(edited)),
              "edited again|from the service");
    EXPECT_EQ(value("SELECT count(*) FROM tasks WHERE id IN (" + std::to_string(purged) + "," +
                    std::to_string(tombstoned) + "," + std::to_string(deleted) + ")"),
              "0");
    EXPECT_EQ(
        value("SELECT p.title FROM tasks t JOIN projects p ON p.id=t.project_id WHERE t.title='waiting'"),
        "late")
        << "a task waiting for its project gets it when the project arrives";
}

TEST_F(PlannedWriteBackTest, NewItemsTakeIdsInItemOrderWithThoseTouchedUnderTheLock) {
    baseline("task", b_id, task_fields("b"));
    baseline("task", c_id, task_fields("c"));
    auto late = pulled("task", a_id, task_fields("a"));
    expect_same_as_unplanned({}, [&](base::sqlite::Connection& db, std::set<replica::Key>& touched) {
        write_baseline(db, late);
        touched.insert({ "task", a_id });
    });
    // The plan knew only b and c. Had it fixed their local ids in advance, b would hold 1, but a
    // sorts first and must get it although it turned up under the lock.
    EXPECT_EQ(sync_id("task", 1), a_id);
}

// A project purged under the lock, which the plan could not foresee: the rows that named it,
// planned or touched, name no project.
TEST_F(PlannedWriteBackTest, AProjectPurgedUnderTheLockTakesEveryReferenceToItAlong) {
    int64_t project = add_project("p");
    std::string p_id = sync_id("project", project);
    baseline("project", p_id, project_fields("p"));
    auto in_p = task_fields("in p");
    in_p["project_id"] = p_id;
    baseline("task", b_id, in_p);
    exec("DELETE FROM sync_journal");
    // This gives the task b_id a local row that points at the project, so there is a real
    // reference to clear later.
    ASSERT_EQ(MaterializeTest::materialize(), "ok");
    ASSERT_EQ(value("SELECT count(*) FROM tasks WHERE project_id IS NOT NULL"), "1");

    auto also_in_p = task_fields("also in p");
    also_in_p["project_id"] = p_id;
    expect_same_as_unplanned({}, [&](base::sqlite::Connection& db, std::set<replica::Key>& touched) {
        write_baseline(db, pulled("project", p_id, Json(), true));
        touched.insert({ "project", p_id });
        // The second task arrives together with the purge of its project. It is reported as
        // touched, whereas the first task is not and must lose its reference anyway.
        write_baseline(db, pulled("task", c_id, also_in_p));
        touched.insert({ "task", c_id });
    });
    EXPECT_EQ(value("SELECT count(*) FROM projects"), "0");
    // Only the project goes. Both tasks stay, with no project.
    EXPECT_EQ(value("SELECT count(*) FROM tasks"), "2");
    EXPECT_EQ(value("SELECT count(*) FROM tasks WHERE project_id IS NOT NULL"), "0");
}

// A plan holds while the store's commits leave what it read alone.
TEST_F(PlannedWriteBackTest, StoreCommitsThatChangeWhatThePlanReadMakeItStale) {
    struct Case {
        const char* name;
        std::string sql;
        bool still_current;
    };
    int64_t task = synced_task(task_fields("t"));
    const Case cases[] = {
        { "a preference", "INSERT OR REPLACE INTO preferences VALUES('k','v')", true },
        { "the store's refresh", "UPDATE sync_meta SET value='0' WHERE key='needs_reconcile'", true },
        { "an edit", "UPDATE tasks SET title='x' WHERE id=" + std::to_string(task), false },
        { "a new task", "INSERT INTO tasks(title) VALUES('new')", false },
        { "a purge",
          "INSERT INTO sync_tombstones(scope,kind,sync_id) VALUES('account:42','task','" + std::string(a_id) +
              "')",
          false },
    };
    // A fresh plan is made each round, so changes left by earlier cases are already part of what
    // it read, and only the current statement can make it stale.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto handle = replica();
        replica::JournalCache journal(handle.connection());
        replica::ParsedFields parsed;
        auto plan = replica::plan_write_back(handle.connection(), journal, parsed, {}, false);
        ASSERT_TRUE(plan) << plan.error().chain();
        // The commit comes from the fixture's connection, between making the plan and checking it.
        // The purge case names an id that no item in this test was given, and it still makes the
        // plan stale.
        exec(c.sql);
        EXPECT_EQ(replica::still_current(handle.connection(), **plan).value(), c.still_current);
    }
}

} // namespace
