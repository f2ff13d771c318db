/*
 * Runs the SQLite wrapper against real databases, mostly files in a directory made for each test,
 * so that locks, read-only opens and bad files behave as they do in use. Tests about locking open
 * the same path twice: one connection holds the write lock while the other meets it. Failures are
 * compared with the engine's exact message, since callers receive that text unchanged. The
 * statement cache is tested last, on an in-memory database.
 */
#include "base/sqlite.h"
#include "base/sqlite_busy_waits.h"
#include "base/sqlite_statement_cache.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

#include "base/uuid.h"

namespace {

using base::sqlite::ColumnInfo;
using base::sqlite::Connection;
using base::sqlite::OpenFlags;
using base::sqlite::Statement;
using base::sqlite::TransactionMode;
using namespace std::chrono_literals;

class SqliteTest : public testing::Test {
protected:
    void SetUp() override {
        // A fresh uuid gives each test its own directory, so tests running at the same time don't
        // share files or locks.
        m_dir = std::filesystem::temp_directory_path() / ("quenza-sqlite-" + base::uuid_v4());
        std::filesystem::create_directories(m_dir);
    }
    // Runs after the test body has returned, so its local connections are closed before their
    // files are removed.
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string path(const std::string& name = "test.sqlite") const { return (m_dir / name).string(); }

    Connection open(const std::string& name = "test.sqlite") const {
        auto connection = Connection::open(path(name));
        // EXPECT rather than ASSERT, because ASSERT returns without a value and so needs a void
        // function.
        EXPECT_TRUE(connection) << connection.error().chain();
        return std::move(connection).value();
    }

    int64_t count(Connection& db, std::string_view table) {
        // A table name can't be a bound parameter, so it is pasted into the SQL; pass only fixed,
        // plain names. The statement is destroyed on return, which ends the read that its one step
        // began.
        auto statement = db.prepare(fmt::format("SELECT count(*) FROM {}", table)).value();
        EXPECT_TRUE(statement.step().value());
        return statement.column_int64(0);
    }

