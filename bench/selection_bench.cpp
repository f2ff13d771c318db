// The window text selection's costs: a frame of 1,000 participants that join the selection
// (with no selection) against the same frame of 1,000 text elements that do not; a pointer move
// during a drag in a window of 1,000 text elements that all join against the same window where
// 10 of them join; and the word range of a double click in a 1 MB single-word text against one
// in a 10-byte word. Every text element shapes and paints its row as the window's text elements
// do, so that the frames compare the selection's cost against a frame's real cost. Each pair is
// timed alternately in one run; the goals compare medians. Where a window is built matters too:
// the window built second lands in fresher memory and draws faster, so the frame pair is built
// and timed in both orders and the goal takes the geometric mean of the two ratios.

#include <benchmark/benchmark.h>

#include "bench/alternating.h"
#include "bench/goal_reporter.h"

#include <cmath>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "ui/elements/div.h"
#include "ui/platform/headless_platform.h"
#include "velloc/init.h"
#include "velloc/root.h"
#include "velloc/text_boundary.h"
#include "velloc/text_selection/tests/test_participant.h"

namespace {

using ui::px;
using velloc::test::Participant;
using velloc::test::ParticipantElement;

struct ColumnView {
    std::deque<Participant>* participants;
    ui::AnyElement render(ui::Window&, ui::Context<ColumnView>&) {
        ui::Div column = ui::div().flex().flex_col().size_full();
        for (Participant& p : *participants) {
            column = std::move(column).child(ParticipantElement(p));
        }
        return ui::into_any_element(std::move(column));
    }
};

// A window root over a column of `count` participants, each one row of text.
struct Harness {
    // Declared first: their handlers may still be called while the app shuts down.
    std::deque<Participant> participants;
    ui::HeadlessPlatform platform;
    ui::App app { platform };
    ui::Window* window { nullptr };
    bool toggle { false };

    // `count` text elements, the first `joining` of which join the window selection.
    Harness(size_t count, size_t joining) {
        velloc::init(app);
        for (size_t i = 0; i < count; ++i) {
            participants.emplace_back(app, "participant number " + std::to_string(i));
            participants.back().joins = i < joining;
            participants.back().refresh = false;
            participants.back().paints_rows = true;
        }
        ui::WindowOptions options;
        options.bounds = ui::Bounds<ui::Pixels> { {}, { px(400), px(600) } };
        auto handle = app.open_window(options, [&](ui::Window& w, ui::App& app) {
            auto view = app.new_entity<ColumnView>(
                [&](ui::Context<ColumnView>&) { return ColumnView { &participants }; });
            velloc::install_root(w, app, view);
        });
        platform.run_until_parked();
        window = app.window(*handle);
    }
    void frame() {
        window->refresh();
        platform.run_until_parked();
    }
    // A press in the first participant, so that a drag is under way.
    void begin_drag() {
        platform.last_window()->simulate_mouse_down({ px(2), px(10) });
        platform.run_until_parked();
    }
    // One pointer move of the drag, inside the first participant.
    void move() {
        toggle = !toggle;
        platform.last_window()->simulate_event(
            ui::MouseMoveEvent { { px(toggle ? 60 : 90), px(10) }, ui::MouseButton::Left, {} });
    }
};

void BM_FrameJoined1000(benchmark::State& state) {
    Harness h(1000, 1000);
    for (auto _ : state) {
        h.frame();
    }
}
BENCHMARK(BM_FrameJoined1000)->Unit(benchmark::kMicrosecond);

void BM_FrameNotJoined1000(benchmark::State& state) {
    Harness h(1000, 0);
    for (auto _ : state) {
        h.frame();
    }
}
BENCHMARK(BM_FrameNotJoined1000)->Unit(benchmark::kMicrosecond);

void BM_DragMove(benchmark::State& state) {
    Harness h(1000, size_t(state.range(0)));
    h.begin_drag();
    for (auto _ : state) {
        h.move();
    }
}
BENCHMARK(BM_DragMove)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);

const std::string& long_word() {
    static const std::string text(1 << 20, 'w');
    return text;
}

void BM_WordRange(benchmark::State& state) {
    std::string short_word = "wwwwwwwwww";
    const std::string& text = state.range(0) ? long_word() : short_word;
    size_t offset = text.size() / 2;
    for (auto _ : state) {
        benchmark::DoNotOptimize(velloc::text_boundary::word_range_at(text, offset));
    }
}
BENCHMARK(BM_WordRange)->Arg(0)->Arg(1);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    auto frame_ratio = [](bool joined_first) {
        std::optional<Harness> joined;
        std::optional<Harness> plain;
        if (joined_first) {
            joined.emplace(1000, 1000);
            plain.emplace(1000, 0);
        } else {
            plain.emplace(1000, 0);
            joined.emplace(1000, 1000);
        }
        // More rounds than the other pairs: a frame is short and the ratio's margin is small.
        return bench::time_alternately([&] { joined->frame(); }, [&] { plain->frame(); }, 100).ratio();
    };
    double joined_first = frame_ratio(true);
    double plain_first = frame_ratio(false);
    double frames = std::sqrt(joined_first * plain_first);
    std::printf("frame ratio with the joined window built first %.2f, built second %.2f\n", joined_first,
                plain_first);

    // The same window both times, so the window's own hit test of its 1,000 text elements costs
    // the same: only the number of participants differs.
    Harness many(1000, 1000);
    Harness few(1000, 10);
    many.begin_drag();
    few.begin_drag();
    auto moves = bench::time_alternately(
        [&] {
            for (int i = 0; i < 50; ++i) {
                many.move();
            }
        },
        [&] {
            for (int i = 0; i < 50; ++i) {
                few.move();
            }
        },
        40);

    std::string short_word = "wwwwwwwwww";
    auto words = bench::time_alternately(
        [&] {
            for (int i = 0; i < 10000; ++i) {
                benchmark::DoNotOptimize(
                    velloc::text_boundary::word_range_at(long_word(), long_word().size() / 2));
            }
        },
        [&] {
            for (int i = 0; i < 10000; ++i) {
                benchmark::DoNotOptimize(velloc::text_boundary::word_range_at(short_word, 5));
            }
        },
        40);

    bench::print_goal("frame with 1,000 participants and no selection over the same frame without them",
                      frames, "", "<=", 1.15);
    bench::print_goal("pointer move during a drag among 1,000 participants over among 10", moves.ratio(), "",
                      "<=", 2);
    bench::print_goal("word range in a 1 MB single-word text over a 10-byte word", words.ratio(), "",
                      "<=", 2);
    return 0;
}
