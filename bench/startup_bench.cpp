// The real app started on stores of 10,000 and 100,000 tasks against a bare SDL program that
// presents one Cairo frame in a window of the same size, the same way the app presents (through
// the window surface where there is no hardware renderer): the time from launch to the first
// drawn frame on the screen, and the resident memory right after it. Both run on a virtual X server of the
// bench's own and are watched from outside (see startup_watch.h); the app gets a scratch home, config and
// data folder, so nothing of the user's is read or changed. The goals compare medians of starts taken
// alternately.

#include <benchmark/benchmark.h>

#include "bench/alternating.h"
#include "bench/goal_reporter.h"
#include "bench/startup_watch.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/store/store.h"

#ifndef STARTUP_BENCH_APP
#define STARTUP_BENCH_APP "quenza"
#endif
#ifndef STARTUP_BENCH_BARE
#define STARTUP_BENCH_BARE "startup_bare_window"
#endif

namespace {

namespace fs = std::filesystem;

constexpr int task_count = 10000;
constexpr int large_task_count = 100000;
constexpr int project_count = 20;

struct Program {
    const char* name;
    std::string path;
};

struct Setup {
    fs::path folder;
    // The app's environment on the store of `task_count` tasks, and on that of `large_task_count`.
    std::map<std::string, std::string> environment;
    std::map<std::string, std::string> large_environment;
};

// The scratch folder, removed on every way out. Being global, it goes after the server and bus
// main keeps in its statics, which may write to it until they stop.
struct ScratchFolder {
    fs::path path;
    ~ScratchFolder() {
        if (!path.empty()) {
            std::error_code error;
            fs::remove_all(path, error);
        }
    }
} scratch;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "startup_bench: %s\n", what.c_str());
    std::exit(1);
}

// Projects, and tasks spread over them and the three lists, a fifth of them completed: what a
// store that has been used for a while holds.
void seed_store(const fs::path& database, int tasks) {
    auto store = quenza::store::Store::open(database);
    if (!store) {
        fail("cannot create the store at " + database.string());
    }
    // Only this seeding connection skips the syncs; the app opens the file with its own settings.
    (void)store->connection().execute("PRAGMA synchronous = OFF");
    std::vector<std::int64_t> projects;
    for (int i = 0; i < project_count; ++i) {
        auto id = store->create_subproject("Project " + std::to_string(i + 1), std::nullopt);
        if (!id) {
            fail("cannot create a project");
        }
        projects.push_back(*id);
    }
    constexpr quenza::store::ListChoice lists[] = { quenza::store::ListChoice::Now,
                                                    quenza::store::ListChoice::Next,
                                                    quenza::store::ListChoice::Inbox };
    quenza::store::TaskIds completed;
    for (int i = 0; i < tasks; ++i) {
        std::optional<std::int64_t> project;
        if (i % 2 == 0) {
            project = projects[size_t(i / 2) % projects.size()];
        }
        auto id =
            store->create_with_notes("Task number " + std::to_string(i + 1),
                                     i % 4 == 0 ? "Some notes about the task" : "", project, lists[i % 3]);
        if (!id) {
            fail("cannot create a task");
        }
        if (bench::interrupted()) {
            fail("interrupted");
        }
        if (i % 5 == 4) {
            completed.push_back(*id);
        }
    }
    if (!store->toggle_many(completed)) {
        fail("cannot complete tasks");
    }
}