    std::filesystem::path m_dir;
};

TEST_F(SqliteTest, BindsAndReadsEveryType) {
    auto db = open();
    // The column has no declared type, so SQLite stores each value in the type it was bound with,
    // and typeof can report it.
    ASSERT_TRUE(db.execute("CREATE TABLE t (v)"));
    // The length is explicit because the literal alone would end at the NUL and leave just "a".
    const std::string with_nul("a\0b", 3);
    const std::string owned = "owned";
    const std::optional<std::int64_t> some_int = 7;
    const std::optional<std::string> no_text;

    auto insert = db.prepare("INSERT INTO t (rowid, v) VALUES (?1, ?2)").value();
    // Taking the value as auto keeps its type, so each call below reaches the bind overload for
    // that type. An ASSERT in here leaves only the lambda, not the test.
    auto add = [&](int row, auto value) {
        ASSERT_TRUE(insert.bind(1, row));
        ASSERT_TRUE(insert.bind(2, value));
        ASSERT_TRUE(insert.run());
        insert.reset();
    };
    add(1, std::numeric_limits<std::int64_t>::min());
    add(2, 42);
    add(3, 2.5);
    // A bool goes through the integral template and is stored as the integer 1.
    add(4, true);
    add(5, std::string_view(with_nul));
    add(6, owned);
    add(7, "literal");
    add(8, std::nullopt);
    add(9, some_int);
    add(10, no_text);
    add(11, static_cast<const char*>(nullptr));
    // This view's data pointer is null, yet it must be stored as an empty text and not as NULL;
    // row 12 is checked for that at the end.
    add(12, std::string_view());

    auto read = db.prepare("SELECT typeof(v), v FROM t WHERE rowid = ?1").value();
    // Every call returns the same statement moved to another row, so use a row before asking for
    // the next one.
    auto row = [&](int id) -> const Statement& {
        // SQLite refuses to bind to a statement that is standing on a row, so the rewind comes
        // first.
        read.reset();
        EXPECT_TRUE(read.bind(1, id));
        EXPECT_TRUE(read.step().value());
        return read;
    };
    EXPECT_EQ(row(1).column_int64(1), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(row(2).column_optional_int64(1), 42);
    EXPECT_EQ(row(3).column_double(1), 2.5);
    EXPECT_EQ(row(3).column_optional_double(1), 2.5);
    EXPECT_EQ(row(4).column_int64(1), 1);
    EXPECT_EQ(row(5).column_text(0), "text");
    EXPECT_EQ(row(5).column_text(1), with_nul);
    EXPECT_EQ(row(5).column_text_view(1), with_nul);
    // A number read as text is converted first, so the view's size is the text's.
    EXPECT_EQ(row(2).column_text_view(1), "42");
    EXPECT_EQ(row(6).column_optional_text(1), "owned");
    EXPECT_EQ(row(7).column_text(1), "literal");
    // Three ways to bind NULL: std::nullopt, an empty optional and a null pointer.
    for (int id : { 8, 10, 11 }) {
        const auto& null_row = row(id);
        EXPECT_TRUE(null_row.column_is_null(1)) << id;
        EXPECT_EQ(null_row.column_optional_text(1), std::nullopt) << id;
        EXPECT_EQ(null_row.column_optional_int64(1), std::nullopt) << id;
        EXPECT_EQ(null_row.column_optional_double(1), std::nullopt) << id;
        // The plain text readers give "" for NULL too, so only the null test or the optional
        // readers tell these rows from row 12.
        EXPECT_EQ(null_row.column_text(1), "") << id;
        EXPECT_EQ(null_row.column_text_view(1), "") << id;
    }
    EXPECT_EQ(row(9).column_int64(1), 7);
    EXPECT_EQ(row(12).column_text(0), "text");
    EXPECT_FALSE(row(12).column_is_null(1));
}

TEST_F(SqliteTest, BindAllAndReadingAllRows) {
    auto db = open();
    ASSERT_TRUE(db.execute("CREATE TABLE t (a INTEGER, b TEXT, c REAL); CREATE TABLE u (x)"));
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(db.run("INSERT INTO t VALUES (?1, ?2, ?3)", i, fmt::format("n{}", i), std::nullopt));
        // The table was empty and has no key of its own, so SQLite numbers the rows 1, 2, 3, in
        // step with column a.
        EXPECT_EQ(db.last_insert_rowid(), i);
    }
    // Matches a = 2 and a = 3, hence two changes; row 1 keeps its NULL in c, which the callback
    // below relies on.
    ASSERT_TRUE(db.run("UPDATE t SET c = ?1 WHERE a >= ?2", 0.5, 2));
    EXPECT_EQ(db.changes(), 2);

    auto select = db.prepare("SELECT a, b, c FROM t ORDER BY a").value();
    EXPECT_EQ(select.column_count(), 3);
    EXPECT_EQ(select.column_name(1), "b");
    auto names = select.map_rows([](const Statement& row) { return row.column_text(1); });
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, (std::vector<std::string> { "n1", "n2", "n3" }));

    // Runs again after finishing, and a failing row callback stops the loop with its error.
    int seen = 0;
    // Row 1 has NULL in c and passes; row 2 has 0.5 and fails, so seen ends at 2 and row 3 is
    // never read.
    auto stopped = select.for_each_row([&](const Statement& row) -> base::Result<void> {
        ++seen;
        if (row.column_optional_double(2)) {
            return base::fail("stopped at {}", row.column_int64(0));
        }
        return {};
    });
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().message(), "stopped at 2");
    EXPECT_EQ(seen, 2);

    auto single = db.prepare("SELECT b FROM t WHERE a = ?1").value();
    ASSERT_TRUE(single.bind_all(2));
    ASSERT_TRUE(single.step_row());
    EXPECT_EQ(single.column_text(0), "n2");
    // step_row left the statement on its row, so it must be rewound before it can take a new
    // value.
    single.reset();
    ASSERT_TRUE(single.bind_all(9));
    auto none = single.step_row();
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message(), "query returned no rows");

    // This SELECT has no parameters, so even ?1 is out of range. The failed loop above already
    // rewound it; otherwise SQLite would object to the bind itself.
    auto bad_index = select.bind_all(1);
    ASSERT_FALSE(bad_index);
    EXPECT_EQ(bad_index.error().message(), "column index out of range");
}

