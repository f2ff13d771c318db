// Another process holds the database (an sqlite3 shell in BEGIN EXCLUSIVE): a key that edits
// gives up after the store's second of waiting and the window says why, instead of freezing
// until the lock is gone; typing goes on without waiting on every key, keeps showing what was
// typed, and is written once the lock is gone.

#include <chrono>
#include <future>
#include <thread>

#include "app/main_window/tests/database_lock.h"
#include "app/main_window/tests/main_window_fixture.h"
#include "base/sqlite.h"
#include "base/sqlite_busy_waits.h"

namespace quenza {
namespace {

TEST_F(MainWindowTest, AnEditThatMeetsALongLockIsReportedWithoutWaitingForIt) {
    auto id = task("Water the plants");
    open();
    click_on("Now");
    click_on("Water the plants");
    std::promise<void> locked;
    std::promise<void> done;
    std::thread holder([&] {
        auto connection = base::sqlite::Connection::open(dir.file("tasks.sqlite3"));
        ASSERT_TRUE(connection);
        ASSERT_TRUE(connection->execute("BEGIN EXCLUSIVE"));
        locked.set_value();
        // Only ends a key that waits for the lock to end: the test then fails, late.
        done.get_future().wait_for(std::chrono::seconds(30));
        ASSERT_TRUE(connection->execute("ROLLBACK"));
    });
    locked.get_future().wait();
    keys("f");
    done.set_value();
    holder.join();
    EXPECT_FALSE(q().store.task(id)->flagged) << "waited for the lock to end";
    ASSERT_TRUE(q().error);
    EXPECT_EQ(*q().error, "Couldn\u2019t save: database is locked");
    EXPECT_TRUE(labelled("Couldn\u2019t save: database is locked"));
    shot("locked@1x");

    keys("f");
    EXPECT_TRUE(q().store.task(id)->flagged);
    EXPECT_FALSE(q().error);
}

constexpr const char* locked_line = "Couldn\u2019t save: database is locked";

class LockedTypingTest : public MainWindowTest {
public:
    std::optional<std::string> stored_title(std::int64_t id) {
        return stored(dir.file("tasks.sqlite3"), fmt::format("SELECT title FROM tasks WHERE id = {}", id));
    }
    // Types a new title into the open card while another process holds the database: no key
    // waits for the lock, not even the first to meet it.
    void retitle_under(DatabaseLock&, const char* title) {
        base::sqlite::BusyWaits waits;
        keys("cmd-a");
        type(title);
        EXPECT_EQ(waits.on_this_thread(), 0u) << "the keys waited for the lock";
        ASSERT_TRUE(q().error);
        EXPECT_EQ(*q().error, locked_line);
        EXPECT_TRUE(labelled(locked_line));
    }
};

TEST_F(LockedTypingTest, TypingUnderALockIsWrittenWhenTheCardClosesAfterIt) {
    auto id = task("Water the plants");
    open();
    click_on("Now");
    click_on("Water the plants", {}, 2);
    ASSERT_EQ(q().editing_task, id);
    DatabaseLock lock(dir.file("tasks.sqlite3"));
    retitle_under(lock, "feed the cat at noon");
    EXPECT_EQ(stored_title(id), "Water the plants");

    lock.release();
    keys("enter");
    EXPECT_FALSE(q().editing_task);
    EXPECT_EQ(stored_title(id), "feed the cat at noon");
    EXPECT_FALSE(q().error);
    EXPECT_TRUE(labelled("feed the cat at noon"));

    // One step, as typing that met no lock.
    keys("cmd-z");
    EXPECT_EQ(stored_title(id), "Water the plants");
    EXPECT_TRUE(labelled("Water the plants"));
}

TEST_F(LockedTypingTest, ACardClosedUnderALockKeepsShowingTheTypingUntilTheNextEditWritesIt) {
    auto id = task("Water the plants");
    open();
    click_on("Now");
    click_on("Water the plants", {}, 2);
    DatabaseLock lock(dir.file("tasks.sqlite3"));
    retitle_under(lock, "feed the cat at noon");
    keys("enter");
    EXPECT_FALSE(q().editing_task);
    EXPECT_TRUE(labelled("feed the cat at noon"));
    EXPECT_FALSE(labelled("Water the plants"));
    shot("locked-typing@1x");
    EXPECT_EQ(stored_title(id), "Water the plants");

    lock.release();
    keys("f");
    EXPECT_EQ(stored_title(id), "feed the cat at noon");
    EXPECT_TRUE(q().store.task(id)->flagged);
    EXPECT_FALSE(q().error);
    // The typing is its own step, before the flag's.
    keys("cmd-z");
    EXPECT_FALSE(q().store.task(id)->flagged);
    EXPECT_EQ(stored_title(id), "feed the cat at noon");
    keys("cmd-z");
    EXPECT_EQ(stored_title(id), "Water the plants");
}

} // namespace
} // namespace quenza
