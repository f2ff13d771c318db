// Opening: a new file gets the whole schema; older files gain their missing columns; an
// up-to-date file is left alone; a broken file fails without being touched.

#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/store/opening.h"
#include "core/store/tests/store_fixture.h"

namespace quenza::store::testing {
namespace {

using base::sqlite::Connection;

// Gives the names in table order, so comparing the result also checks the order. A table that does
// not exist gives an empty list, which one test uses to show that no table was created.
std::vector<std::string> column_names(Connection& connection, std::string_view table) {
    std::vector<std::string> names;
    auto columns = connection.table_info(table).value();
    for (auto& column : columns) {
        names.push_back(column.name);
    }
    return names;
}

// Opens the file beside the store, so the tests can prepare it and look at it without going
// through Store.
Connection connect(const std::filesystem::path& path) {
    return Connection::open(path.string()).value();
}

// Reads the first column of the first row and expects that there is one; further rows are ignored.
std::string query_text(Connection& connection, std::string_view sql) {
    auto statement = connection.prepare(sql).value();
    EXPECT_TRUE(statement.step().value()) << sql;
    return statement.column_text(0);
}

std::int64_t query_int(Connection& connection, std::string_view sql) {
    auto statement = connection.prepare(sql).value();
    EXPECT_TRUE(statement.step().value()) << sql;
    return statement.column_int64(0);
}

// A missing folder counts as no backups, so a test can expect 0 without knowing whether the folder
// was ever made.
std::size_t backup_count(const std::filesystem::path& folder) {
    if (!std::filesystem::exists(folder / "backups")) {
        return 0;
    }
    auto entries = std::filesystem::directory_iterator(folder / "backups");
    return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
}

TEST(Open, NewFileGetsTheBaseAndSyncSchema) {
    TempDir dir;
    auto path = dir.path() / "tasks.sqlite3";
    auto store = Store::open(path);
    ASSERT_TRUE(store) << store.error().chain();
    EXPECT_TRUE(store->tasks().empty());
    EXPECT_TRUE(store->projects().empty());
    EXPECT_TRUE(store->active_projects().empty());
    EXPECT_EQ(store->path(), path);
    // There was nothing to save in a file that did not exist, so building the schema must not
    // leave a copy.
    EXPECT_EQ(backup_count(dir.path()), 0u);

    auto connection = connect(path);
    // Compares names and order together, so a new column has to be added to this list in its right
    // place.
    EXPECT_EQ(
        column_names(connection, "tasks"),
        (std::vector<std::string> { "id", "title", "completed", "project_id", "list", "inbox", "started",
                                    "flagged", "pinged", "ping_at", "all_rank", "project_rank", "notes",
                                    "deleted", "completed_at", "deleted_at", "deleted_with_project" }));
    EXPECT_EQ(column_names(connection, "projects"),
              (std::vector<std::string> { "id", "title", "position", "notes", "deleted", "deleted_at",
                                          "parent_id" }));
    EXPECT_EQ(column_names(connection, "preferences"), (std::vector<std::string> { "key", "value" }));
    // The version is stored as text. The test for newer schemas below depends on this being 5.
    EXPECT_EQ(query_text(connection, "SELECT value FROM sync_meta WHERE key='schema_version'"), "5");
    EXPECT_EQ(query_text(connection, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(query_int(connection, "SELECT count(*) FROM sqlite_master WHERE type='trigger'"), 9);
    // The exact column definitions, as a newer version would write them.
    auto tasks_sql = query_text(connection, "SELECT sql FROM sqlite_master WHERE name='tasks'");
    // SQLite keeps the text of CREATE TABLE in sqlite_master, so these searches depend on its
    // exact spacing and wording, not just on its meaning.
    EXPECT_NE(tasks_sql.find("id INTEGER PRIMARY KEY AUTOINCREMENT"), std::string::npos);
    EXPECT_NE(tasks_sql.find("ping_at INTEGER CHECK(ping_at >= 0)"), std::string::npos);
    EXPECT_NE(tasks_sql.find("list INTEGER NOT NULL DEFAULT 0 CHECK(list IN (0, 1))"), std::string::npos);
}

TEST(Open, ThreeColumnTasksTableGainsEveryColumnAndRanksFollowIds) {
    TempDir dir;
    auto path = dir.path() / "tasks.sqlite3";
    {
        // The block closes this connection before the store opens the file, so the migration meets
        // no other user of it.
        auto legacy = connect(path);
        ASSERT_TRUE(legacy.execute("CREATE TABLE tasks (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT NOT "
                                   "NULL, completed INTEGER);"
                                   "CREATE TABLE projects (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT "
                                   "NOT NULL, position INTEGER "
                                   "NOT NULL);"
                                   "INSERT INTO tasks (title) VALUES ('first'), ('second'), ('third');"
                                   "INSERT INTO projects (title, position) VALUES ('Home', 0);"));
    }
    auto store = Store::open(path);
    ASSERT_TRUE(store) << store.error().chain();
    // The pre-sync file was copied before anything changed.
    ASSERT_EQ(backup_count(dir.path()), 1u);
    // Takes the first entry in the folder, which is the right one only because exactly one was
    // asserted above.
    auto backup = std::filesystem::directory_iterator(dir.path() / "backups")->path();
    EXPECT_TRUE(backup.filename().string().starts_with("tasks-before-sync-migration-"));
    auto copy = connect(backup);
    // Still the three old columns, which shows that the copy was made before the migration added
    // anything.
    EXPECT_EQ(column_names(copy, "tasks"), (std::vector<std::string> { "id", "title", "completed" }));

    auto connection = connect(path);
    // The same 17 and 7 columns that a new file gets, so an old file ends up with a complete
    // schema.
    EXPECT_EQ(column_names(connection, "tasks").size(), 17u);
    EXPECT_EQ(column_names(connection, "projects").size(), 7u);
    ASSERT_EQ(store->tasks().size(), 3u);
    // Newer tasks sort higher, as they did before ranks existed.
    EXPECT_EQ(store->tasks()[0].title, "third");
    for (auto& task : store->tasks()) {
        EXPECT_EQ(task.all_rank, task.id);
        EXPECT_EQ(task.project_rank, task.id);
        // These rows were inserted before the sync tables existed, so opening the file has to give
        // them their sync ids.
        EXPECT_FALSE(task.sid.empty());
        EXPECT_EQ(task.list, ListChoice::Now);
    }
    EXPECT_FALSE(store->projects()[0].sid.empty());
}

// The pinged step tests pinged alone, so it does not add ping_at to a file that has pinged;
// ping_at is then added on its own, or the file could never be read.
TEST(Open, PingedWithoutPingAtGainsPingAtOnItsOwn) {
    TempDir dir;
    auto path = dir.path() / "tasks.sqlite3";
    {
        auto legacy = connect(path);
        ASSERT_TRUE(legacy.execute("CREATE TABLE tasks (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT NOT "
                                   "NULL, completed INTEGER, "
                                   "pinged INTEGER NOT NULL DEFAULT 0);"
                                   "INSERT INTO tasks (title, pinged) VALUES ('due', 1);"));
    }
    auto store = Store::open(path);
    ASSERT_TRUE(store) << store.error().chain();
    auto connection = connect(path);
    auto names = column_names(connection, "tasks");
    EXPECT_EQ(names.size(), 17u);
    // The column keeps its old place after id, title and completed. ping_at comes last of the 17,
    // so it was added after all the others.
    EXPECT_EQ(names[3], "pinged");
    EXPECT_EQ(names.back(), "ping_at");
    ASSERT_EQ(store->tasks().size(), 1u);
    // The stored 1 must survive the migration, while the new ping_at starts out as NULL.
    EXPECT_TRUE(store->tasks()[0].pinged);
    EXPECT_FALSE(store->tasks()[0].ping_at);
}

// Only the open that installs the sync schema copies the file; later opens find it current.
TEST(Open, PreSyncFileIsBackedUpOnce) {
    TempDir dir;
    auto path = dir.path() / "tasks.sqlite3";
    {
        auto legacy = connect(path);
        ASSERT_TRUE(legacy.execute("CREATE TABLE tasks (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT NOT "
                                   "NULL, completed INTEGER);"));
    }
    for (int open = 0; open < 2; ++open) {
        // The store closes at the end of each round, so the second round opens a finished file. A
        // count of 2 there would mean that the copy was made again.
        auto store = Store::open(path);
        ASSERT_TRUE(store) << store.error().chain();
        EXPECT_EQ(backup_count(dir.path()), 1u) << "open " << open;
    }
}

TEST(Open, UpToDateFileOpensWithoutSchemaChanges) {
    TempDir dir;
    auto path = dir.path() / "tasks.sqlite3";
    {
        auto store = Store::open(path);
        ASSERT_TRUE(store);
        // One task is needed so that there is a sync id to compare after the second open.
        ASSERT_TRUE(store->create_with_notes("kept", "", std::nullopt, ListChoice::Now));
    }
    // This connection stays open through the second open. data_version tells of commits by other
    // connections only when it is read twice on the same connection.
    auto before = connect(path);
    auto version = query_int(before, "PRAGMA schema_version");
    auto scope = query_text(before, "SELECT scope FROM sync_control");
    auto sid = query_text(before, "SELECT sync_id FROM sync_ids WHERE kind='task'");
    auto data_version = query_int(before, "PRAGMA data_version");
    auto store = Store::open(path);
    ASSERT_TRUE(store) << store.error().chain();
    // Another connection's commit of any change would bump this one's data version.
    EXPECT_EQ(query_int(before, "PRAGMA data_version"), data_version);
    auto after = connect(path);
    // Any ALTER or trigger re-creation would bump the schema cookie.
    EXPECT_EQ(query_int(after, "PRAGMA schema_version"), version);
    // The scope and the sync id already exist, so a second open has to keep them and not make new
    // ones.
    EXPECT_EQ(query_text(after, "SELECT scope FROM sync_control"), scope);
    EXPECT_EQ(query_text(after, "SELECT sync_id FROM sync_ids WHERE kind='task'"), sid);
    EXPECT_EQ(backup_count(dir.path()), 0u);
    EXPECT_EQ(store->tasks().at(0).sid, sid);
}

// "Notes" does not match "notes" when names are compared exactly, so the migration tries to add
// the column. SQLite ignores case in column names and refuses it.
TEST(Open, ColumnUnderAnotherCaseRollsTheWholeMigrationBack) {
    TempDir dir;
    auto path = dir.path() / "tasks.sqlite3";
    {
        auto legacy = connect(path);
        ASSERT_TRUE(
            legacy.execute("CREATE TABLE tasks (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT NOT NULL, "
                           "completed INTEGER, Notes TEXT);"));
    }
    auto store = Store::open(path);
    ASSERT_FALSE(store);
    EXPECT_EQ(store.error().chain(), "duplicate column name: notes");
    auto connection = connect(path);
    // Four columns and no projects table are what the file began with, so nothing the migration
    // did before the error remains.
    EXPECT_EQ(column_names(connection, "tasks").size(), 4u);
    EXPECT_TRUE(column_names(connection, "projects").empty());
}

TEST(Open, FileThatIsNotADatabaseFailsAndStaysUntouched) {
    TempDir dir;
    auto path = dir.path() / "tasks.sqlite3";
    std::string content(4096, 'x');
    // The temporary stream is closed at the end of this statement, so all 4096 bytes are in the
    // file before the store opens it.
    std::ofstream(path, std::ios::binary) << content;
    auto store = Store::open(path);
    ASSERT_FALSE(store);
    EXPECT_EQ(store.error().chain(), "file is not a database");
    std::ifstream in(path, std::ios::binary);
    // Compares every byte, so even a rewritten header would show.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), content);
    EXPECT_EQ(backup_count(dir.path()), 0u);
}

TEST(Open, WaitsForTheWorkersWriteLock) {
    TempDir dir;
    auto path = dir.path() / "tasks.sqlite3";
    // Builds the schema first, because the insert below needs the projects table. The temporary
    // store closes at once.
    ASSERT_TRUE(Store::open(path));
    auto store =
        write_while_held(connect(path), "INSERT INTO projects (title, position) VALUES ('remote', 0)",
                         [&] { return Store::open(path); });
    ASSERT_TRUE(store) << store.error().chain();
    // The other connection's row must be in the list that was read. An open that gave up on the
    // lock would have failed above, and one that read too early would show no project.
    ASSERT_EQ(store->projects().size(), 1u);
    EXPECT_EQ(store->projects()[0].title, "remote");
}

// Takes a path, so strings such as path.string() + "-shm" can be passed as they are.
bool exists(const std::filesystem::path& path) {
    return std::filesystem::exists(path);
}

// A file SQLite can only read is refused before the first read, which would leave "-wal" and
// "-shm" files behind that keep the database unusable after its permissions are fixed.
TEST(Open, ReadOnlyDatabaseIsRefusedBeforeAnythingIsRead) {
    TempDir dir;
    auto path = dir.path() / "tasks.sqlite3";
    {
        auto store = Store::open(path);
        ASSERT_TRUE(store);
        ASSERT_TRUE(store->create_with_notes("kept", "", std::nullopt, ListChoice::Now));
    }
    // SQLite removes the side files when the last connection closes. This has to hold here, or the
    // later checks could not tell which open had left the files behind.
    ASSERT_FALSE(exists(path.string() + "-shm"));
    constexpr std::string_view message = "The database file is read-only; check its permissions.";
    // The "file:" form with mode=ro makes SQLite open the file read-only even though its
    // permissions allow writing. This half of the test therefore also works for root.
    auto read_only = Store::open("file:" + path.string() + "?mode=ro");
    ASSERT_FALSE(read_only);
    EXPECT_EQ(read_only.error().chain(), message);
    EXPECT_FALSE(exists(path.string() + "-shm"));
    EXPECT_FALSE(exists(path.string() + "-wal"));
    // Write protection only holds for users other than root.
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
        auto protected_file = Store::open(path);
        ASSERT_FALSE(protected_file);
        EXPECT_EQ(protected_file.error().chain(), message);
        EXPECT_FALSE(exists(path.string() + "-shm"));
        // Write access has to come back before the last open below, which is expected to succeed.
        ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    }
    auto store = Store::open(path);
    ASSERT_TRUE(store) << store.error().chain();
    // The task from the start is still there, so the refused opens did the data no harm.
    EXPECT_EQ(store->tasks().size(), 1u);
}

TEST(Open, NewerSyncSchemaIsRefusedAndLeftUnchanged) {
    TempDir dir;
    auto path = dir.path() / "tasks.sqlite3";
    ASSERT_TRUE(Store::open(path));
    // Both are above the current 5. As text, "12" sorts before "5", so a check that compared
    // strings would let it through; "6" alone would not show that.
    for (auto version : { "6", "12" }) {
        {
            auto connection = connect(path);
            ASSERT_TRUE(connection.execute(
                fmt::format("UPDATE sync_meta SET value = '{}' WHERE key = 'schema_version'", version)));
        }
        // The schema cookie is read after the version was changed, so the later comparison covers
        // only what the refused open did.
        auto before = connect(path);
        auto schema = query_int(before, "PRAGMA schema_version");
        auto store = Store::open(path);
        ASSERT_FALSE(store);
        EXPECT_EQ(store.error().chain(), "This database was written by a newer version of The Quenza.");
        auto after = connect(path);
        EXPECT_EQ(query_int(after, "PRAGMA schema_version"), schema);
        EXPECT_EQ(query_text(after, "SELECT value FROM sync_meta WHERE key = 'schema_version'"), version);
        EXPECT_EQ(backup_count(dir.path()), 0u);
    }
}

// Rows written by other software (or synced from a damaged copy) fail the open with a message
// instead of ending the program.
TEST(Open, OutOfRangeListValueIsAnErrorNotAnAbort) {
    TempDir dir;
    auto path = dir.path() / "tasks.sqlite3";
    // Declared outside the block because the expected message names the task after the store is
    // closed.
    std::int64_t id = 0;
    {
        auto store = Store::open(path);
        ASSERT_TRUE(store);
        id = store->create_with_notes("damaged", "", std::nullopt, ListChoice::Now).value();
    }
    {
        auto connection = connect(path);
        ASSERT_TRUE(connection.execute("PRAGMA ignore_check_constraints = ON"));
        ASSERT_TRUE(connection.execute(fmt::format("UPDATE tasks SET list = 7 WHERE id = {}", id)));
    }
    auto store = Store::open(path);
    ASSERT_FALSE(store);
    EXPECT_EQ(store.error().chain(),
              fmt::format("Task {} has the list value 7, which is neither 0 nor 1", id));
}

// The part a window draws first: every project, only the picked tasks, and connections that
// refuse writes and see one state while the pick reads; the whole read after it is what
// Store::open reads.
TEST(Open, PartHoldsThePickedTasksAndWritesNothingWholeReadMatchesOpen) {
    TempDir dir;
    auto path = dir.path() / "tasks.sqlite3";
    {
        auto store = Store::open(path);
        ASSERT_TRUE(store);
        auto project = store->create_subproject("Garden", std::nullopt);
        ASSERT_TRUE(project);
        for (int i = 0; i < 6; ++i) {
            // Odd numbers go into Garden, so tasks 1, 3 and 5 have a project and 0, 2 and 4 have
            // none.
            ASSERT_TRUE(store->create_with_notes(fmt::format("Task {}", i), "", i % 2 ? *project : std::optional<std::int64_t>(),
                                                 ListChoice::Now));
        }
    }
    {
        // Written with capture off: no sync id until the whole read maps it.
        auto other = connect(path);
        // The rank of 100 puts this task ahead of the six others. Capture is switched on again in
        // the same call, so later writes are recorded as usual.
        ASSERT_TRUE(other.execute("UPDATE sync_control SET capture = 0; "
                                  "INSERT INTO tasks(title, all_rank) VALUES('Unmapped', 100); "
                                  "UPDATE sync_control SET capture = 1;"));
    }
    auto opening = Opening::open(path);
    ASSERT_TRUE(opening) << opening.error().chain();
    auto writer = connect(path);
    auto part = opening->read_part([&](const Store& projects, Opening::PartReads& reads) {
        // The callback is given a store that has the projects but no tasks yet, so the choice of
        // tasks can depend on the projects.
        EXPECT_EQ(projects.projects().size(), 1u);
        EXPECT_TRUE(projects.tasks().empty());
        // While the pick reads, nothing commits, so its readers agree.
        EXPECT_FALSE(writer.execute("INSERT INTO tasks(title) VALUES('Meanwhile')"));
        auto reader = reads.reader().value();
        // The six created tasks and the unmapped one.
        EXPECT_EQ(query_int(reader, "SELECT count(*) FROM tasks"), 7);
        EXPECT_FALSE(reader.execute("INSERT INTO tasks(title) VALUES('Through a reader')"));
        // Four rows match the condition: Unmapped, then tasks 5, 3 and 1 by falling rank. The
        // limit of 3 drops Task 1, which gives the order checked below.
        return Store::read_tasks_where(reads.connection(),
                                       "WHERE project_id IS NOT NULL OR title = 'Unmapped' "
                                       "ORDER BY all_rank DESC LIMIT 3");
    });
    ASSERT_TRUE(part) << part.error().chain();
    // The lock went with the pick.
    EXPECT_TRUE(writer.execute("INSERT INTO preferences VALUES('after', 'the part')"));
    ASSERT_EQ(part->tasks().size(), 3u);
    EXPECT_EQ(part->tasks()[0].title, "Unmapped");
    // Reading a part writes nothing, so the missing sync id stays empty here. The mapped tasks
    // beside it do have theirs.
    EXPECT_EQ(part->tasks()[0].sid, "");
    EXPECT_EQ(part->tasks()[1].title, "Task 5");
    EXPECT_EQ(part->tasks()[2].title, "Task 3");
    EXPECT_FALSE(part->tasks()[1].sid.empty());
    EXPECT_EQ(part->projects().size(), 1u);

    auto check = connect(path);
    // Counted before the two refused edits, so that the comparison after the whole read covers
    // both of them.
    auto task_count = query_int(check, "SELECT count(*) FROM tasks");
    EXPECT_FALSE(part->create_with_notes("Refused", "", std::nullopt, ListChoice::Now));
    EXPECT_FALSE(part->toggle_many({ part->tasks()[0].id }));

    // Called on an rvalue, so the opening is used up by this; it comes after the part and is not
    // touched again.
    auto whole = std::move(*opening).read_all();
    ASSERT_TRUE(whole) << whole.error().chain();
    auto reopened = Store::open(path);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(whole->tasks(), reopened->tasks());
    // The first task is again Unmapped, because of its rank. It has a sync id now, so the whole
    // read did the mapping that the part left out.
    EXPECT_FALSE(whole->tasks()[0].sid.empty());
    EXPECT_EQ(whole->projects(), reopened->projects());
    EXPECT_EQ(query_int(check, "SELECT count(*) FROM tasks"), task_count);
    // Had the refused toggle reached the file, one task would be completed here.
    EXPECT_EQ(query_int(check, "SELECT count(*) FROM tasks WHERE completed IS NOT NULL"), 0);
    // The whole store writes as any store does.
    EXPECT_TRUE(whole->create_with_notes("Written", "", std::nullopt, ListChoice::Now));
}

} // namespace
} // namespace quenza::store::testing
