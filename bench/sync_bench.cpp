// The sync engine against the fake sync service on loopback: the first upload of 10,000 tasks
// in 200 projects, one pull of 10,000 changed items, one cycle with nothing to do, a second
// device's first pull of everything, and how long the worker keeps the store's connection
// waiting for the write lock meanwhile.

#include <atomic>
#include <chrono>
#include <thread>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "core/replica/replica.h"
#include "core/replica/transport/http_transport.h"
#include "core/store/store.h"
#include "tests/support/fake_sync_service.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace quenza;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int project_count = 200;
constexpr int task_count = 10'000;
constexpr double lock_goal_ms = 250;

// Writes like the main thread does (busy timeout 1 s) and keeps the longest wait.
class LockProbe {
public:
    explicit LockProbe(const std::string& path) {
        m_thread = std::thread([this, path] {
            auto connection = base::sqlite::Connection::open(path).value();
            connection.set_busy_timeout(1s);
            while (!m_stop) {
                auto start = Clock::now();
                (void)connection.execute("INSERT OR REPLACE INTO preferences VALUES('bench.probe', 'x')");
                double waited = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                m_longest = std::max(m_longest.load(), waited);
                std::this_thread::sleep_for(2ms);
            }
        });
    }
    ~LockProbe() { stop(); }
    double stop() {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
        return m_longest;
    }

private:
    std::atomic<bool> m_stop { false };
    std::atomic<double> m_longest { 0 };
    std::thread m_thread;
};

struct World {
    test_support::TempDir dir;
    test_support::FakeSyncService service;
    std::string path = dir.file("tasks.sqlite3");
    double longest_lock_ms = 0;
    double upload_lock_ms = 0;
    double pull_lock_ms = 0;
    double upload_hold_ms = 0;
    double pull_hold_ms = 0;
    double noop_hold_ms = 0;
    double noop_lock_ms = 0;
    double second_lock_ms = 0;
    double second_hold_ms = 0;
    // The longest apply transaction of the current phase, timed inside the worker.
    double phase_hold_ms = 0;

    World() {
        service.add_account("42", "t42");
        { auto store = store::Store::open(path).value(); }
        if (!replica::Replica::import_guest(path, "42")) {
            throw std::runtime_error("import failed");
        }
        auto connection = base::sqlite::Connection::open(path).value();
        (void)connection.execute("BEGIN");
        for (int p = 0; p < project_count; ++p) {
            (void)connection.run("INSERT INTO projects(title, position) VALUES(?1, ?2)",
                                 fmt::format("Project {}", p), p);
        }
        for (int t = 0; t < task_count; ++t) {
            (void)connection.run("INSERT INTO tasks(title, notes, project_id, all_rank, project_rank) "
                                 "VALUES(?1, ?2, ?3, ?4, ?4)",
                                 fmt::format("Task number {}", t), "some notes", t % project_count + 1, t);
        }
        (void)connection.execute("COMMIT");
    }

    void cycle() {
        auto transport = sync::HttpTransport::create(service.origin(), "t42").value();
        auto handle = replica::Replica::open(path, "42").value();
        auto result = handle.cycle(transport);
        if (!result) {
            throw std::runtime_error(result.error().chain());
        }
        phase_hold_ms = std::max(phase_hold_ms,
                                 std::chrono::duration<double, std::milli>(handle.last_apply_hold()).count());
    }

    int64_t pending() {
        auto connection = base::sqlite::Connection::open(path).value();
        auto statement = connection.prepare("SELECT count(*) FROM sync_journal").value();
        (void)statement.step();
        return statement.column_int64(0);
    }

    // Runs `fn` with the probe writing alongside; returns the probe's longest wait.
    template<typename Fn> double probed(Fn&& fn) {
        phase_hold_ms = 0;
        LockProbe probe(path);
        fn();
        double longest = probe.stop();
        longest_lock_ms = std::max(longest_lock_ms, longest);
        return longest;
    }
};

World& world() {
    static World instance;
    return instance;
}

