// Edits made while the cached lists lag the tables: the sync worker has written, and the
// refresh that would pick it up waits (a menu is open, a Trash row is targeted). Each edit
// must go by the rows as the tables hold them, never write a row that mixes the two.

#include "core/store/tests/store_fixture.h"

namespace quenza::store::testing {
namespace {

// The cases below reach the fixture's helpers through a reference.
class LaggingLists : public StoreTest {
public:
    using StoreTest::create;
    using StoreTest::create_project;
    using StoreTest::store;
};

// Each case runs in the same order. The setup fills the store, a second connection commits the
// SQL, the edit goes through the store without a refresh, and a last connection reads the row from
// the file. The ids for the edit come from the store's cached lists, as they would from a view
// that is still showing the old state.
TEST_F(LaggingLists, EditsGoByTheTablesNotByTheListsTheyWereShown) {
    struct Case {
        const char* what;
        // Builds the store's own state and returns the SQL the worker then commits.
        std::function<std::string(LaggingLists&)> setup;
        std::function<Result<void>(LaggingLists&)> edit;
        // The edit's error, or "" when it succeeds.
        std::string error;
        // A query and the one row it must give afterwards.
        std::string query;
        // The columns joined by "|", with "-" for NULL, so "1|-" means pinged is 1 and ping_at is
        // NULL.
        std::string expected;
    };
    const Case cases[] = {
        { "a ping for later over a ping that fired elsewhere",
          [](LaggingLists& t) {
              t.create("call");
              // The cached task still has no ping, while its row has pinged set. The edit must
              // clear pinged as well as write the time, or the row would hold both states at once;
              // hence "0|1700000600".
              return std::string("UPDATE tasks SET pinged = 1, ping_at = NULL WHERE title = 'call'");
          },
          [](LaggingLists& t) { return t.store().ping_many({ t.store().tasks()[0].id }, 1'700'000'600); }, "",
          "SELECT pinged, ping_at FROM tasks WHERE title = 'call'", "0|1700000600" },
        { "a ping now over a ping that waits since",
          [](LaggingLists& t) {
              t.create("call");
              // The reverse: the row holds a waiting time that the cached task lacks. Pinging now
              // has to clear it, so the expected row is "1|-".
              return std::string("UPDATE tasks SET pinged = 0, ping_at = 1700000900 WHERE title = 'call'");
          },
          [](LaggingLists& t) { return t.store().ping_many({ t.store().tasks()[0].id }, std::nullopt); }, "",
          "SELECT pinged, ping_at FROM tasks WHERE title = 'call'", "1|-" },
        { "a move into a project trashed elsewhere",
          [](LaggingLists& t) {
              t.create_project("Garden");
              t.create("dig");
              // The cached project still looks active and its id is still known. The refusal has
              // to come from the row, and the task must be left without a project.
              return std::string("UPDATE projects SET deleted = 9, deleted_at = 1 WHERE title = 'Garden'");
          },
          [](LaggingLists& t) {
              return t.store().move_to_project_many({ t.store().tasks()[0].id }, t.store().projects()[0].id);
          },
          "Project no longer exists", "SELECT project_id IS NULL FROM tasks WHERE title = 'dig'", "1" },
        { "a new task in a project trashed elsewhere",
          [](LaggingLists& t) {
              t.create_project("Garden");
              return std::string("UPDATE projects SET deleted = 9, deleted_at = 1 WHERE title = 'Garden'");
          },
          [](LaggingLists& t) -> Result<void> {
              // Creating returns an id but the case expects Result<void>, so only an error is
              // handed on.
              TRY(t.store().create_with_notes("dig", "", t.store().projects()[0].id, ListChoice::Now));
              return {};
          },
          "Project no longer exists", "SELECT count(*) FROM tasks", "0" },
        { "a new subproject under a project nested elsewhere",
          [](LaggingLists& t) {
              t.create_project("House");
              t.create_project("Street");
              // The case needs projects()[0] to be House, the one that now has a parent. House
              // still looks like a root project in the cached list, and the count of 2 shows that
              // no Kitchen was written.
              return std::string("UPDATE projects SET parent_id = (SELECT id FROM projects WHERE title = "
                                 "'Street') WHERE title = 'House'");
          },
          [](LaggingLists& t) -> Result<void> {
              TRY(t.store().create_subproject("Kitchen", t.store().projects()[0].id));
              return {};
          },
          "Project no longer exists", "SELECT count(*) FROM projects", "2" },
        { "trashing a project that got a task elsewhere",
          [](LaggingLists& t) {
              auto garden = t.create_project("Garden");
              t.create("dig", garden);
              // The store has never seen "water", only "dig". Trashing the project must find its
              // tasks in the table; otherwise "water" would stay live in a trashed project.
              return fmt::format("INSERT INTO tasks (title, project_id, all_rank, project_rank) VALUES "
                                 "('water', {}, 5, 5)",
                                 garden);
          },
          [](LaggingLists& t) { return t.store().delete_project(t.store().projects()[0].id); }, "",
          "SELECT deleted IS NOT NULL, deleted_with_project = project_id FROM tasks WHERE title = 'water'",
          "1|1" },
        { "restoring a project that took another task along elsewhere",
          [](LaggingLists& t) {
              auto garden = t.create_project("Garden");
              t.create("dig", garden);
              EXPECT_OK(t.store().delete_project(garden));
              // The new row copies the project's own deleted value, so it belongs to the same
              // trashing as "dig". Restoring has to bring back this row too, although the cached
              // list does not have it.
              return fmt::format("INSERT INTO tasks (title, project_id, all_rank, project_rank, deleted, "
                                 "deleted_at, deleted_with_project) VALUES ('water', {0}, 5, 5, "
                                 "(SELECT deleted FROM projects WHERE id = {0}), 1, {0})",
                                 garden);
          },
          [](LaggingLists& t) { return t.store().restore_trash({}, { t.store().projects()[0].id }); }, "",
          "SELECT deleted IS NULL, deleted_with_project IS NULL FROM tasks WHERE title = 'water'", "1|1" },
        { "purging a project restored elsewhere",
          [](LaggingLists& t) {
              auto garden = t.create_project("Garden");
              t.create("dig", garden);
              EXPECT_OK(t.store().delete_project(garden));
              // Project and task are live again in the tables but still trashed in the cached
              // lists. The purge must delete nothing: "1|0|1" is one project, no tombstone, and
              // the task still in its project.
              return std::string("UPDATE projects SET deleted = NULL, deleted_at = NULL; UPDATE tasks SET "
                                 "deleted = NULL, deleted_at = NULL, deleted_with_project = NULL");
          },
          [](LaggingLists& t) { return t.store().purge_trash({}, { t.store().projects()[0].id }); },
          "Trashed item no longer exists",
          "SELECT (SELECT count(*) FROM projects), (SELECT count(*) FROM sync_tombstones), project_id "
          "IS NOT NULL FROM tasks WHERE title = 'dig'",
          "1|0|1" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        auto opened = Store::open(dir.path() / "lagging.sqlite3");
        ASSERT_TRUE(opened);
        // The fixture's helpers work on the fixture's store: swap in a fresh one per case.
        m_store.emplace(std::move(*opened));
        m_store->set_clock([] { return fixed_now; });
        auto path = dir.path() / "lagging.sqlite3";
        // Runs before the second connection opens, because the SQL it returns refers to the rows,
        // and in some cases the ids, that it creates.
        auto sql = c.setup(*this);
        {
            // The block closes this connection before the edit, so the write is committed and
            // holds no lock that the edit would have to wait for.
            auto connection = base::sqlite::Connection::open(path.string()).value();
            auto written = connection.execute(sql);
            ASSERT_TRUE(written) << written.error().chain();
        }
        auto result = c.edit(*this);
        if (c.error.empty()) {
            EXPECT_TRUE(result) << result.error().chain();
        } else {
            // An edit that wrongly succeeds is compared as "success", so the failure output says
            // so instead of reading an error that is not there.
            EXPECT_EQ(result ? std::string("success") : result.error().message(), c.error);
        }
        // Reads the file through a new connection, since the store's own lists could hide a row
        // that was written wrongly.
        auto connection = base::sqlite::Connection::open(path.string()).value();
        auto statement = connection.prepare(c.query).value();
        // A failed step and a query without a row both count as false here, so neither can pass as
        // an empty line.
        ASSERT_TRUE(statement.step().value_or(false));
        std::string line;
        for (int i = 0; i < statement.column_count(); ++i) {
            line +=
                (i ? "|" : "") + (statement.column_is_null(i) ? std::string("-") : statement.column_text(i));
        }
        EXPECT_EQ(line, c.expected);
        // The store is closed while its folder still exists; dir is removed at the end of this
        // round of the loop.
        m_store.reset();
    }
}

} // namespace
} // namespace quenza::store::testing
