// A frame of a virtual list of 100,000 variable-height rows scrolled to its middle against the
// same list of 100 rows; and a pixel wheel event through the over-scroll wrapper and the overlay
// scrollbar to the next frame against the same list without them. Each pair is measured side by
// side, alternating, in one run; the goals compare medians.

#include <benchmark/benchmark.h>

#include "bench/alternating.h"
#include "bench/goal_reporter.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "ui/elements/div.h"
#include "ui/elements/text_element.h"
#include "ui/elements/view.h"
#include "ui/platform/headless_platform.h"
#include "velloc/scroll_bounce.h"
#include "velloc/scrollbar.h"
#include "velloc/virtual_list.h"

namespace {

using ui::px;

// Both views are drawn at this size; its width is also the width given to each virtual row.
constexpr ui::Size<ui::Pixels> window_size { px(760), px(560) };

// Heights run from 24 to 53 px: row 0 gets 24, row 1 gets 31, row 5 gets 24 + 35 % 30 = 29. As 7
// and 30 share no factor, 30 rows in a row take each height once, 1155 px in total, so lists of
// different lengths show a like mix.
std::shared_ptr<const std::vector<ui::Size<ui::Pixels>>> sizes(size_t count) {
    auto v = std::make_shared<std::vector<ui::Size<ui::Pixels>>>();
    for (size_t i = 0; i < count; ++i) {
        v->push_back({ px(760), px(float(24 + (i * 7) % 30)) });
    }
    return v;
}

// The row fills its parent, so whoever places it must give it a height.
ui::AnyElement row(size_t i) {
    return ui::into_any_element(ui::div()
                                    .size_full()
                                    .p_x(px(8))
                                    .bg(i % 2 ? ui::rgb(0xf6f6f8) : ui::rgb(0xffffff))
                                    .child(ui::text("Task number " + std::to_string(i))));
}

// The sizes are held by shared pointer, so copying the view into its window does not copy 100,000
// entries.
struct ListView {
    std::shared_ptr<const std::vector<ui::Size<ui::Pixels>>> item_sizes;
    velloc::VirtualListScrollHandle handle;
    ui::AnyElement render(ui::Window&, ui::Context<ListView>&) {
        return ui::into_any_element(
            ui::div()
                .size_full()
                .flex()
                .bg(ui::white())
                .text_size(px(13))
                .child(velloc::VirtualList("list", velloc::VirtualListAxis::Vertical, item_sizes,
                                           [](std::pair<size_t, size_t> range, ui::Window&, ui::App&) {
                                               std::vector<ui::AnyElement> rows;
                                               // The range is half open. Only its rows are built,
                                               // so the number of elements made here follows the
                                               // range asked for, not the length of the list.
                                               for (size_t i = range.first; i < range.second; ++i) {
                                                   rows.push_back(row(i));
                                               }
                                               return rows;
                                           })
                           .track_scroll(handle)));
    }
};

// Builds all 200 rows on every render, wrapped or not, so that the two variants differ only in
// what surrounds the list.
struct ScrollView {
    bool wrapped { true };
    ui::ScrollHandle handle;
    ui::AnyElement render(ui::Window&, ui::Context<ScrollView>&) {
        auto list =
            ui::div().id("tasks").size_full().flex().flex_col().overflow_y_scroll().track_scroll(handle);
        for (size_t i = 0; i < 200; ++i) {
            // 200 rows of 29 px make 5800 px of content. Without the shrink guard the flex column
            // could squeeze the rows towards the window's 560 px and leave nothing to scroll.
            list = std::move(list).child(ui::div().h(px(29)).flex_shrink_0().child(row(i)));
        }
        auto frame = ui::div().size_full().relative().bg(ui::white()).text_size(px(13));
        if (!wrapped) {
            return ui::into_any_element(std::move(frame).child(std::move(list)));
        }
        // The wrapper and the scrollbar get the handle that the list tracks, so all three work on
        // one scroll position.
        return ui::into_any_element(
            std::move(frame)
                .child(velloc::ScrollBounce(handle, "tasks-bounce", std::move(list)).with_enabled(true))
                .child(velloc::Scrollbar(velloc::scrollbar_handle(handle), "scrollbar")
                           .with_axis(velloc::ScrollbarAxis::Vertical)));
    }
};

// One window of view V on its own headless platform.
template<typename V> struct Harness {
    // The platform must stay declared before the app, which is built on it and has to be destroyed
    // first.
    ui::HeadlessPlatform platform;
    ui::App app { platform };
    ui::Window* window { nullptr };
    float direction { -1 };

    explicit Harness(V view) {
        ui::WindowOptions options;
        options.bounds = ui::Bounds<ui::Pixels> { {}, window_size };
        auto handle = app.open_window(options, [&](ui::Window& w, ui::App& app) {
            ui::set_root_view(w, app.new_entity<V>([&](ui::Context<V>&) { return view; }));
        });
        // Settles the work that opening the window queued, so that it does not fall into the first
        // timed frame.
        platform.run_until_parked();
        window = app.window(*handle);
    }
    void frame() {
        // Nothing in the view changes between two calls, so the frame has to be asked for.
        window->refresh();
        platform.run_until_parked();
    }
    // A pixel wheel step in the middle of the list, then the frame it causes.
    void wheel() {
        platform.last_window()->simulate_scroll_wheel(
            { px(300), px(300) }, { ui::ScrollUnit::Pixels, 0, direction * 40 }, ui::TouchPhase::Moved);
        // Steps of -40 and +40 px cancel out in pairs, so the list stays near its starting offset
        // however many iterations run.
        direction = -direction;
        platform.run_until_parked();
    }
};

ListView list_view(size_t count) {
    ListView view { sizes(count), {} };
    // The middle of the list.
    float middle = 0;
    // Sums the heights of the first half of the rows: for 100 rows, 1155 px for the first 30 and
    // 760 for the next 20, so 1915. For 100,000 rows it is 1,924,990, still small enough for a
    // float to hold each whole number exactly.
    for (size_t i = 0; i < count / 2; ++i) {
        middle += (*view.item_sizes)[i].height.value;
    }
    // Scrolling down is a negative offset.
    view.handle.set_offset({ px(0), px(-middle) });
    return view;
}

ScrollView scroll_view(bool wrapped) {
    ScrollView view;
    view.wrapped = wrapped;
    // Content of 5800 px in a 560 px window can scroll 5240 px, so 2000 leaves room on both sides
    // and a 40 px step meets neither end.
    view.handle.set_offset({ px(0), px(-2000) });
    return view;
}

void BM_VirtualListFrame100k(benchmark::State& state) {
    // Built outside the loop, so that opening the window and summing the heights are not timed.
    Harness<ListView> h(list_view(100000));
    for (auto _ : state) {
        h.frame();
    }
}
BENCHMARK(BM_VirtualListFrame100k)->Unit(benchmark::kMicrosecond);

void BM_VirtualListFrame100(benchmark::State& state) {
    Harness<ListView> h(list_view(100));
    for (auto _ : state) {
        h.frame();
    }
}
BENCHMARK(BM_VirtualListFrame100)->Unit(benchmark::kMicrosecond);

void BM_WheelFrameWithBounceAndScrollbar(benchmark::State& state) {
    Harness<ScrollView> h(scroll_view(true));
    for (auto _ : state) {
        h.wheel();
    }
}
BENCHMARK(BM_WheelFrameWithBounceAndScrollbar)->Unit(benchmark::kMicrosecond);

void BM_WheelFramePlain(benchmark::State& state) {
    Harness<ScrollView> h(scroll_view(false));
    for (auto _ : state) {
        h.wheel();
    }
}
BENCHMARK(BM_WheelFramePlain)->Unit(benchmark::kMicrosecond);

// Median thread CPU time of `a` over that of `b`, measured alternately, the order swapped
// every round.
template<typename A, typename B> double alternating_ratio(A&& a, B&& b, int rounds) {
    return bench::time_alternately(a, b, rounds).ratio();
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Both windows of a pair are open before the timing starts, since the rounds switch between
    // them.
    Harness<ListView> big(list_view(100000));
    Harness<ListView> small(list_view(100));
    double list_ratio = alternating_ratio([&] { big.frame(); }, [&] { small.frame(); }, 400);
    Harness<ScrollView> wrapped(scroll_view(true));
    Harness<ScrollView> plain(scroll_view(false));
    double wheel_ratio = alternating_ratio([&] { wrapped.wheel(); }, [&] { plain.wheel(); }, 400);
    bench::print_goal("virtual list frame, 100,000 rows over 100 rows", list_ratio, "", "<=", 1.2);
    bench::print_goal("wheel to frame through over-scroll and scrollbar over plain", wheel_ratio, "",
                      "<=", 1.3);
}
