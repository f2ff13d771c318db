// The task store's everyday operations on stores of 1,000 and 10,000 tasks, and four ratios
// timed side by side: one completion toggle against one bare read of both tables, a toggle at
// 100,000 tasks against one at 1,000 (an edit's cost must not grow with the task count), and a
// toggle against a bare SQLite transaction that updates the same row (journal trigger included),
// and a creation at 100,000 tasks against one at 1,000.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/sqlite.h"
#include "bench/alternating.h"
#include "core/store/store.h"

namespace {

namespace fs = std::filesystem;
using quenza::store::ListChoice;
using quenza::store::Store;
using quenza::store::TaskIds;

fs::path bench_folder() {
    static fs::path folder = [] {
        auto path = fs::temp_directory_path() / ("quenza-store-bench-" + std::to_string(::getpid()));
        fs::remove_all(path);
        fs::create_directories(path);
        return path;
    }();
    return folder;
}

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "store_bench: %s failed\n", what);
        std::exit(1);
    }
}

// Adds `count` open tasks in one transaction, spread over the lists and ten projects.
void add_tasks(Store& store, int count, std::optional<std::int64_t> project = std::nullopt) {
    auto& connection = store.connection();
    auto transaction = connection.begin();
    check(transaction.has_value(), "begin");
    auto insert =
        connection.prepare("INSERT INTO tasks (title, notes, project_id, list, all_rank, project_rank) "
                           "VALUES (?1, ?2, ?3, ?4, ?5, ?5)");
    check(insert.has_value(), "prepare");
    std::vector<std::int64_t> projects;
    for (auto& p : store.projects()) {
        projects.push_back(p.id);
    }
    for (int i = 0; i < count; ++i) {
        insert->reset();
        std::optional<std::int64_t> owner = project;
        if (!owner && !projects.empty() && i % 3 == 0) {
            owner = projects[static_cast<std::size_t>(i) % projects.size()];
        }
        check(insert
                  ->bind_all("Task number " + std::to_string(i), "Some notes for the task", owner, i % 2,
                             std::int64_t(i + 1))
                  .has_value(),
              "bind");
        check(insert->run().has_value(), "insert");
    }
    check(transaction->commit().has_value(), "commit");
    // Picks the rows up the way a sync would hand them over.
    check(connection.execute("INSERT OR REPLACE INTO sync_meta VALUES ('needs_reconcile', '1')").has_value(),
          "flag");
    check(store.refresh_from_sync().has_value(), "refresh");
}

Store make_store(int tasks) {
    static int counter = 0;
    auto path = bench_folder() / ("store-" + std::to_string(counter++) + ".sqlite3");
    auto store = Store::open(path);
    check(store.has_value(), "open");
    for (int i = 0; i < 10; ++i) {
        check(store->create_subproject("Project " + std::to_string(i), std::nullopt).has_value(), "project");
    }
    add_tasks(*store, tasks);
    return std::move(*store);
}

std::int64_t open_task(const Store& store) {
    for (auto& task : store.tasks()) {
        if (!task.project_id) {
            return task.id;
        }
    }
    return store.tasks().front().id;
}

void BM_Create(benchmark::State& state) {
    auto store = make_store(int(state.range(0)));
    for (auto _ : state) {
        check(store.create_with_notes("A new task", "", std::nullopt, ListChoice::Now).has_value(), "create");
    }
}

void BM_ToggleCompletion(benchmark::State& state) {
    auto store = make_store(int(state.range(0)));
    auto id = open_task(store);
    for (auto _ : state) {
        check(store.toggle_many({ id }).has_value(), "toggle");
    }
}

void BM_BareRead(benchmark::State& state) {
    auto store = make_store(int(state.range(0)));
    for (auto _ : state) {
        auto tasks = Store::read_tasks(store.connection());
        auto projects = Store::read_projects(store.connection());
        benchmark::DoNotOptimize(tasks);
        benchmark::DoNotOptimize(projects);
    }
}

