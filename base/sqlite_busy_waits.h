#pragma once

// Waiting for another connection's lock. A connection given a busy timeout sleeps and tries
// again, in the steps SQLite's own busy timeout takes, and counts every wait it begins. Tests
// read the counts through BusyWaits to tell whether a statement waited for a lock, or did not,
// without timing it:
//
//     base::sqlite::BusyWaits waits;
//     write_under_a_lock();
//     EXPECT_EQ(waits.on_this_thread(), 0u);

#include <chrono>
#include <cstdint>

struct sqlite3;

namespace base::sqlite {

// Lets the connection's statements wait up to `timeout` for a lock before failing with
// "database is locked"; zero or less fails at once, without waiting.
void set_busy_wait(sqlite3* db, std::chrono::milliseconds timeout);

// The waits begun since it was made: a wait is a statement that found the database locked and
// began to sleep for it, however many tries it then took.
class BusyWaits {
public:
    BusyWaits();

    // By statements run on the thread that made this one; read on that thread.
    std::uint64_t on_this_thread() const;
    // By statements run on any thread; may be read from any thread.
    std::uint64_t in_process() const;

private:
    std::uint64_t m_on_this_thread_before { 0 };
    std::uint64_t m_in_process_before { 0 };
};

} // namespace base::sqlite