Setup make_setup(const std::string& display) {
    Setup setup;
    setup.folder = fs::temp_directory_path() / ("quenza-startup-bench-" + std::to_string(::getpid()));
    fs::remove_all(setup.folder);
    scratch.path = setup.folder;
    for (const char* sub : { "home", "config", "data", "cache", "runtime" }) {
        fs::create_directories(setup.folder / sub);
    }
    fs::permissions(setup.folder / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    fs::path database = setup.folder / "data" / "tasks.sqlite3";
    fs::path large_database = setup.folder / "data" / "large.sqlite3";
    seed_store(database, task_count);
    seed_store(large_database, large_task_count);

    // The bench's own environment minus what points at the user's session or data.
    for (char** entry = environ; *entry; ++entry) {
        std::string variable = *entry;
        size_t equals = variable.find('=');
        if (equals != std::string::npos) {
            setup.environment[variable.substr(0, equals)] = variable.substr(equals + 1);
        }
    }
    for (const char* name :
         { "WAYLAND_DISPLAY", "XAUTHORITY", "QUENZA_SCALE", "QUENZA_OFFLINE", "SDL_VIDEODRIVER",
           "SDL_RENDER_DRIVER", "DBUS_SESSION_BUS_ADDRESS", "XDG_CONFIG_DIRS", "XDG_DATA_DIRS" }) {
        setup.environment.erase(name);
    }
    setup.environment["DISPLAY"] = display;
    setup.environment["HOME"] = (setup.folder / "home").string();
    setup.environment["XDG_CONFIG_HOME"] = (setup.folder / "config").string();
    setup.environment["XDG_DATA_HOME"] = (setup.folder / "data").string();
    setup.environment["XDG_CACHE_HOME"] = (setup.folder / "cache").string();
    setup.environment["XDG_RUNTIME_DIR"] = (setup.folder / "runtime").string();
    setup.large_environment = setup.environment;
    setup.environment["QUENZA_DATABASE"] = database.string();
    setup.large_environment["QUENZA_DATABASE"] = large_database.string();
    return setup;
}

bench::StartMeasure start(bench::VirtualServer& server, const Setup& setup, const Program& program,
                          bool large = false) {
    auto measure =
        bench::measure_start(server, program.path, large ? setup.large_environment : setup.environment,
                             (setup.folder / (std::string(program.name) + ".log")).string());
    if (!measure) {
        fail(bench::interrupted() ? "interrupted" : std::string("no measurement of ") + program.name);
    }
    return *measure;
}

void register_start(bench::VirtualServer& server, const Setup& setup, const Program& program) {
    benchmark::RegisterBenchmark((std::string("start/") + program.name).c_str(),
                                 [&server, &setup, program](benchmark::State& state) {
                                     double resident = 0;
                                     for (auto _ : state) {
                                         bench::StartMeasure measure = start(server, setup, program);
                                         state.SetIterationTime(measure.first_frame.count() / 1e3);
                                         resident = measure.resident_mib;
                                     }
                                     state.counters["rss_MiB"] = resident;
                                 })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::catch_interrupts();
    // Static, so that the exit of a failed run stops them too.
    static auto server = bench::VirtualServer::start();
    if (!server) {
        return 1;
    }
    Setup setup = make_setup(server->display_name());
    static auto bus = bench::SessionBus::start(setup.environment);
    if (!bus) {
        fail("no session bus");
    }
    // Both stores' starts use the bus: without it the app's keyring lookup would launch a bus of
    // its own at every start of the large one, which costs that side time and outlives it.
    setup.environment["DBUS_SESSION_BUS_ADDRESS"] = bus->address();
    setup.large_environment["DBUS_SESSION_BUS_ADDRESS"] = bus->address();
    Program app { "app", STARTUP_BENCH_APP };
    Program bare { "bare_window", STARTUP_BENCH_BARE };
    // One start of each first, not counted: the app's first start sets up its defaults and the
    // keyring, and both fill the page cache.
    start(*server, setup, app);
    start(*server, setup, bare);
    register_start(*server, setup, bare);
    register_start(*server, setup, app);
    bench::GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Rounds that turn which of the three goes first.
    constexpr int rounds = 9;
    struct Side {
        const Program* program;
        bool large;
        std::vector<double> ms;
        std::vector<double> mib;
        std::vector<double> peak_mib;
    };
    Side sides[] = { { &app, false, {}, {}, {} }, { &app, true, {}, {}, {} }, { &bare, false, {}, {}, {} } };
    start(*server, setup, app, true);
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < 3; ++k) {
            Side& side = sides[(round + k) % 3];
            bench::StartMeasure measure = start(*server, setup, *side.program, side.large);
            side.ms.push_back(measure.first_frame.count());
            side.mib.push_back(measure.resident_mib);
            side.peak_mib.push_back(measure.peak_resident_mib);
        }
    }
    const char* names[] = { "app on 10,000 tasks", "app on 100,000 tasks", "bare window" };
    for (int k = 0; k < 3; ++k) {
        std::printf(
            "first frame, %s: %.1f ms; resident after it %.1f MiB (peak %.1f); medians of %d starts\n",
            names[k], bench::median(sides[k].ms), bench::median(sides[k].mib),
            bench::median(sides[k].peak_mib), rounds);
    }
    const Side& small = sides[0];
    const Side& large = sides[1];
    const Side& plain = sides[2];
    bench::print_goal("first frame, app on 100,000 tasks over app on 10,000 tasks",
                      bench::median(large.ms) / bench::median(small.ms), "x", "<=", 1.3);
    bench::print_goal("first frame, app on 10,000 tasks over bare SDL window",
                      bench::median(small.ms) / bench::median(plain.ms), "x", "<=", 1.5);
    bench::print_goal("resident memory after first frame, app on 10,000 tasks over bare SDL window",
                      bench::median(small.mib) - bench::median(plain.mib), " MiB", "<=", 25);
    bench::print_goal("resident memory after first frame, app on 100,000 tasks over bare SDL window",
                      bench::median(large.mib) - bench::median(plain.mib), " MiB", "<=", 60);
}