TEST_F(SqliteTest, FailuresCarryTheEnginesMessage) {
    auto db = open();
    ASSERT_TRUE(db.execute("CREATE TABLE t (x UNIQUE)"));
    // This row is what makes the later inserts of 1 break the UNIQUE constraint.
    ASSERT_TRUE(db.run("INSERT INTO t VALUES (1)"));

    struct Case {
        std::string_view sql;
        std::string_view message;
    };
    const Case cases[] = {
        { "SELEC 1", "near \"SELEC\": syntax error" },
        { "SELECT * FROM missing", "no such table: missing" },
        { "INSERT INTO t VALUES (1)", "UNIQUE constraint failed: t.x" },
        { "", "no SQL statement to prepare" },
        { "SELECT 1; SELECT 2", "more than one SQL statement to prepare" },
    };
    for (const auto& c : cases) {
        auto prepared = db.prepare(c.sql);
        // A syntax error or missing table shows up in prepare, a broken constraint only in run, so
        // the error is taken from whichever step failed.
        auto result = prepared ? prepared->run() : std::unexpected(prepared.error());
        ASSERT_FALSE(result) << c.sql;
        EXPECT_EQ(result.error().message(), c.message) << c.sql;
    }

    // 2 is new and 1 is a duplicate, so the message comes from the script's second statement.
    auto script = db.execute("INSERT INTO t VALUES (2); INSERT INTO t VALUES (1)");
    ASSERT_FALSE(script);
    EXPECT_EQ(script.error().message(), "UNIQUE constraint failed: t.x");
    // A comment after the semicolon doesn't count as a second statement.
    EXPECT_TRUE(db.prepare("SELECT 1; -- a trailing comment\n"));
}

TEST_F(SqliteTest, TransactionCommitsOrRollsBackWhenDropped) {
    auto db = open();
    ASSERT_TRUE(db.execute("CREATE TABLE t (x)"));
    {
        // Never committed: leaving the block destroys the guard, which rolls the insert back, so
        // the count stays 0.
        auto transaction = db.begin().value();
        EXPECT_TRUE(db.in_transaction());
        ASSERT_TRUE(db.run("INSERT INTO t VALUES (1)"));
    }
    EXPECT_FALSE(db.in_transaction());
    EXPECT_EQ(count(db, "t"), 0);

    {
        auto transaction = db.begin(TransactionMode::Immediate).value();
        ASSERT_TRUE(db.run("INSERT INTO t VALUES (2)"));
        ASSERT_TRUE(transaction.commit());
        // The transaction has already ended, so a second commit reports failure.
        EXPECT_FALSE(transaction.commit());
    }
    EXPECT_EQ(count(db, "t"), 1);

    // A guard moved out keeps the transaction; the moved-from guard rolls nothing back.
    std::optional<base::sqlite::Transaction> kept;
    {
        auto transaction = db.begin().value();
        ASSERT_TRUE(db.run("INSERT INTO t VALUES (3)"));
        kept.emplace(std::move(transaction));
    }
    EXPECT_TRUE(db.in_transaction());
    ASSERT_TRUE(kept->commit());
    // The rows holding 2 and 3; the 1 was rolled back.
    EXPECT_EQ(count(db, "t"), 2);
}

TEST_F(SqliteTest, BusyTimeoutEndsWithDatabaseIsLocked) {
    auto writer = open();
    // In WAL mode readers go on beside a writer, but two writers still exclude each other, which
    // is the conflict tested here.
    ASSERT_TRUE(writer.execute("PRAGMA journal_mode=WAL; CREATE TABLE t (x)"));
    auto other = open();
    other.set_busy_timeout(20ms);

    // Immediate takes the write lock at BEGIN rather than at the first write.
    auto transaction = writer.begin(TransactionMode::Immediate).value();
    ASSERT_TRUE(writer.run("INSERT INTO t VALUES (1)"));

    auto insert = other.run("INSERT INTO t VALUES (2)");
    ASSERT_FALSE(insert);
    EXPECT_EQ(insert.error().message(), "database is locked");
    auto begin = other.begin(TransactionMode::Immediate);
    ASSERT_FALSE(begin);
    EXPECT_EQ(begin.error().message(), "database is locked");
    // A BEGIN that failed must not leave the connection believing it is inside a transaction.
    EXPECT_FALSE(other.in_transaction());

    ASSERT_TRUE(transaction.commit());
    ASSERT_TRUE(other.run("INSERT INTO t VALUES (2)"));
    EXPECT_EQ(count(other, "t"), 2);
}

