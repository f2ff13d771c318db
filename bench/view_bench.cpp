// The main view over stores of 1,000 and 10,000 tasks in 100 projects: a completion toggle
// through the view (command, store write, the visible list and its positions, as the next
// frame computes them) against the store's toggle alone, and switching views at 10,000 tasks
// against 1,000.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include <fmt/format.h>

#include "app/main_view/quenza.h"
#include "base/sqlite.h"
#include "bench/alternating.h"
#include "ui/platform/headless_platform.h"

namespace {

namespace fs = std::filesystem;
using quenza::Cx;
using quenza::ListKind;
using quenza::Quenza;
using quenza::View;
using quenza::store::Store;

constexpr int project_count = 100;

// Made on the first call and the same for the rest of the run. The process id in the name keeps
// runs at the same time apart, and a leftover folder of that name is emptied first. main() deletes
// it at the end.
fs::path bench_folder() {
    static fs::path folder = [] {
        auto path = fs::temp_directory_path() / ("quenza-view-bench-" + std::to_string(::getpid()));
        fs::remove_all(path);
        fs::create_directories(path);
        return path;
    }();
    return folder;
}

// Ends the program when a setup step or a store write fails, since times taken after that would
// mean little.
void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "view_bench: %s failed\n", what);
        std::exit(1);
    }
}

// A database of `tasks` open tasks spread over 100 projects, the Now and Next lists, some
// started and flagged.
Store make_store(int tasks) {
    // The file is named by the task count and any earlier one is deleted, so two stores of the
    // same size must not be in use at once. The callers keep to this: each harness holds different
    // sizes and is gone before the next is made.
    auto path = bench_folder() / fmt::format("view-{}.sqlite3", tasks);
    fs::remove(path);
    auto opened = Store::open(path);
    check(opened.has_value(), "open");
    auto& connection = opened->connection();
    // All rows go in under one transaction, so SQLite commits once and not for each insert.
    auto transaction = connection.begin();
    check(transaction.has_value(), "begin");
    for (int p = 0; p < project_count; ++p) {
        check(connection
                  .run("INSERT INTO projects (title, position, notes) VALUES (?1, ?2, '')",
                       fmt::format("Project {}", p), p)
                  .has_value(),
              "project");
    }
    // The sixth value is used twice, so a task has the same rank in the list of all tasks and in
    // its project.
    auto insert = connection.prepare(
        "INSERT INTO tasks (title, notes, project_id, list, started, flagged, all_rank, project_rank) "
        "VALUES (?1, '', ?2, ?3, ?4, ?5, ?6, ?6)");
    check(insert.has_value(), "prepare");
    for (int i = 0; i < tasks; ++i) {
        // A statement that has run must be reset before it can take new values.
        insert->reset();
        // Project ids are taken to run from 1 to 100 in a new table. For 1,000 tasks, task 21 goes
        // to project 22 with list 1 (21 divides by 3), started (by 7), not flagged (not by 11),
        // and rank 979. Ranks fall as i grows and no two tasks share one.
        check(insert
                  ->bind_all(fmt::format("Task {}", i), static_cast<std::int64_t>(i % project_count + 1),
                             i % 3 == 0, i % 7 == 0, i % 11 == 0, static_cast<std::int64_t>(tasks - i))
                  .has_value(),
              "bind");
        check(insert->run().has_value(), "insert");
    }
    check(transaction->commit().has_value(), "commit");
    // The rows were written as plain SQL on the connection, past the store's own methods, so a new
    // store is opened on the finished file and returned.
    auto reopened = Store::open(path);
    check(reopened.has_value(), "reopen");
    return std::move(*reopened);
}

// One app with one main view per store size.
struct Harness {
    // The app is built on the platform, so the platform comes first. Members are destroyed in
    // reverse: views and window handles, then the app, then the platform.
    ui::HeadlessPlatform platform;
    ui::App app { platform };
    std::vector<ui::WindowHandle> windows;
    std::vector<ui::Entity<Quenza>> views;

    // Opens a window and puts a view over a new store of this size in it. The order of the calls
    // gives the index that act() takes: the first view is 0.
    Quenza& add_view(int tasks) {
        auto window = app.open_window({});
        check(window.has_value(), "window");
        windows.push_back(*window);
        auto store = make_store(tasks);
        views.push_back(app.new_entity_in<Quenza>(*app.window(*window), [&](ui::Window& w, Cx& cx) {
            return Quenza::create(std::move(store), w, cx);
        }));
        // Finishes the work left from opening, so that it does not fall into the first
        // measurement.
        platform.run_until_parked();
        return const_cast<Quenza&>(views.back().read(app));
    }
    // Runs f with the view, its own window and the context. The two vectors are filled side by
    // side, so one index fits both. Callers use what f stored in captured variables as soon as
    // this returns.
    template<typename F> void act(size_t index, F f) {
        ui::Window& window = *app.window(windows[index]);
        views[index].update(app, [&](Quenza& self, Cx& cx) { f(self, window, cx); });
    }
};

// What the next frame reads after a change: the visible rows and their positions.
void read_frame(Quenza& self, ui::App& app) {
    // Both results are kept from being optimised away, so computing them counts in the time.
    auto rows = self.visible_tasks();
    auto positions = self.list_positions(app);
    benchmark::DoNotOptimize(rows);
    benchmark::DoNotOptimize(positions);
}

