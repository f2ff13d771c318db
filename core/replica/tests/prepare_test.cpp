/*
 * Checks how a preparation turns the rows of sync_journal into operations in sync_outbox and
 * returns a batch of them as a push. Tests edit the main store with plain SQL, which fills the
 * journal, then prepare through a replica handle and compare the operations, their order and their
 * dependencies. To test an edit of an item the service already has, a test creates the item, calls
 * known() and then settle(), so that the creation itself is no longer waiting. Other checks read
 * the outbox, heads and history tables directly, since a push holds only part of a long queue.
 */
#include <functional>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "base/uuid.h"
#include "core/replica/tests/replica_fixture.h"
#include "core/replica/wire/records.h"

namespace {

using namespace quenza;
using replica::testing::ReplicaTest;
using Json = nlohmann::ordered_json;

class PrepareTest : public ReplicaTest {
protected:
    // Each call opens a new handle, so a second preparation can rely only on what the store file
    // holds. On failure the test is marked failed and an empty push comes back, so callers check
    // the size before they index into the operations.
    sync::Push prepare() {
        auto handle = replica();
        auto push = handle.prepare();
        EXPECT_TRUE(push) << push.error().chain();
        return push ? *push : sync::Push {};
    }

    std::string prepare_error() {
        auto handle = replica();
        auto push = handle.prepare();
        return push ? "ok" : push.error().message();
    }

    // Pretends the service knows the item at this revision.
    void known(const std::string& kind, const std::string& id, int64_t revision = 1) {
        exec("INSERT INTO sync_baseline VALUES('" + kind + "','" + id + "'," + std::to_string(revision) +
             ",0,'{}')");
    }

    std::vector<std::string> actions(const sync::Push& push) {
        std::vector<std::string> out;
        for (const auto& operation : push.operations) {
            out.push_back(operation.action);
        }
        return out;
    }