// 100 tasks of Now go from the bottom to the top of the list and back.
void BM_Place100(benchmark::State& state) {
    auto store = make_store(int(state.range(0)));
    TaskIds moved;
    std::optional<std::int64_t> top;
    for (auto& task : store.tasks()) {
        if (!task.project_id && task.list == ListChoice::Now && !task.completed) {
            if (!top) {
                top = task.id;
            } else if (moved.size() < 100) {
                moved.push_back(task.id);
            }
        }
    }
    bool to_top = true;
    for (auto _ : state) {
        auto target = to_top ? top : std::nullopt;
        check(store.place_tasks(moved, std::nullopt, ListChoice::Now, false, target).has_value(), "place");
        to_top = !to_top;
    }
}

void BM_Undo(benchmark::State& state) {
    auto store = make_store(int(state.range(0)));
    auto id = open_task(store);
    check(store.toggle_flagged_many({ id }).has_value(), "flag");
    for (auto _ : state) {
        check(store.undo().has_value(), "undo");
        state.PauseTiming();
        check(store.redo().has_value(), "redo");
        state.ResumeTiming();
    }
}

void BM_Redo(benchmark::State& state) {
    auto store = make_store(int(state.range(0)));
    auto id = open_task(store);
    check(store.toggle_flagged_many({ id }).has_value(), "flag");
    for (auto _ : state) {
        state.PauseTiming();
        check(store.undo().has_value(), "undo");
        state.ResumeTiming();
        check(store.redo().has_value(), "redo");
    }
}

void BM_TrashRestoreProject(benchmark::State& state) {
    auto store = make_store(int(state.range(0)));
    auto project = store.create_subproject("Moving house", std::nullopt);
    check(project.has_value(), "project");
    add_tasks(store, 100, *project);
    for (auto _ : state) {
        check(store.delete_project(*project).has_value(), "trash");
        check(store.restore_trash({}, { *project }).has_value(), "restore");
    }
}

void BM_Purge1000(benchmark::State& state) {
    auto store = make_store(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        TaskIds ids;
        for (auto& task : store.tasks()) {
            if (!task.deleted && ids.size() < 1000) {
                ids.push_back(task.id);
            }
        }
        check(store.delete_many(ids).has_value(), "trash");
        state.ResumeTiming();
        check(store.purge_trash(ids, {}).has_value(), "purge");
        state.PauseTiming();
        add_tasks(store, 1000);
        state.ResumeTiming();
    }
}

void BM_RefreshAfterSync(benchmark::State& state) {
    auto store = make_store(int(state.range(0)));
    auto worker = base::sqlite::Connection::open(store.path()->string());
    check(worker.has_value(), "worker");
    for (auto _ : state) {
        state.PauseTiming();
        check(
            worker
                ->execute("UPDATE tasks SET title = title || '.' WHERE id IN (SELECT id FROM tasks LIMIT 20);"
                          "INSERT OR REPLACE INTO sync_meta VALUES ('needs_reconcile', '1')")
                .has_value(),
            "worker write");
        state.ResumeTiming();
        auto refreshed = store.refresh_from_sync();
        check(refreshed.has_value() && *refreshed, "refresh");
    }
}

// Opening a store that is already set up: what start-up pays before the first frame.
void BM_Open(benchmark::State& state) {
    auto path = *make_store(int(state.range(0))).path();
    for (auto _ : state) {
        auto store = Store::open(path);
        check(store.has_value(), "reopen");
        benchmark::DoNotOptimize(store->tasks().size());
    }
}