// A statement that meets another connection's write lock: without a busy timeout it fails at
// once and waits for nothing; with one it waits, counted once where it ran however many tries
// it takes, until the lock is gone or the timeout has passed.
TEST_F(SqliteTest, WaitsForALockAreCountedWhereTheyRan) {
    auto writer = open();
    ASSERT_TRUE(writer.execute("PRAGMA journal_mode=WAL; CREATE TABLE t (x)"));
    auto other = open();
    // Holds the write lock through both failed inserts below, until the commit near the end.
    auto transaction = writer.begin(TransactionMode::Immediate).value();

    // Zero removes the busy handler, so SQLite reports the lock without a sleep and neither count
    // moves.
    other.set_busy_timeout(0ms);
    base::sqlite::BusyWaits at_once;
    ASSERT_FALSE(other.run("INSERT INTO t VALUES (1)"));
    EXPECT_EQ(at_once.on_this_thread(), 0u);
    EXPECT_EQ(at_once.in_process(), 0u);

    // The handler sleeps 1, 2, 5 and 10 ms, 18 in all; the next 15 would pass 30, so it is cut to
    // 12. The call after that gives up. Five sleeps, but only the first raises the count.
    other.set_busy_timeout(30ms);
    base::sqlite::BusyWaits timed_out;
    auto insert = other.run("INSERT INTO t VALUES (2)");
    ASSERT_FALSE(insert);
    EXPECT_EQ(insert.error().message(), "database is locked");
    EXPECT_EQ(timed_out.on_this_thread(), 1u);

    // The lock is let go once the other thread has begun to wait: that statement goes through.
    other.set_busy_timeout(10min);
    // Made on this thread before the other starts: its process count takes in the other thread's
    // wait, while its own thread's count must stay 0.
    base::sqlite::BusyWaits waits;
    // Atomic because the loop below reads it while the thread runs. The plain variables beside it
    // are read only after the join.
    std::atomic<bool> returned { false };
    base::Result<void> inserted;
    std::uint64_t waits_there = 0;
    std::thread waiter([&] {
        // The per-thread count is thread_local, so it has to be both started and read on the
        // thread that waits.
        base::sqlite::BusyWaits there;
        inserted = other.run("INSERT INTO t VALUES (3)");
        waits_there = there.on_this_thread();
        returned = true;
    });
    // Without the second condition, an insert that returned without waiting would leave this loop
    // running forever.
    while (waits.in_process() == 0 && !returned) {
        std::this_thread::sleep_for(1ms);
    }
    // Must come before the join: the other thread is waiting for this lock, for up to ten minutes.
    ASSERT_TRUE(transaction.commit());
    waiter.join();
    EXPECT_TRUE(inserted) << inserted.error().chain();
    EXPECT_EQ(waits_there, 1u);
    EXPECT_EQ(waits.in_process(), 1u);
    EXPECT_EQ(waits.on_this_thread(), 0u);
    // Only the value 3 went in; the inserts of 1 and 2 failed, and the writer's transaction added
    // nothing.
    EXPECT_EQ(count(writer, "t"), 1);
}

TEST_F(SqliteTest, TableInfoDescribesColumnsOfAnyTableName) {
    auto db = open();
    // A quote inside a quoted SQL name is written twice, so the table's real name has one quote,
    // as in the lookups below.
    ASSERT_TRUE(db.execute(R"(CREATE TABLE "odd "")name" (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        title TEXT NOT NULL DEFAULT '',
        rank REAL,
        note))"));

    auto columns = db.table_info("odd \")name");
    ASSERT_TRUE(columns) << columns.error().chain();
    ASSERT_EQ(columns->size(), 4u);
    const auto& id = (*columns)[0];
    EXPECT_EQ(id.name, "id");
    EXPECT_EQ(id.type, "INTEGER");
    // The column's place in the primary key, counted from 1; columns outside the key have 0.
    EXPECT_EQ(id.pk, 1);
    const auto& title = (*columns)[1];
    EXPECT_EQ(title.cid, 1);
    EXPECT_TRUE(title.not_null);
    // The default is kept as SQL text, so an empty string shows as its two quote characters.
    EXPECT_EQ(title.default_value, "''");
    EXPECT_EQ(title.pk, 0);
    EXPECT_EQ((*columns)[2].type, "REAL");
    EXPECT_EQ((*columns)[3].type, "");
    EXPECT_EQ((*columns)[3].default_value, std::nullopt);

    EXPECT_EQ(db.has_column("odd \")name", "rank"), true);
    // The match is case-sensitive, although SQLite itself ignores case in column names.
    EXPECT_EQ(db.has_column("odd \")name", "RANK"), false);
    EXPECT_EQ(db.has_column("odd \")name", "missing"), false);
    // The name is looked up whole, as data: no table is called this, so the answer is false rather
    // than an error.
    EXPECT_EQ(db.has_column("t); DROP TABLE x; --", "id"), false);
    // An unknown table gives an empty list, not a failure.
    EXPECT_TRUE(db.table_info("missing")->empty());
}

