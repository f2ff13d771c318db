// The sync engine against the fake sync service on loopback: the first upload of 10,000 tasks
// in 200 projects, one pull of 10,000 changed items, one cycle with nothing to do, a second
// device's first pull of everything, and how long the worker keeps the store's connection
// waiting for the write lock meanwhile. Each measurement runs 5 times, every run from its own
// copy of the same starting state (database file and service state), so no measurement
// depends on which others ran before it; the goal lines give medians. Last, the time from a
// pulled change committed by the worker to the main window's next frame, with the worker's
// "store changed" posted to the main loop, beside the same with the one-second tick finding it.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "app/cloud_state.h"
#include "app/main_window/main_window.h"
#include "app/tick.h"
#include "bench/goal_reporter.h"
#include "core/cloud/cloud.h"
#include "core/replica/replica.h"
#include "core/replica/transport/http_transport.h"
#include "core/store/store.h"
#include "kit/init.h"
#include "kit/popup_menu.h"
#include "tests/support/fake_sync_service.h"
#include "tests/support/temp_dir.h"
#include "ui/assets/asset_source.h"
#include "ui/elements/svg_element.h"
#include "ui/platform/headless_platform.h"

namespace {

using namespace quenza;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int project_count = 200;
constexpr int task_count = 10'000;
constexpr int runs = 5;
constexpr double lock_goal_ms = 250;

// The value, or a stop with the error's whole chain (a bench has no one to report to).
template<typename T> T must(base::Result<T> result) {
    if (!result) {
        std::fprintf(stderr, "sync_bench: %s\n", result.error().chain().c_str());
        std::abort();
    }
    return std::move(*result);
}

double milliseconds(std::chrono::nanoseconds duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Writes like the main thread does (busy timeout 30 s) and keeps the longest wait.
class LockProbe {
public:
    explicit LockProbe(const std::string& path) {
        m_thread = std::thread([this, path] {
            auto connection = must(base::sqlite::Connection::open(path));
            connection.set_busy_timeout(30s);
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

// One run of a measurement: the longest write transaction of the worker (the outbox
// preparation's and the apply's), and the probe's longest wait for the lock.
struct Sample {
    double hold_ms { 0 };
    double lock_ms { 0 };
};

struct Samples {
    std::vector<Sample> runs;

    std::optional<double> median(double Sample::*field) const {
        if (runs.empty()) {
            return std::nullopt;
        }
        std::vector<double> values;
        for (const auto& run : runs) {
            values.push_back(run.*field);
        }
        std::ranges::sort(values);
        size_t middle = values.size() / 2;
        return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    }
};

class World {
public:
    World() { m_service.add_account("42", "t42"); }
    ~World() {
        {
            std::lock_guard lock(m_jobs_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_worker.join();
    }

    // A device's database as the user left it before signing in: 10,000 tasks, nothing synced.
    std::string fresh_copy() {
        if (m_fresh.empty()) {
            m_fresh = m_dir.file("fresh.sqlite3");
            make_device(m_fresh);
            auto connection = must(base::sqlite::Connection::open(m_fresh));
            (void)connection.execute("BEGIN");
            for (int p = 0; p < project_count; ++p) {
                (void)connection.run("INSERT INTO projects(title, position) VALUES(?1, ?2)",
                                     fmt::format("Project {}", p), p);
            }
            for (int t = 0; t < task_count; ++t) {
                (void)connection.run("INSERT INTO tasks(title, notes, project_id, all_rank, project_rank) "
                                     "VALUES(?1, ?2, ?3, ?4, ?4)",
                                     fmt::format("Task number {}", t), "some notes", t % project_count + 1,
                                     t);
            }
            (void)connection.execute("COMMIT");
        }
        return copy_of(m_fresh);
    }

    // The same device once everything is uploaded, with the service holding it all.
    std::string synced_copy() {
        if (m_synced.empty()) {
            auto path = fresh_copy();
            set_account({});
            while (pending(path) > 0) {
                cycle(path);
            }
            m_synced = path;
            m_synced_account = account();
        }
        set_account(m_synced_account);
        return copy_of(m_synced);
    }

    std::string empty_device() {
        auto path = next_path();
        make_device(path);
        return path;
    }

    // One cycle; returns its longest write transaction. It runs on the world's worker thread.
    double cycle(const std::string& path) {
        std::optional<std::string> failure;
        double hold = 0;
        on_worker([&] {
            auto transport = must(sync::HttpTransport::create(m_service.origin(), "t42"));
            auto opened = replica::Replica::open(path, "42");
            if (!opened) {
                failure = opened.error().chain();
                return;
            }
            auto& handle = *opened;
            auto result = handle.cycle(transport);
            if (!result) {
                failure = result.error().chain();
                return;
            }
            hold = std::max(milliseconds(handle.last_apply_hold()), milliseconds(handle.last_prepare_hold()));
        });
        if (failure) {
            throw std::runtime_error(*failure);
        }
        return hold;
    }

    // Runs `job` on one long-lived thread and waits for it. The app's sync worker is such a
    // thread, with a heap of its own: cycles and the service's setup run there, so that their
    // allocations neither fragment the main thread's heap, which the window's frames allocate
    // from, nor start from a cold heap each time.
    void on_worker(const std::function<void()>& job) {
        std::promise<void> done;
        {
            std::lock_guard lock(m_jobs_mutex);
            m_jobs.push_back([&] {
                job();
                done.set_value();
            });
        }
        m_wake.notify_all();
        done.get_future().wait();
    }

    int64_t pending(const std::string& path) {
        auto connection = must(base::sqlite::Connection::open(path));
        // The probe and the worker write meanwhile; a reader may briefly meet their locks.
        connection.set_busy_timeout(1s);
        auto statement = must(connection.prepare("SELECT count(*) FROM sync_journal"));
        (void)statement.step();
        return statement.column_int64(0);
    }

    test_support::FakeSyncService& service() { return m_service; }

private:
    static void make_device(const std::string& path) {
        { auto store = must(store::Store::open(path)); }
        if (!replica::Replica::import_guest(path, "42")) {
            throw std::runtime_error("import failed");
        }
    }

    std::string next_path() { return m_dir.file(fmt::format("run-{}.sqlite3", ++m_copies)); }

    // Every connection to `path` is closed, so its WAL is checkpointed into the file.
    std::string copy_of(const std::string& path) {
        {
            auto connection = must(base::sqlite::Connection::open(path));
            (void)connection.execute("PRAGMA wal_checkpoint(TRUNCATE)");
        }
        auto copy = next_path();
        std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
        return copy;
    }

    test_support::ServiceAccount account() {
        test_support::ServiceAccount copy;
        m_service.with_state([&](test_support::ServiceState& state) { copy = state.accounts["42"]; });
        return copy;
    }

    void set_account(const test_support::ServiceAccount& account) {
        m_service.with_state([&](test_support::ServiceState& state) { state.accounts["42"] = account; });
    }

    void work() {
        while (true) {
            std::function<void()> job;
            {
                std::unique_lock lock(m_jobs_mutex);
                m_wake.wait(lock, [&] { return m_stopping || !m_jobs.empty(); });
                if (m_jobs.empty()) {
                    return;
                }
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job();
        }
    }

    test_support::TempDir m_dir;
    test_support::FakeSyncService m_service;
    std::string m_fresh;
    std::string m_synced;
    test_support::ServiceAccount m_synced_account;
    int m_copies { 0 };
    std::mutex m_jobs_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping { false };
    // Last: it starts once everything it uses exists.
    std::thread m_worker { [this] { work(); } };
};

World& world() {
    static World instance;
    return instance;
}

Samples upload_samples;
Samples pull_samples;
Samples noop_samples;
Samples second_samples;

// Runs `fn` (which returns the longest write transaction) with the probe writing alongside.
template<typename Fn> Sample probed(const std::string& path, Fn&& fn) {
    LockProbe probe(path);
    double hold = fn();
    return Sample { hold, probe.stop() };
}

void InitialUpload(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto path = world().fresh_copy();
        world().service().with_state([](test_support::ServiceState& s) { s.accounts["42"] = {}; });
        state.ResumeTiming();
        int cycles = 0;
        upload_samples.runs.push_back(probed(path, [&] {
            double hold = 0;
            while (world().pending(path) > 0) {
                hold = std::max(hold, world().cycle(path));
                ++cycles;
            }
            return hold;
        }));
        state.counters["cycles"] = cycles;
    }
}

void PullOfChangedItems(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto path = world().synced_copy();
        // Off the main thread, like the cycles: the app's main thread never holds the service.
        world().on_worker([] {
            for (const auto& item : world().service().items("42")) {
                if (item.kind == "task") {
                    world().service().patch(
                        "42", "task", item.id,
                        { { "title", item.fields["title"].get<std::string>() + " (changed)" } });
                }
            }
        });
        state.ResumeTiming();
        pull_samples.runs.push_back(probed(path, [&] { return world().cycle(path); }));
    }
}

void CycleWithNothingToDo(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto path = world().synced_copy();
        world().cycle(path);
        state.ResumeTiming();
        noop_samples.runs.push_back(probed(path, [&] { return world().cycle(path); }));
    }
}

// A second device's first pull: every item is new to it and gets its local id.
void FirstPullOnASecondDevice(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        world().synced_copy();
        auto path = world().empty_device();
        state.ResumeTiming();
        second_samples.runs.push_back(probed(path, [&] { return world().cycle(path); }));
    }
}

// The main window over a synced device, on the headless platform; a worker thread pulls one
// changed title and tells the main loop as the app's worker does.
class SyncedWindow {
public:
    explicit SyncedWindow(const std::string& path) : m_path(path), m_app(m_platform) {
        kit::init(m_app);
        kit::PopupMenus::register_plugin(m_app);
        const char* source = std::getenv("QUENZA_SOURCE_DIR");
        ui::set_asset_source(m_app, std::make_shared<ui::DirectoryAssetSource>(
                                        std::filesystem::path(source ? source : ".") / "assets"));
        m_app.set_global(quenza::CloudState { cloud::Cloud::offline(path) });
        ui::WindowOptions options;
        options.bounds = ui::Bounds<ui::Pixels> { {}, { ui::px(760), ui::px(560) } };
        auto handle = kit::open_window<quenza::Quenza>(m_app, options, [&](ui::Window& window, ui::App& app) {
            m_view = app.new_entity_in<quenza::Quenza>(window, [&](ui::Window& window, quenza::Cx& cx) {
                return quenza::Quenza::create(must(store::Store::open(path)), window, cx);
            });
            return *m_view;
        });
        m_window = must(std::move(handle));
        m_platform.run_until_parked();
    }

    // Milliseconds from the worker's commit to the first frame drawn after it. `posted`: the
    // worker posts "store changed"; otherwise the main loop looks once a second, as the tick.
    double pulled_change_to_frame(const std::string& title, bool posted) {
        world().service().patch("42", "task", first_task_id(), { { "title", title } });
        std::atomic<bool> committed { false };
        std::atomic<bool> refreshed { false };
        Clock::time_point commit_time;
        auto refresh = [this, &refreshed](ui::App& app) {
            quenza::app::refresh_after_sync(app, m_window, m_view->downgrade());
            refreshed = true;
        };
        std::thread worker([&] {
            world().cycle(m_path);
            commit_time = Clock::now();
            committed = true;
            if (posted) {
                m_app.post(refresh);
            }
        });
        // The tick runs on its own schedule, whatever the worker does.
        auto next_tick = Clock::now() + 1s;
        int frames = m_platform.last_window()->frames_drawn();
        while (true) {
            if (!posted && Clock::now() >= next_tick) {
                m_app.update([&] { refresh(m_app); });
                next_tick += 1s;
            }
            m_platform.run_until_parked();
            if (committed && refreshed && m_platform.last_window()->frames_drawn() > frames && shows(title)) {
                break;
            }
            if (refreshed && !committed) {
                refreshed = false;
            }
            std::this_thread::yield();
        }
        auto drawn = Clock::now();
        worker.join();
        return milliseconds(drawn - commit_time);
    }

private:
    std::string first_task_id() {
        if (m_task_id.empty()) {
            for (const auto& item : world().service().items("42")) {
                if (item.kind == "task") {
                    m_task_id = item.id;
                    break;
                }
            }
        }
        return m_task_id;
    }

    bool shows(const std::string& title) {
        bool found = false;
        m_view->update(m_app, [&](quenza::Quenza& view, quenza::Cx&) {
            for (const auto& task : view.store.tasks()) {
                found = found || task.title == title;
            }
        });
        return found;
    }

    std::string m_path;
    ui::HeadlessPlatform m_platform;
    ui::App m_app;
    ui::WindowHandle m_window;
    std::optional<ui::Entity<quenza::Quenza>> m_view;
    std::string m_task_id;
};

Samples posted_samples;
Samples polled_samples;

void PulledChangeToRedrawnWindow(benchmark::State& state) {
    bool posted = state.range(0) == 1;
    // Set up outside the timed loop.
    SyncedWindow window(world().synced_copy());
    int n = 0;
    for (auto _ : state) {
        double ms = window.pulled_change_to_frame(fmt::format("Changed title {}", ++n), posted);
        (posted ? posted_samples : polled_samples).runs.push_back(Sample { ms, ms });
    }
}

BENCHMARK(InitialUpload)->Iterations(runs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PullOfChangedItems)->Iterations(runs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CycleWithNothingToDo)->Iterations(runs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FirstPullOnASecondDevice)->Iterations(runs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PulledChangeToRedrawnWindow)
    ->ArgName("posted")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(runs)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The probe's longest wait is how long the store's connection would have been kept from
    // writing; past 30 s its busy timeout gives up and the user's edit fails. SQLite's busy
    // handler sleeps in steps, so the wait is quantised; the hold, timed in the worker from
    // BEGIN IMMEDIATE to COMMIT of the outbox preparation and of the apply, is the exact figure
    // behind it. A measurement that did not run (filtered out) has no median and is a miss.
    auto goal = [](const char* name, const Samples& samples, double Sample::*field) {
        bench::print_goal(name, samples.median(field), " ms", "<", lock_goal_ms);
    };
    goal("write-lock wait during a cycle with nothing to do at 10000 tasks", noop_samples, &Sample::lock_ms);
    goal("write-lock wait during a pull of 10000 changed items", pull_samples, &Sample::lock_ms);
    goal("write-lock hold of every transaction of a pull of 10000 changed items", pull_samples,
         &Sample::hold_ms);
    goal("write-lock wait during the initial upload of 10000 tasks", upload_samples, &Sample::lock_ms);
    goal("write-lock hold of every transaction of a cycle with nothing to do", noop_samples,
         &Sample::hold_ms);
    goal("write-lock hold of every transaction of the initial upload", upload_samples, &Sample::hold_ms);
    goal("write-lock wait during a second device's first pull of 10000 tasks", second_samples,
         &Sample::lock_ms);
    goal("write-lock hold of every transaction of a second device's first pull", second_samples,
         &Sample::hold_ms);
    // The tick's figure is printed beside it for comparison: it is what the window waited before.
    if (auto polled = polled_samples.median(&Sample::hold_ms)) {
        std::printf("pulled change to redrawn window, found by the one-second tick: %.2f ms\n", *polled);
    }
    bench::print_goal("pulled change to redrawn window at 10000 tasks",
                      posted_samples.median(&Sample::hold_ms), " ms", "<=", 50);
    return 0;
}
