// Keystroke-to-handler dispatch through a 10-deep focus path against 500 bindings, and an
// entity update that notifies an observer, on the headless platform.

#include <cstdio>
#include <map>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/goal_reporter.h"
#include <fmt/format.h>

#include "ui/app.h"
#include "ui/platform/headless_platform.h"

namespace {

using namespace ui;

struct Target : ActionBase<Target> {
    static constexpr std::string_view action_name = "bench::Target";
};
struct Declined : ActionBase<Declined> {
    static constexpr std::string_view action_name = "bench::Declined";
};
struct Other : ActionBase<Other> {
    static constexpr std::string_view action_name = "bench::Other";
};

constexpr int path_depth = 10;
constexpr int binding_count = 500;

// 500 bindings spread over keys, modifiers and contexts; the measured keystroke matches a few,
// the deepest of which declines so that dispatch falls through to the next.
std::vector<KeyBinding> make_bindings() {
    std::vector<KeyBinding> bindings;
    const char* modifiers[] = { "", "cmd-", "shift-", "alt-", "shift-cmd-" };
    for (int i = 0; bindings.size() < binding_count - 3; ++i) {
        std::string keystroke = fmt::format("{}{}", modifiers[i % 5], static_cast<char>('a' + (i / 5) % 26));
        if (keystroke == "cmd-k") {
            continue;
        }
        int depth = i % path_depth;
        std::string context = i % 3 == 0   ? fmt::format("C{} && !Missing", depth)
                              : i % 3 == 1 ? fmt::format("(C{} || Other) && !Input", depth)
                                           : fmt::format("C{}", depth);
        bindings.emplace_back(keystroke, std::make_unique<Other>(), context);
    }
    bindings.emplace_back("cmd-k", std::make_unique<Target>(), "C2 && !Input");
    bindings.emplace_back("cmd-k", std::make_unique<Other>(), "Missing");
    bindings.emplace_back("cmd-k", std::make_unique<Declined>(), "C9 && C1");
    return bindings;
}

struct Fixture {
    HeadlessPlatform platform;
    App app { platform };
    WindowHandle handle;
    FocusHandle focus { app.new_focus_handle() };
    int handled { 0 };

    Fixture() {
        app.bind_keys(make_bindings());
        handle = *app.open_window({}, [this](Window& window, App&) {
            window.set_frame_builder([this](Window& w, App&) {
                DispatchTree& tree = w.next_frame().dispatch_tree;
                for (int depth = 0; depth < path_depth; ++depth) {
                    tree.push_node();
                    tree.set_key_context(*KeyContext::parse(fmt::format("C{}", depth)));
                    tree.on_action<Other>([](const Other&, Window&, App&) {});
                    if (depth == 4) {
                        tree.on_action<Target>([this](const Target&, Window&, App&) { ++handled; });
                    }
                    if (depth == path_depth - 1) {
                        tree.set_focus_handle(focus);
                        tree.on_action<Declined>([](const Declined&, Window&, App& app) { app.propagate(); });
                    }
                }
                for (int depth = 0; depth < path_depth; ++depth) {
                    tree.pop_node();
                }
            });
        });
        focus.focus(*app.window(handle));
        platform.run_until_parked();
    }
};

void BM_KeystrokeDispatch(benchmark::State& state) {
    Fixture f;
    Window& window = *f.app.window(f.handle);
    PlatformInput input = KeyDownEvent { *Keystroke::parse("cmd-k") };
    for (auto _ : state) {
        auto result = window.dispatch_event(input);
        benchmark::DoNotOptimize(result);
    }
    if (f.handled != static_cast<int>(state.iterations())) {
        state.SkipWithError("the keystroke did not reach its handler");
    }
}
BENCHMARK(BM_KeystrokeDispatch);

struct Model {
    int value { 0 };
};

void BM_EntityUpdateNotify(benchmark::State& state) {
    HeadlessPlatform platform;
    App app(platform);
    auto model = app.new_entity<Model>([] { return Model {}; });
    int observed = 0;
    Subscription observer = app.observe(model, [&](const Entity<Model>&, App&) { ++observed; });
    for (auto _ : state) {
        model.update(app, [](Model& m, Context<Model>& cx) {
            ++m.value;
            cx.notify();
        });
    }
    benchmark::DoNotOptimize(observed);
}
BENCHMARK(BM_EntityUpdateNotify);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    auto dispatch_us = reporter.time("BM_KeystrokeDispatch").transform([](double ns) { return ns / 1000; });
    bench::print_goal("keystroke_dispatch", dispatch_us, " us", "<", 5);
    return 0;
}
