// Another process holds the database (an sqlite3 shell in BEGIN EXCLUSIVE): a key that edits
// gives up after the store's second of waiting and the window says why, instead of freezing
// until the lock is gone. The holder lets go once the key has been handled, or after 3 s.

#include <future>
#include <thread>

#include "app/main_window/tests/main_window_fixture.h"
#include "base/sqlite.h"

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
        done.get_future().wait_for(std::chrono::seconds(3));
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

} // namespace
} // namespace quenza