void InitialUpload(benchmark::State& state) {
    int cycles = 0;
    for (auto _ : state) {
        world().upload_lock_ms = world().probed([&] {
            while (world().pending() > 0) {
                world().cycle();
                ++cycles;
            }
        });
        world().upload_hold_ms = world().phase_hold_ms;
        state.counters["lock_ms"] = world().upload_lock_ms;
        state.counters["hold_ms"] = world().upload_hold_ms;
    }
    state.counters["cycles"] = cycles;
    state.counters["items"] = static_cast<double>(world().service.items("42").size());
}

void PullOfChangedItems(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        for (const auto& item : world().service.items("42")) {
            if (item.kind == "task") {
                world().service.patch(
                    "42", "task", item.id,
                    { { "title", item.fields["title"].get<std::string>() + " (changed)" } });
            }
        }
        state.ResumeTiming();
        world().pull_lock_ms = world().probed([] { world().cycle(); });
        world().pull_hold_ms = world().phase_hold_ms;
        state.counters["lock_ms"] = world().pull_lock_ms;
        state.counters["hold_ms"] = world().pull_hold_ms;
    }
}

void CycleWithNothingToDo(benchmark::State& state) {
    for (auto _ : state) {
        double waited = world().probed([] { world().cycle(); });
        world().noop_lock_ms = std::max(world().noop_lock_ms, waited);
        world().noop_hold_ms = std::max(world().noop_hold_ms, world().phase_hold_ms);
        state.counters["lock_ms"] = world().noop_lock_ms;
        state.counters["hold_ms"] = world().noop_hold_ms;
    }
}

// A second device's first pull: every item is new to it and gets its local id under the lock.
void FirstPullOnASecondDevice(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::string second = world().dir.file("second.sqlite3");
        { auto store = store::Store::open(second).value(); }
        if (!replica::Replica::import_guest(second, "42")) {
            throw std::runtime_error("import failed");
        }
        state.ResumeTiming();
        LockProbe probe(second);
        auto transport = sync::HttpTransport::create(world().service.origin(), "t42").value();
        auto handle = replica::Replica::open(second, "42").value();
        if (auto result = handle.cycle(transport); !result) {
            throw std::runtime_error(result.error().chain());
        }
        world().second_lock_ms = probe.stop();
        world().second_hold_ms = std::chrono::duration<double, std::milli>(handle.last_apply_hold()).count();
        state.counters["lock_ms"] = world().second_lock_ms;
        state.counters["hold_ms"] = world().second_hold_ms;
    }
}

BENCHMARK(InitialUpload)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PullOfChangedItems)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CycleWithNothingToDo)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FirstPullOnASecondDevice)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The probe's longest wait is how long the store's connection would have been kept from
    // writing; past 1 s its busy timeout gives up and the user's edit fails. SQLite's busy
    // handler sleeps in steps, so the wait is quantised; the hold time of the apply transaction,
    // timed in the worker, is the exact figure behind it.
    auto goal = [](const char* name, double measured) {
        fmt::print("goal {}: {:.1f} ms (target < {} ms) {}\n", name, measured, lock_goal_ms,
                   measured < lock_goal_ms ? "ok" : "MISSED");
    };
    goal("write-lock wait during a cycle with nothing to do at 10000 tasks", world().noop_lock_ms);
    goal("write-lock wait during a pull of 10000 changed items", world().pull_lock_ms);
    goal("write-lock hold of the apply transaction of a pull of 10000 changed items", world().pull_hold_ms);
    goal("write-lock wait during the initial upload of 10000 tasks", world().upload_lock_ms);
    goal("write-lock hold of the apply transaction of a cycle with nothing to do", world().noop_hold_ms);
    goal("write-lock hold of an apply transaction of the initial upload", world().upload_hold_ms);
    goal("write-lock wait during a second device's first pull of 10000 tasks", world().second_lock_ms);
    goal("write-lock hold of the apply transaction of a second device's first pull", world().second_hold_ms);
    return 0;
}