using Clock = std::chrono::steady_clock;
// The clock is steady, so changes to the system time cannot distort a difference.
double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Completes a task through the view, then uncompletes it through the store alone, in turns.
double view_toggle_to_store_toggle(int tasks) {
    Harness harness;
    harness.add_view(tasks);
    std::int64_t id = 0;
    // The id is taken once, from the first visible row, so the view must show at least one task.
    // It is kept because a completed task may no longer be in that place.
    harness.act(0, [&](Quenza& self, ui::Window&, Cx&) { id = self.visible_tasks().front()->id; });
    std::vector<double> through_view;
    std::vector<double> store_alone;
    for (int round = 0; round < 40; ++round) {
        harness.act(0, [&](Quenza& self, ui::Window& window, Cx& cx) {
            // The first time covers the toggle and the reads a frame makes; the second covers the
            // store's write alone. The second toggle undoes the first, so each round starts with
            // the same open task.
            auto start = Clock::now();
            self.toggle(id, window, cx);
            read_frame(self, cx.app());
            through_view.push_back(seconds_since(start));
            start = Clock::now();
            check(self.store.toggle_many({ id }).has_value(), "toggle");
            store_alone.push_back(seconds_since(start));
        });
    }
    // Medians keep a few slow rounds from deciding the result. A view median of 3 ms over a store
    // median of 2 ms gives 1.5.
    return bench::median(through_view) / bench::median(store_alone);
}

// Steps through Now, a project, Started and Archive in both sizes, in turns.
std::pair<double, double> switch_times() {
    Harness harness;
    // Index 0 is the small store and index 1 the large one; the loop below sorts its times by
    // these.
    harness.add_view(1000);
    harness.add_view(10000);
    // Neighbours in this list differ, also from the last back to the first, so each step is a real
    // change of view. Project 7 holds 10 tasks in the small store and 100 in the large one.
    std::vector<View> views { { ListKind::Now, {} },
                              { ListKind::Project, 7 },
                              { ListKind::Started, {} },
                              { ListKind::Flagged, {} },
                              { ListKind::Archive, {} } };
    std::vector<double> small;
    std::vector<double> large;
    for (int round = 0; round < 30; ++round) {
        for (const View& view : views) {
            // Both sizes take the same step one right after the other, so a slow spell of the
            // machine tends to touch both. Each size ends with 30 × 5 = 150 times, and the median
            // is taken over all kinds of view together.
            for (size_t index : { 0U, 1U }) {
                harness.act(index, [&](Quenza& self, ui::Window& window, Cx& cx) {
                    auto start = Clock::now();
                    self.select_scope(view, window, cx);
                    self.settle_list_value();
                    read_frame(self, cx.app());
                    (index == 0 ? small : large).push_back(seconds_since(start));
                });
            }
        }
    }
    return { bench::median(small), bench::median(large) };
}

void BM_ToggleThroughView(benchmark::State& state) {
    Harness harness;
    harness.add_view(static_cast<int>(state.range(0)));
    std::int64_t id = 0;
    harness.act(0, [&](Quenza& self, ui::Window&, Cx&) { id = self.visible_tasks().front()->id; });
    for (auto _ : state) {
        harness.act(0, [&](Quenza& self, ui::Window& window, Cx& cx) {
            // The same task is toggled each time, so iterations alternate between completing and
            // reopening it, and the reported time is a mix of the two.
            self.toggle(id, window, cx);
            read_frame(self, cx.app());
        });
    }
}

void BM_SwitchView(benchmark::State& state) {
    Harness harness;
    harness.add_view(static_cast<int>(state.range(0)));
    // Flips after each iteration, so the view goes to project 3, then to Now, and so on, and never
    // selects the view it has just shown.
    bool now = false;
    for (auto _ : state) {
        harness.act(0, [&](Quenza& self, ui::Window& window, Cx& cx) {
            self.select_scope(now ? View { ListKind::Now, {} } : View { ListKind::Project, 3 }, window, cx);
            self.settle_list_value();
            read_frame(self, cx.app());
        });
        now = !now;
    }
}

BENCHMARK(BM_ToggleThroughView)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwitchView)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // A mistyped flag stops the program here, before any store is built.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Runs whatever benchmarks were selected on the command line, as do the view switches below.
    double toggle_ratio = view_toggle_to_store_toggle(10000);
    auto [small, large] = switch_times();
    double switch_ratio = large / small;
    // Comes after both measurements, whose harnesses are destroyed by then, so no store is still
    // open on these files.
    fs::remove_all(bench_folder());
    std::printf("switch view: %.3f ms at 1,000 tasks, %.3f ms at 10,000 tasks\n", small * 1000, large * 1000);
    // A missed goal changes only the printed word; the exit status stays 0.
    std::printf("goal view_toggle_vs_store_toggle_10000: %.2f (target <= 2) %s\n", toggle_ratio,
                toggle_ratio <= 2 ? "ok" : "MISSED");
    // The large store has ten times the tasks, so a cost that grows in step with them gives about
    // 10; the target of 12 leaves a little room above that.
    std::printf("goal switch_view_10000_vs_1000: %.2f (target <= 12) %s\n", switch_ratio,
                switch_ratio <= 12 ? "ok" : "MISSED");
    return 0;
}
