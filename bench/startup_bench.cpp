// The real app started on a store of 10,000 tasks against a bare SDL program that presents one
// Cairo frame in a window of the same size: the time from launch to the first drawn frame on the
// screen, and the resident memory right after it. Both run on a virtual X server of the bench's
// own and are watched from outside (see startup_watch.h); the app gets a scratch home, config
// and data folder, so nothing of the user's is read or changed. The goals compare medians of
// starts taken alternately.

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
constexpr int project_count = 20;

struct Program {
    const char* name;
    std::string path;
};

struct Setup {
    fs::path folder;
    std::map<std::string, std::string> environment;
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
void seed_store(const fs::path& database) {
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
    for (int i = 0; i < task_count; ++i) {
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
    seed_store(database);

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
    setup.environment["QUENZA_DATABASE"] = database.string();
    return setup;
}

bench::StartMeasure start(bench::VirtualServer& server, const Setup& setup, const Program& program) {
    auto measure = bench::measure_start(server, program.path, setup.environment,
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
    setup.environment["DBUS_SESSION_BUS_ADDRESS"] = bus->address();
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

    // Rounds that swap which goes first.
    constexpr int rounds = 9;
    std::vector<double> app_ms;
    std::vector<double> bare_ms;
    std::vector<double> app_mib;
    std::vector<double> bare_mib;
    std::vector<double> app_peak_mib;
    std::vector<double> bare_peak_mib;
    for (int round = 0; round < rounds; ++round) {
        auto run = [&](const Program& program, std::vector<double>& ms, std::vector<double>& mib,
                       std::vector<double>& peak) {
            bench::StartMeasure measure = start(*server, setup, program);
            ms.push_back(measure.first_frame.count());
            mib.push_back(measure.resident_mib);
            peak.push_back(measure.peak_resident_mib);
        };
        if (round % 2 == 0) {
            run(app, app_ms, app_mib, app_peak_mib);
            run(bare, bare_ms, bare_mib, bare_peak_mib);
        } else {
            run(bare, bare_ms, bare_mib, bare_peak_mib);
            run(app, app_ms, app_mib, app_peak_mib);
        }
    }
    std::printf("first frame: app %.1f ms, bare window %.1f ms; resident after it: app %.1f MiB (peak %.1f), "
                "bare window %.1f MiB (peak %.1f); medians of %d starts on %d tasks\n",
                bench::median(app_ms), bench::median(bare_ms), bench::median(app_mib),
                bench::median(app_peak_mib), bench::median(bare_mib), bench::median(bare_peak_mib), rounds,
                task_count);
    bench::print_goal("first frame, app on 10,000 tasks over bare SDL window",
                      bench::median(app_ms) / bench::median(bare_ms), "x", "<=", 3);
    bench::print_goal("resident memory after first frame, app over bare SDL window",
                      bench::median(app_mib) - bench::median(bare_mib), " MiB", "<=", 40);
}
