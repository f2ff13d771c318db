// The store's connection waits for the worker's write lock instead of failing: an autosave
// typed while the longest write of a large pull holds the lock goes through.

#include <atomic>
#include <chrono>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/sqlite_busy_waits.h"
#include "core/replica/replica.h"
#include "core/replica/transport/http_transport.h"
#include "core/store/store.h"
#include "tests/support/fake_sync_service.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace quenza;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

#if defined(__SANITIZE_ADDRESS__)
#define QUENZA_SLOW_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUENZA_SLOW_BUILD 1
#endif
#endif

// A pull large enough that its apply holds the write lock for a while, so that the autosave
// surely meets it. Whether the apply ends within the store's second of waiting is a speed goal
// (sync_bench); here the store waits as long as it takes. A sanitizer build writes several
// times slower, so a smaller pull holds the lock as long there.
#ifdef QUENZA_SLOW_BUILD
constexpr int task_count = 1'000;
#else
constexpr int task_count = 10'000;
#endif

Json task_fields(int n) {
    return Json { { "title", fmt::format("Task number {}", n) },
                  { "notes", "some notes" },
                  { "project_id", nullptr },
                  { "list", "now" },
                  { "started", false },
                  { "flagged", false },
                  { "pinged", false },
                  { "ping_at", nullptr },
                  { "all_rank", n },
                  { "project_rank", n },
                  { "completed", nullptr },
                  { "completed_at", nullptr },
                  { "deleted", nullptr },
                  { "deleted_at", nullptr },
                  { "deleted_with_project", nullptr } };
}

// Whether another connection holds the write lock right now.
bool write_lock_held(base::sqlite::Connection& probe) {
    auto begun = probe.execute("BEGIN IMMEDIATE");
    if (!begun) {
        return true;
    }
    (void)probe.execute("ROLLBACK");
    return false;
}

TEST(StoreLock, AnAutosaveDuringTheApplyOfALargePullSucceeds) {
    test_support::FakeSyncService service;
    service.add_account("42", "t42");
    for (int n = 0; n < task_count; ++n) {
        service.create("42", "task", fmt::format("00000000-0000-4000-8000-{:012d}", n), task_fields(n));
    }
    test_support::TempDir dir;
    auto path = dir.file("device.sqlite3");
    auto store = store::Store::open(path);
    ASSERT_TRUE(store) << store.error().chain();
    auto id = store->create_with_notes("Draft", "", std::nullopt, store::ListChoice::Now);
    ASSERT_TRUE(id);
    ASSERT_TRUE(replica::Replica::import_guest(path, "42"));

    std::atomic<bool> pulled { false };
    std::optional<base::Error> failure;
    std::thread worker([&] {
        auto transport = sync::HttpTransport::create(service.origin(), "t42");
        auto handle = replica::Replica::open(path, "42");
        if (!transport || !handle) {
            failure = base::Error("could not open the replica");
            pulled = true;
            return;
        }
        auto cycled = handle->cycle(*transport);
        if (!cycled) {
            failure = cycled.error();
        }
        pulled = true;
    });
    // The apply is the one write after the last page of the pull.
    auto probe = base::sqlite::Connection::open(path).value();
    auto pages = [&] {
        size_t count = 0;
        for (const auto& request : service.requests()) {
            count += request.method == "GET";
        }
        return count;
    };
    while (!pulled && pages() < task_count / 100) {
        std::this_thread::sleep_for(1ms);
    }
    while (!pulled && !write_lock_held(probe)) {
    }
    store->connection().set_busy_timeout(10min);
    base::sqlite::BusyWaits waits;
    auto saved = store->autosave_task_title(*id, "Draft, typed on");
    worker.join();
    ASSERT_FALSE(failure) << failure->chain();
    EXPECT_EQ(waits.on_this_thread(), 1u) << "the autosave did not meet the apply";
    EXPECT_TRUE(saved) << saved.error().chain();

    ASSERT_TRUE(store->refresh_from_sync());
    EXPECT_EQ(store->tasks().size(), size_t { task_count + 1 });
    EXPECT_EQ(store->task(*id)->title, "Draft, typed on");
}

} // namespace