TEST_F(SqliteTest, AFileThatIsNotADatabaseFailsAndStaysUntouched) {
    const std::string text = "These are my notes, not a database.\n";
    {
        // The block closes the stream, so the text is on disk before SQLite opens the file.
        std::ofstream file(path("notes.txt"));
        file << text;
    }
    auto opened = Connection::open(path("notes.txt"));
    // SQLite may not read the header until the first real access, so opening can succeed; the
    // error is taken from either step.
    base::Result<void> result = opened ? opened->execute("PRAGMA journal_mode=WAL; CREATE TABLE t (x)")
                                       : std::unexpected(opened.error());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "file is not a database");
    // Replacing the value destroys any open connection, so the file is checked after SQLite has
    // let go of it.
    opened = base::fail("closed");

    std::ifstream file(path("notes.txt"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), text);
}

TEST_F(SqliteTest, OpenFlagsDecideCreationAndWriting) {
    // These flags don't include creation, so a missing file is an error and none is left behind.
    auto missing = Connection::open(path("missing.sqlite"), OpenFlags::ReadWrite);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "unable to open database file");
    EXPECT_FALSE(std::filesystem::exists(path("missing.sqlite")));

    {
        // Creates the database and closes it at the end of the block, ready for the read-only
        // opens.
        auto db = open();
        ASSERT_TRUE(db.execute("CREATE TABLE t (x)"));
        EXPECT_EQ(db.path(), path());
    }
    auto read_only = Connection::open(path(), OpenFlags::ReadOnly).value();
    auto write = read_only.run("INSERT INTO t VALUES (1)");
    ASSERT_FALSE(write);
    EXPECT_EQ(write.error().message(), "attempt to write a readonly database");

    // The default flags allow writing, as the fixture shows, so here it is mode=ro in the URI that
    // makes the insert fail.
    auto uri = Connection::open("file:" + path() + "?mode=ro");
    ASSERT_TRUE(uri) << uri.error().chain();
    EXPECT_FALSE(uri->run("INSERT INTO t VALUES (1)"));
}

} // namespace

namespace base::sqlite {
namespace {

TEST(StatementCache, HandsBackTheSameStatementResetWithItsBindingsCleared) {
    auto db = Connection::open(":memory:").value();
    ASSERT_TRUE(
        db.execute("CREATE TABLE t (a INTEGER, b TEXT); INSERT INTO t VALUES (1, 'x'), (2, 'x'), (3, NULL)"));
    // Declared after the connection, so the cached statements are destroyed before it closes.
    StatementCache cache(db);

    // IS also matches NULL with NULL, which = never does, so an unbound ?1 counts the one row
    // where b is NULL.
    auto* first = cache.get("SELECT count(*) FROM t WHERE b IS ?1").value();
    ASSERT_TRUE(first->bind(1, "x"));
    // One step leaves the statement on its row, not finished, so the next get really has something
    // to rewind.
    ASSERT_TRUE(first->step().value());
    EXPECT_EQ(first->column_int64(0), 2);

    // Half-read and still bound: the next use starts over with NULL in place of "x".
    auto* again = cache.get("SELECT count(*) FROM t WHERE b IS ?1").value();
    EXPECT_EQ(again, first);
    ASSERT_TRUE(again->step().value());
    EXPECT_EQ(again->column_int64(0), 1);
    // A statement that can't be prepared comes back as an error from get, with the engine's
    // message.
    EXPECT_TRUE(cache.get("SELECT * FROM missing").error().message().starts_with("no such table"));
}

} // namespace
} // namespace base::sqlite