BENCHMARK(BM_Create)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToggleCompletion)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareRead)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Place100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Undo)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Redo)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrashRestoreProject)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Purge1000)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RefreshAfterSync)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// One toggle against one bare read of both tables, interleaved in one run so machine noise
// hits both alike; the median of each is compared.
template<typename Operation> double seconds(Operation&& operation) {
    auto start = std::chrono::steady_clock::now();
    operation();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Toggles at 100,000 tasks against toggles at 1,000, alternating.
double large_to_small_toggle_ratio() {
    auto small = make_store(1000);
    auto large = make_store(100000);
    auto small_id = open_task(small);
    auto large_id = open_task(large);
    std::vector<double> small_times;
    std::vector<double> large_times;
    for (int round = 0; round < 100; ++round) {
        small_times.push_back(seconds([&] { check(small.toggle_many({ small_id }).has_value(), "toggle"); }));
        large_times.push_back(seconds([&] { check(large.toggle_many({ large_id }).has_value(), "toggle"); }));
    }
    return bench::median(large_times) / bench::median(small_times);
}

// Creating a task at 100,000 tasks against creating one at 1,000, alternating on thread CPU
// time: the new task's ranks must not cost a pass over every task.
double large_to_small_create_ratio() {
    auto small = make_store(1000);
    auto large = make_store(100000);
    auto create = [](Store& store) {
        check(store.create_with_notes("A new task", "", std::nullopt, ListChoice::Now).has_value(), "create");
    };
    auto result = bench::time_alternately([&] { create(large); }, [&] { create(small); }, 100);
    std::printf("create at 100,000 tasks %.3f ms, at 1,000 tasks %.3f ms (thread CPU, alternating)\n",
                result.first_median_ms, result.second_median_ms);
    return result.ratio();
}

// A toggle at 100,000 tasks against the least SQLite can do for it: one immediate transaction
// on the store's own connection that flips the same row's completion, its journal trigger
// firing. The bare flip goes through the store's connection, which the store can't tell from
// its own writes; it flips the row back each round, so the store's copy stays right.
double toggle_to_bare_update_ratio() {
    auto store = make_store(100000);
    auto id = open_task(store);
    auto& connection = store.connection();
    auto flip = connection.prepare("UPDATE tasks SET completed = ?2 WHERE id = ?1");
    check(flip.has_value(), "prepare");
    auto update = [&](std::optional<std::int64_t> completed) {
        auto transaction = connection.begin(base::sqlite::TransactionMode::Immediate);
        check(transaction.has_value(), "begin");
        flip->reset();
        check(flip->bind_all(id, completed).has_value() && flip->run().has_value(), "update");
        check(transaction->commit().has_value(), "commit");
    };
    auto bare = [&] {
        auto completed = store.task(id)->completed;
        update(completed ? std::nullopt : std::optional<std::int64_t>(1));
        update(completed);
    };
    std::vector<double> toggles;
    std::vector<double> updates;
    for (int round = 0; round < 100; ++round) {
        toggles.push_back(seconds([&] { check(store.toggle_many({ id }).has_value(), "toggle"); }));
        // Two flips leave the row as the toggle left it; half of that is one bare update.
        updates.push_back(seconds(bare) / 2);
    }
    return bench::median(toggles) / bench::median(updates);
}

double toggle_to_read_ratio(int tasks) {
    auto store = make_store(tasks);
    auto id = open_task(store);
    using clock = std::chrono::steady_clock;
    std::vector<double> toggles;
    std::vector<double> reads;
    for (int round = 0; round < 60; ++round) {
        auto start = clock::now();
        check(store.toggle_many({ id }).has_value(), "toggle");
        auto middle = clock::now();
        auto read_tasks = Store::read_tasks(store.connection());
        auto read_projects = Store::read_projects(store.connection());
        benchmark::DoNotOptimize(read_tasks);
        benchmark::DoNotOptimize(read_projects);
        auto end = clock::now();
        toggles.push_back(std::chrono::duration<double>(middle - start).count());
        reads.push_back(std::chrono::duration<double>(end - middle).count());
    }
    return bench::median(toggles) / bench::median(reads);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    constexpr double goal = 2.5;
    std::vector<std::string> lines;
    for (int tasks : { 1000, 10000 }) {
        auto ratio = toggle_to_read_ratio(tasks);
        lines.push_back(fmt::format("goal toggle_vs_bare_read_{}: {:.2f} (target <= {}) {}", tasks, ratio,
                                    goal, ratio <= goal ? "ok" : "MISSED"));
    }
    auto scaling = large_to_small_toggle_ratio();
    lines.push_back(fmt::format("goal toggle_100000_vs_1000: {:.2f} (target <= 2) {}", scaling,
                                scaling <= 2 ? "ok" : "MISSED"));
    auto creation = large_to_small_create_ratio();
    lines.push_back(fmt::format("goal create_100000_vs_1000: {:.2f} (target <= 1.5) {}", creation,
                                creation <= 1.5 ? "ok" : "MISSED"));
    auto bare = toggle_to_bare_update_ratio();
    lines.push_back(fmt::format("goal toggle_vs_bare_update_100000: {:.2f} (target <= 5) {}", bare,
                                bare <= 5 ? "ok" : "MISSED"));
    fs::remove_all(bench_folder());
    for (auto& line : lines) {
        std::puts(line.c_str());
    }
    return 0;
}