    // Clears the journal and outbox of earlier edits, as if a cycle had finished them.
    void settle() {
        // Baseline, heads and history stay as they are. A test that reads history in a loop has to
        // clear that table itself.
        exec("DELETE FROM sync_journal");
        exec("DELETE FROM sync_outbox");
    }
};

using Actions = std::vector<std::string>;

TEST_F(PrepareTest, EmptyJournalGivesAnEmptyPush) {
    auto push = prepare();
    EXPECT_TRUE(push.operations.empty());
    EXPECT_EQ(push.device_id, value("SELECT value FROM sync_meta WHERE key='device_id'"));
}

// The journal row's operation_id becomes the op_id of its operation, and the later edit names the
// creation in depends_on. The creation carries all 15 fields, the patch only the changed one.
// Preparing again returns the same two operations from the outbox.
TEST_F(PrepareTest, CreateThenEditDependsOnTheCreate) {
    int64_t id = add_task("one");
    exec("UPDATE tasks SET title='two' WHERE id=" + std::to_string(id));
    auto journal = rows("SELECT operation_id FROM sync_journal ORDER BY sequence");
    auto push = prepare();
    ASSERT_EQ(actions(push), (Actions { "create", "patch" }));
    EXPECT_EQ(push.operations[0].op_id, journal[0]);
    EXPECT_FALSE(push.operations[0].depends_on);
    EXPECT_EQ(Json::parse(*push.operations[0].fields).size(), 15u);
    EXPECT_EQ(push.operations[1].depends_on, journal[0]);
    EXPECT_EQ(*push.operations[1].fields, R"({"title":"two"})");
    EXPECT_EQ(value("SELECT op_id FROM sync_heads"), journal[1]);
    EXPECT_EQ(prepare().operations.size(), 2u) << "queued rows are not queued again";
    EXPECT_EQ(count("sync_outbox"), 2);
}

// One journal row has a single operation_id but here needs two operations. The trash takes that
// id, and the patch gets one derived from it, so repeating the derivation gives the same id.
TEST_F(PrepareTest, TrashWithATitleChangeMakesTwoOperations) {
    int64_t id = add_task("one");
    known("task", sync_id("task", id));
    settle();
    exec("UPDATE tasks SET title='two', deleted=5, deleted_at=100 WHERE id=" + std::to_string(id));
    auto operation_id = value("SELECT operation_id FROM sync_journal");
    auto push = prepare();
    ASSERT_EQ(actions(push), (Actions { "trash", "patch" }));
    EXPECT_EQ(push.operations[0].op_id, operation_id);
    EXPECT_FALSE(push.operations[0].fields);
    EXPECT_EQ(push.operations[1].op_id, base::uuid_v5(operation_id, "patch"));
    EXPECT_EQ(push.operations[1].depends_on, operation_id);
    EXPECT_EQ(*push.operations[1].fields, R"({"title":"two"})");
}

// An earlier preparation could end a part inside a row and skip the rest: the next one queues
// the missing patch, without what a later queued edit of the item already carries.
TEST_F(PrepareTest, ARowLeftPartlyQueuedGetsItsPatchQueued) {
    int64_t id = add_task("one");
    known("task", sync_id("task", id));
    settle();
    exec("UPDATE tasks SET title='two', notes='n', deleted=5, deleted_at=100 WHERE id=" + std::to_string(id));
    exec("UPDATE tasks SET notes='newer' WHERE id=" + std::to_string(id));
    auto trash = value("SELECT operation_id FROM sync_journal ORDER BY sequence LIMIT 1");
    auto patch = base::uuid_v5(trash, "patch");
    ASSERT_EQ(prepare().operations.size(), 3u);
    // Recreates the half-queued row: the trash and the later notes edit stay in the outbox, while
    // the first row's patch is gone.
    exec("DELETE FROM sync_outbox WHERE op_id='" + patch + "'");

    auto push = prepare();
    ASSERT_EQ(actions(push), (Actions { "trash", "patch", "patch" }));
    // The missing patch is added at the end, behind the newer notes edit. It therefore carries
    // only the title: sending its old notes value 'n' now would overwrite 'newer'. Its dependency
    // is still the trash of its own row, and it becomes the item's head because it was queued
    // last.
    EXPECT_EQ(push.operations[2].op_id, patch);
    EXPECT_EQ(push.operations[2].depends_on, trash);
    EXPECT_EQ(push.operations[2].fields, R"({"title":"two"})");
    EXPECT_EQ(value("SELECT op_id FROM sync_heads"), patch);
    EXPECT_EQ(prepare().operations.size(), 3u) << "a whole row is not queued again";
}

TEST_F(PrepareTest, PatchesCarryTheirWholeFieldGroups) {
    int64_t id = add_task("one");
    int64_t project = add_project("p");
    known("task", sync_id("task", id));
    known("project", sync_id("project", project));
    settle();
    struct Case {
        std::string change;
        std::string fields;
    };
    // Changing one column sends the whole group it belongs to: a new all_rank also brings
    // project_id, list, started and project_rank. A flag on its own goes alone, with the stored 1
    // written as true. The literal id 1 relies on the task and the project each being the first
    // row of its table.
    const Case cases[] = {
        { "UPDATE tasks SET all_rank=4 WHERE id=1",
          R"({"all_rank":4,"project_id":null,"list":"now","started":false,"project_rank":0})" },
        { "UPDATE tasks SET ping_at=99 WHERE id=1", R"({"ping_at":99,"pinged":false})" },
        { "UPDATE tasks SET completed_at=7 WHERE id=1", R"({"completed_at":7,"completed":null})" },
        { "UPDATE tasks SET flagged=1 WHERE id=1", R"({"flagged":true})" },
        { "UPDATE projects SET position=3 WHERE id=1", R"({"position":3,"parent_id":null})" },
    };
    for (const auto& c : cases) {
        exec(c.change);
        auto push = prepare();
        ASSERT_EQ(push.operations.size(), 1u) << c.change;
        EXPECT_EQ(push.operations[0].fields.value_or("-"), c.fields) << c.change;
        settle();
    }
}

// The limit counts code points. A thousand emoji take 4000 bytes and still pass, while adding the
// e and char(769) makes two more, hence 1002 in the message.
TEST_F(PrepareTest, TextLimitsCountCharacters) {
    int64_t id = add_task("one");
    known("task", sync_id("task", id));
    settle();
    std::string emoji = "\xF0\x9F\x98\x80";
    std::string exactly;
    for (int i = 0; i < 1000; ++i) {
        exactly += emoji;
    }
    exec("UPDATE tasks SET title='" + exactly + "' WHERE id=1");
    EXPECT_EQ(prepare().operations.size(), 1u);
    settle();
    exec("UPDATE tasks SET title='" + exactly + "e' || char(769) WHERE id=1");
    EXPECT_EQ(prepare_error(),
              "task " + sync_id("task", id) +
                  " has 1002 characters in title; cloud limit is 1000. Your full text remains "
                  "local. Shorten it or copy it elsewhere before syncing.");
    // The refused edit is not queued but keeps its journal row, so it isn't lost and a later
    // preparation meets it again.
    EXPECT_EQ(count("sync_outbox"), 0);
    EXPECT_EQ(count("sync_journal"), 1);
}

TEST_F(PrepareTest, OversizedTextShortenedLaterGoesOutShortened) {
    int64_t id = add_task("one");
    known("task", sync_id("task", id));
    settle();
    exec("UPDATE tasks SET title=printf('%.1200c', 'x') WHERE id=1");
    exec("UPDATE tasks SET title=printf('%.900c', 'y') WHERE id=1");
    auto push = prepare();
    ASSERT_EQ(push.operations.size(), 2u);
    // The first operation already carries the newer text of 900 characters, because its own 1200
    // are over the limit. The long text is kept in sync_history instead of being cut and sent.
    EXPECT_EQ(Json::parse(*push.operations[0].fields)["title"], std::string(900, 'y'));
    EXPECT_EQ(value("SELECT field, length(value), reason FROM sync_history"), "title|1200|oversized-local");
}

// A text over the limit of an item deleted since holds nothing back: the text the item had
// last goes out, cut to the limit when that is too long as well.
TEST_F(PrepareTest, OversizedTextOfADeletedItemHoldsNothingBack) {
    struct Case {
        const char* name;
        std::vector<std::string> titles;
        std::string sent;
    };
    const Case cases[] = {
        { "shortened, then deleted",
          { "printf('%.1200c', 'x')", "printf('%.900c', 'y')" },
          std::string(900, 'y') },
        { "deleted as it was", { "printf('%.1200c', 'x')" }, std::string(1000, 'x') },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int64_t id = add_task("one");
        known("task", sync_id("task", id));
        settle();
        for (const auto& title : c.titles) {
            exec("UPDATE tasks SET title=" + title + " WHERE id=" + std::to_string(id));
        }
        // Deleting a live row is sent as a trash, so each case ends with one, after its title
        // patches.
        exec("DELETE FROM tasks WHERE id=" + std::to_string(id));
        auto push = prepare();
        ASSERT_FALSE(push.operations.empty());
        // With a shorter text typed later, those 900 characters go out whole. With none, the first
        // 1000 of the 1200 are sent, and history still records the full length.
        EXPECT_EQ(Json::parse(*push.operations[0].fields)["title"], c.sent);
        EXPECT_EQ(push.operations.back().action, "trash");
        EXPECT_EQ(value("SELECT field, length(value), reason FROM sync_history"),
                  "title|1200|oversized-local");
        settle();
        exec("DELETE FROM sync_history");
    }
}

TEST_F(PrepareTest, BatchIsCutByCountAndBudget) {
    // Builds an operation of exactly the given size: it writes one with empty notes to measure the
    // rest, then fills the notes with the difference. The size must be at least that of the empty
    // operation, or the unsigned subtraction wraps around.
    auto body = [](size_t size) {
        sync::Operation operation { .op_id = base::uuid_v4(),
                                    .entity_type = "inbox",
                                    .id = "inbox",
                                    .action = "patch",
                                    .fields = "{\"notes\":\"\"}" };
        auto text = sync::write_operation(operation);
        operation.fields = "{\"notes\":\"" + std::string(size - text.size(), 'n') + "\"}";
        return sync::write_operation(operation);
    };
    for (size_t size : { 600'000u, 300'000u, 200'000u }) {
        auto statement =
            main->prepare("INSERT INTO sync_outbox(journal_sequence,op_id,body) VALUES(1,?1,?2)").value();
        auto text = body(size);
        ASSERT_EQ(text.size(), size);
        ASSERT_TRUE(statement.bind_all(base::uuid_v4(), text));
        ASSERT_TRUE(statement.run());
    }
    // The first two bodies come to 900,000 bytes and fit; the third would make 1,100,000 and is
    // left for a later push.
    EXPECT_EQ(prepare().operations.size(), 2u);
    exec("DELETE FROM sync_outbox");
    exec("BEGIN");
    for (int i = 0; i < 130; ++i) {
        add_task("t" + std::to_string(i));
    }
    exec("COMMIT");
    // These operations are small, so here the count of 100 ends the batch and not the size.
    EXPECT_EQ(prepare().operations.size(), 100u);
}

TEST_F(PrepareTest, RowsThatSendNothingAreDropped) {
    int64_t project = add_project("p");
    int64_t task = add_task("t", ",project_id", "," + std::to_string(project));
    known("task", sync_id("task", task));
    settle();
    // The tombstone's scope has to name the replica's account. With the project gone, clearing the
    // task's project_id gives no operation, and the journal row is removed.
    exec("INSERT INTO sync_tombstones(scope,kind,sync_id) VALUES('account:42','project','" +
         sync_id("project", project) + "')");
    exec("UPDATE tasks SET project_id=NULL WHERE id=" + std::to_string(task));
    EXPECT_TRUE(prepare().operations.empty());
    EXPECT_EQ(count("sync_journal"), 0);

    exec("UPDATE tasks SET deleted=1 WHERE id=" + std::to_string(task));
    // Removes the trash from the journal, so that only the deletion of an already trashed row is
    // prepared next.
    settle();
    exec("DELETE FROM tasks WHERE id=" + std::to_string(task));
    EXPECT_TRUE(prepare().operations.empty()) << "deleting a trashed row sends nothing";
    EXPECT_EQ(count("sync_journal"), 0);
}

TEST_F(PrepareTest, UndoOfACreationIsATrash) {
    int64_t id = add_task("one");
    exec("DELETE FROM tasks WHERE id=" + std::to_string(id));
    // The two don't cancel out, though neither has been sent: the creation is still queued first
    // and the trash after it.
    EXPECT_EQ(actions(prepare()), (Actions { "create", "trash" }));
}

TEST_F(PrepareTest, SubprojectTrashedWithItsParentSendsNoTrashOfItsOwn) {
    int64_t parent = add_project("p");
    int64_t child = add_project("c");
    exec("UPDATE projects SET parent_id=" + std::to_string(parent) + " WHERE id=" + std::to_string(child));
    known("project", sync_id("project", parent));
    known("project", sync_id("project", child));
    settle();
    // One statement gives parent and child the same deleted and deleted_at values. The parent's
    // operation then covers both through cascade_subprojects, and the child's row adds no second
    // trash.
    exec("UPDATE projects SET deleted=3, deleted_at=10 WHERE id IN (" + std::to_string(parent) + "," +
         std::to_string(child) + ")");
    auto push = prepare();
    ASSERT_EQ(actions(push), (Actions { "trash" }));
    EXPECT_EQ(push.operations[0].id, sync_id("project", parent));
    EXPECT_TRUE(push.operations[0].cascade_subprojects);
}

TEST_F(PrepareTest, MissingDeviceIdLeavesNothingBehind) {
    add_task("one");
    exec("DELETE FROM sync_meta WHERE key='device_id'");
    // The failure must leave neither queued operations nor heads, since a head without its
    // operation would make later edits depend on something never sent.
    EXPECT_EQ(prepare_error(), "Missing device identity");
    EXPECT_EQ(count("sync_outbox"), 0);
    EXPECT_EQ(count("sync_heads"), 0);
}

TEST_F(PrepareTest, PurgeOfATombstonedItem) {
    int64_t id = add_task("one", ",deleted", ",1");
    known("task", sync_id("task", id));
    settle();
    exec("INSERT INTO sync_tombstones(scope,kind,sync_id) VALUES('account:42','task','" +
         sync_id("task", id) + "')");
    exec("DELETE FROM tasks WHERE id=" + std::to_string(id));
    // The row was in the Trash already, and deleting such a row otherwise sends nothing; with a
    // tombstone for the item it becomes a purge.
    EXPECT_EQ(actions(prepare()), (Actions { "purge" }));
}

} // namespace

namespace {

// A long preparation commits in parts, so the store's edits wait for one part at most. An edit
// the store commits between two parts is queued too, after what it depends on.
TEST_F(PrepareTest, ALongPreparationCommitsInPartsAndQueuesAnEditMadeBetweenThem) {
    constexpr int tasks = 1'500;
    exec("BEGIN");
    for (int i = 0; i < tasks; ++i) {
        add_task("task " + std::to_string(i));
    }
    exec("COMMIT");
    // The oldest task, so its creation is already queued and committed when the edit arrives
    // between two parts.
    auto first = value("SELECT min(id) FROM tasks");

    // Uses the handle directly and not the prepare() helper, because the hooks must be set on the
    // connection that does the preparing.
    auto handle = replica();
    struct Hooks {
        int commits { 0 };
        std::function<void()> between;
    } hooks;
    hooks.between = [&] { exec("UPDATE tasks SET title='edited' WHERE id=" + first); };
    sqlite3_commit_hook(
        handle.connection().handle(),
        [](void* state) {
            ++static_cast<Hooks*>(state)->commits;
            // Zero lets the commit go ahead; any other value would turn it into a rollback. This
            // hook runs before the commit is done, so it only counts, and the edit is left to the
            // WAL hook.
            return 0;
        },
        &hooks);
    // Runs once the write lock is released, so the store may write here.
    sqlite3_wal_hook(
        handle.connection().handle(),
        [](void* state, sqlite3*, const char*, int) {
            auto& hooks = *static_cast<Hooks*>(state);
            // Taken out before it is called, so the edit is made after the first commit and not
            // after each one.
            if (auto between = std::exchange(hooks.between, nullptr)) {
                between();
            }
            return SQLITE_OK;
        },
        &hooks);
    auto push = handle.prepare();
    ASSERT_TRUE(push) << push.error().chain();
    EXPECT_GE(hooks.commits, 2);

    // Every journal row is queued, in journal order, and the edit depends on its creation.
    EXPECT_EQ(count("sync_journal"), tasks + 1);
    EXPECT_EQ(value("SELECT count(*) FROM sync_journal WHERE sequence NOT IN (SELECT journal_sequence FROM "
                    "sync_outbox)"),
              "0");
    // Looks for pairs queued in the opposite order to their journal rows. A later part must not
    // put an edit ahead of something it depends on.
    EXPECT_EQ(value("SELECT count(*) FROM sync_outbox a JOIN sync_outbox b ON a.position < b.position "
                    "WHERE a.journal_sequence > b.journal_sequence"),
              "0");
    // Each row here gives a single operation, so every op_id equals the row's operation_id and no
    // derived ids appear.
    EXPECT_EQ(value("SELECT count(*) FROM sync_outbox o JOIN sync_journal j ON j.sequence=o.journal_sequence "
                    "WHERE o.op_id <> j.operation_id"),
              "0");
    auto create = value("SELECT operation_id FROM sync_journal ORDER BY sequence LIMIT 1");
    auto edit = value("SELECT body FROM sync_outbox ORDER BY position DESC LIMIT 1");
    auto operation = sync::read_operation(edit);
    ASSERT_TRUE(operation) << operation.error().chain();
    EXPECT_EQ(operation->action, "patch");
    EXPECT_EQ(Json::parse(*operation->fields)["title"], "edited");
    EXPECT_EQ(operation->depends_on, create);
    // Heads are kept one to an item: the edit replaces the head of its task, so 1501 operations
    // leave 1500 heads.
    EXPECT_EQ(count("sync_heads"), tasks);
    // The outbox holds the whole queue, but one push still takes no more than 100 operations from
    // it.
    EXPECT_EQ(push->operations.size(), 100u);
}

} // namespace
