#include "core/replica/materialize.h"

#include <nlohmann/json.hpp>

#include "core/replica/journal_cache.h"
#include "core/replica/parsed_fields.h"
#include "core/replica/tests/replica_fixture.h"

namespace {

using namespace quenza;
using replica::testing::ReplicaTest;
using Json = nlohmann::ordered_json;

constexpr const char* a_id = "10000000-0000-4000-a000-000000000001";
constexpr const char* b_id = "20000000-0000-4000-a000-000000000002";
constexpr const char* c_id = "40000000-0000-4000-a000-000000000004";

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
            return result.error().message();
        }
        EXPECT_TRUE(transaction.commit());
        return "ok";
    }

    // A local item that the service knows, with its journal cleared.
    int64_t synced_task(const Json& fields) {
        int64_t id = add_task("local");
        baseline("task", sync_id("task", id), fields);
        exec("DELETE FROM sync_journal");
        return id;
    }
};

TEST_F(MaterializeTest, PendingChangeWinsOnlyForTheFieldsItTouched) {
    int64_t id = synced_task(task_fields("old"));
    exec("UPDATE tasks SET title='old' WHERE id=1");
    exec("DELETE FROM sync_journal");
    exec("UPDATE tasks SET title='mine' WHERE id=1");
    auto service = task_fields("old");
    service["list"] = "next";
    service["notes"] = "theirs";
    service["pinged"] = true;
    baseline("task", sync_id("task", id), service);
    EXPECT_EQ(materialize(), "ok");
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
    EXPECT_EQ(value("SELECT title, parent_id, position FROM projects WHERE id=2"), "renamed|1|9");

    exec("DELETE FROM sync_journal");
    exec("UPDATE projects SET position=4 WHERE id=2");
    EXPECT_EQ(materialize(), "ok");
    EXPECT_EQ(value("SELECT parent_id, position FROM projects WHERE id=2"), "1|4") << "parent_id comes along";

    int64_t task = synced_task(task_fields());
    exec("UPDATE tasks SET ping_at=50 WHERE id=" + std::to_string(task));
    EXPECT_EQ(materialize(), "ok");
    EXPECT_EQ(value("SELECT pinged, ping_at FROM tasks"), "0|50");
}

TEST_F(MaterializeTest, PurgedAndTombstonedItemsAreDeleted) {
    int64_t purged = synced_task(task_fields());
    exec("UPDATE tasks SET title='edit' WHERE id=" + std::to_string(purged));
    baseline("task", sync_id("task", purged), Json::object(), true);
    int64_t tombstoned = synced_task(task_fields());
    exec("INSERT INTO sync_tombstones(scope,kind,sync_id) VALUES('x','task','" + sync_id("task", tombstoned) +
         "')");
    int64_t untouched = add_task("mine alone");
    exec("DELETE FROM sync_journal");
    EXPECT_EQ(materialize(), "ok");
    EXPECT_EQ(rows("SELECT id, title FROM tasks"),
              std::vector<std::string> { std::to_string(untouched) + "|mine alone" });
}

TEST_F(MaterializeTest, NewServiceItemsGetLocalIdsAndReferences) {
    auto child = project_fields("child");
    child["parent_id"] = b_id;
    baseline("project", a_id, child);
    baseline("project", b_id, project_fields("parent"));
    auto task = task_fields("orphan");
    task["project_id"] = "30000000-0000-4000-a000-000000000003";
    task["completed"] = 5;
    task["pinged"] = true;
    task.erase("flagged");
    baseline("task", c_id, task);
    baseline("inbox", "inbox", Json { { "notes", "from the service" } });
    EXPECT_EQ(materialize(), "ok");
    EXPECT_EQ(rows("SELECT id, title, parent_id FROM projects ORDER BY id"),
              (std::vector<std::string> { "1|child|2", "2|parent|NULL" }));
    EXPECT_EQ(value("SELECT title, project_id, pinged, ping_at, flagged FROM tasks"), "orphan|NULL|0|NULL|0");
    EXPECT_EQ(value("SELECT notes FROM inbox_content WHERE id=1"), "from the service");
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
    EXPECT_EQ(count("sync_journal"), 3);
    EXPECT_EQ(materialize(), "ok");
    EXPECT_EQ(value("SELECT title FROM tasks"), "kept");
}

// The worker reads local rows and mappings before its write lock; a task the store creates
// in between takes the next local id, which the read-ahead does not know about.
TEST_F(MaterializeTest, RowsReadAheadGiveWayToCommitsInBetween) {
    constexpr const char* first_id = "00000000-0000-4000-a000-000000000001";
    for (bool commit_between : { false, true }) {
        SCOPED_TRACE(commit_between ? "store commits after the read-ahead" : "store commits before");
        exec("DELETE FROM tasks");
        exec("DELETE FROM sync_ids");
        exec("DELETE FROM sync_baseline");
        exec("DELETE FROM sync_journal");
        exec("DELETE FROM sqlite_sequence");
        int64_t kept = synced_task(task_fields("kept"));
        baseline("task", first_id, task_fields("from the service"));
        auto handle = replica();
        if (!commit_between) {
            add_task("mine");
        }
        auto ahead = replica::read_local_rows(handle.connection());
        ASSERT_TRUE(ahead) << ahead.error().chain();
        if (commit_between) {
            add_task("mine");
        }
        replica::JournalCache journal(handle.connection());
        replica::ParsedFields parsed;
        std::shared_ptr<void> leftovers;
        auto transaction = handle.connection().begin(base::sqlite::TransactionMode::Immediate).value();
        auto result = replica::materialize(handle.connection(), journal, parsed, ahead->get(), leftovers);
        ASSERT_TRUE(result) << result.error().chain();
        ASSERT_TRUE(transaction.commit());
        EXPECT_EQ(
            rows("SELECT id, title FROM tasks ORDER BY id"),
            (std::vector<std::string> { std::to_string(kept) + "|kept", "2|mine", "3|from the service" }));
        EXPECT_EQ(sync_id("task", 3), first_id);
    }
}

} // namespace
