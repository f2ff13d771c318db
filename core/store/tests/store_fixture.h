#pragma once

// Test helpers: a temporary folder removed at the end of the test, a store opened in it,
// and a second connection to the same file standing in for the sync worker.

#include <gtest/gtest.h>

#include <functional>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <unistd.h>

#include "base/sqlite.h"
#include "base/sqlite_busy_waits.h"
#include "core/store/store.h"

namespace quenza::store::testing {

class TempDir {
public:
    TempDir() {
        static std::atomic<int> counter { 0 };
        m_path = std::filesystem::temp_directory_path() /
                 ("quenza-store-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

inline std::int64_t fixed_now = 1'700'000'000;

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = Store::open(database());
        ASSERT_TRUE(opened) << opened.error().chain();
        m_store.emplace(std::move(*opened));
        m_store->set_clock([] { return fixed_now; });
    }

    Store& store() { return *m_store; }
    std::filesystem::path database() const { return m_dir.path() / "tasks.sqlite3"; }

    // Another connection to the same file, as the sync worker would hold it.
    base::sqlite::Connection worker() {
        auto connection = base::sqlite::Connection::open(database().string());
        EXPECT_TRUE(connection);
        connection->set_busy_timeout(std::chrono::seconds(5));
        return std::move(*connection);
    }

    void worker_run(const std::string& sql) {
        auto connection = worker();
        auto result = connection.execute(sql);
        ASSERT_TRUE(result) << result.error().chain();
    }

    std::int64_t worker_int(const std::string& sql) {
        auto connection = worker();
        auto statement = connection.prepare(sql);
        EXPECT_TRUE(statement);
        auto row = statement->step();
        EXPECT_TRUE(row && *row) << sql;
        return statement->column_int64(0);
    }

    std::int64_t create(std::string_view title, std::optional<std::int64_t> project = std::nullopt,
                        ListChoice list = ListChoice::Now) {
        auto id = store().create_with_notes(title, "", project, list);
        EXPECT_TRUE(id) << id.error().chain();
        return id.value_or(0);
    }

    std::int64_t create_project(std::string_view name, std::optional<std::int64_t> parent = std::nullopt) {
        auto id = store().create_subproject(name, parent);
        EXPECT_TRUE(id) << id.error().chain();
        return id.value_or(0);
    }

    const Task& task(std::int64_t id) {
        auto* found = store().task(id);
        EXPECT_NE(found, nullptr);
        return *found;
    }

    const Project& project(std::int64_t id) {
        auto* found = store().project(id);
        EXPECT_NE(found, nullptr);
        return *found;
    }

    // The titles of the cached tasks, in cache order.
    std::vector<std::string> titles() {
        std::vector<std::string> result;
        for (auto& t : store().tasks()) {
            result.push_back(t.title);
        }
        return result;
    }

    TempDir m_dir;
    std::optional<Store> m_store;
};

// Runs `write` while `holder` holds the write lock with `held` done in it, and commits that as
// soon as `write` has begun to wait for the lock (or has returned without waiting, which
// fails): that the write waits, and then sees the holder's commit, is under test, not how long
// a lock may be held. Gives `write`'s result.
template<typename Write>
auto write_while_held(base::sqlite::Connection holder, const std::string& held, Write write) {
    std::promise<void> locked;
    std::atomic<bool> returned { false };
    base::sqlite::BusyWaits waits;
    std::thread holding([&] {
        EXPECT_TRUE(holder.execute("BEGIN IMMEDIATE"));
        EXPECT_TRUE(holder.execute(held));
        locked.set_value();
        while (waits.in_process() == 0 && !returned) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(holder.execute("COMMIT"));
    });
    locked.get_future().wait();
    auto result = write();
    returned = true;
    holding.join();
    EXPECT_GE(waits.on_this_thread(), 1u) << "the write did not wait for the lock";
    return result;
}

#define EXPECT_OK(expr)                                                                                      \
    do {                                                                                                     \
        auto&& result_ = (expr);                                                                             \
        EXPECT_TRUE(result_) << #expr << ": " << result_.error().chain();                                    \
    } while (false)

#define EXPECT_FAILS_WITH(expr, text)                                                                        \
    do {                                                                                                     \
        auto&& result_ = (expr);                                                                             \
        ASSERT_FALSE(result_) << #expr << " succeeded";                                                      \
        EXPECT_EQ(result_.error().chain(), text);                                                            \
    } while (false)

} // namespace quenza::store::testing
