// Flexbox layout of 10,000 nodes in one pass: a scrolling column of 1,000 list rows, each a row of
// nine nodes (icons, measured text, badges with labels), like the app's task list.

#include <benchmark/benchmark.h>

#include "bench/goal_reporter.h"
#include <fmt/core.h>

#include "ui/layout/layout_engine.h"

namespace {

using ui::AvailableSpace;
using ui::LayoutId;
using ui::LayoutStyle;
using ui::Length;
using ui::px;

// Each row comes to ten nodes: the row, its seven children and the two badge labels. With the list
// itself the tree has 10,001.
constexpr int row_count = 1000;

// Adds the whole tree to the engine and returns its root. Children are requested before their
// parent, because the parent's request takes their ids. It does not clear the engine, so a caller
// that builds again must do that first.
LayoutId build_list(ui::LayoutEngine& engine) {
    LayoutStyle icon;
    icon.size = { Length::px(16), Length::px(16) };
    icon.flex_shrink = 0;
    LayoutStyle text;
    // A zero basis with growth makes the text's width come from the free space and not from its
    // measured 180 px, and the zero minimum lets it get narrower than its content.
    text.flex_grow = 1;
    text.flex_basis = Length::px(0);
    text.min_size.width = Length::px(0);
    LayoutStyle badge;
    badge.padding = { Length::px(2), Length::px(6), Length::px(2), Length::px(6) };
    LayoutStyle row;
    row.align_items = ui::AlignItems::Center;
    row.size.height = Length::px(32);
    row.padding = { Length::px(0), Length::px(10), Length::px(0), Length::px(10) };
    row.gap.width = Length::px(6);
    // 1,000 rows of 32 px overflow the 560 px height; rows that could shrink would be squeezed
    // instead of scrolling.
    row.flex_shrink = 0;
    LayoutStyle list;
    list.flex_direction = ui::FlexDirection::Column;
    list.size = { Length::percent(100), Length::percent(100) };
    list.overflow.y = ui::Overflow::Scroll;

    // Stands for real text at a fixed cost, so the benchmarks time the engine and not text
    // shaping. A width already decided by the engine is kept; otherwise the text is 180 wide, and
    // it is 16 high in either case.
    auto measure_text = [](ui::Size<std::optional<ui::Pixels>> known, ui::Size<AvailableSpace>) {
        return ui::Size<ui::Pixels> { known.width.value_or(px(180)), px(16) };
    };
    std::vector<LayoutId> rows;
    for (int r = 0; r < row_count; ++r) {
        LayoutId children[7];
        children[0] = engine.request_layout(icon);
        children[1] = engine.request_measured_layout(text, measure_text);
        // Each step fills two places, a badge and an icon: b = 2 fills 2 and 3, b = 4 fills 4 and
        // 5. The last icon then takes place 6.
        for (int b = 2; b < 6; b += 2) {
            LayoutId label = engine.request_measured_layout(LayoutStyle {}, measure_text);
            children[b] = engine.request_layout(badge, std::span(&label, 1));
            children[b + 1] = engine.request_layout(icon);
        }
        children[6] = engine.request_layout(icon);
        rows.push_back(engine.request_layout(row, children));
    }
    return engine.request_layout(list, rows);
}

// Requesting the nodes, as elements do every frame.
void BM_BuildTenThousandNodes(benchmark::State& state) {
    ui::LayoutEngine engine;
    for (auto _ : state) {
        // Clears the nodes of the previous iteration so that each one builds the same tree; the
        // clearing is timed too.
        engine.clear();
        benchmark::DoNotOptimize(build_list(engine));
    }
}
BENCHMARK(BM_BuildTenThousandNodes)->Unit(benchmark::kMillisecond);

// The layout pass alone; this one carries the goal.
void BM_LayoutTenThousandNodes(benchmark::State& state) {
    ui::LayoutEngine engine;
    // Built once outside the loop, so each iteration computes the same tree again and requesting
    // nodes is not timed.
    LayoutId root = build_list(engine);
    for (auto _ : state) {
        engine.compute_layout(root, { AvailableSpace::definite(px(760)), AvailableSpace::definite(px(560)) });
        benchmark::DoNotOptimize(engine.layout(root));
    }
    state.counters["nodes"] = double(engine.node_count());
}
BENCHMARK(BM_LayoutTenThousandNodes)->Unit(benchmark::kMillisecond);

// Forty levels of alternating rows and columns with text beside each level: catches size queries
// that multiply with depth.
void BM_LayoutDeepNesting(benchmark::State& state) {
    ui::LayoutEngine engine;
    auto measure_text = [](ui::Size<std::optional<ui::Pixels>> known, ui::Size<AvailableSpace> available) {
        // A width already known wins; a min-content query gets 40 and any other 120. Below 120 the
        // text is 32 high instead of 16, as if it wrapped onto a second line, so the height
        // depends on the width the engine settles on.
        float width = known.width                                                ? known.width->value
                      : available.width.kind == AvailableSpace::Kind::MinContent ? 40
                                                                                 : 120;
        return ui::Size<ui::Pixels> { px(width), px(width < 120 ? 32 : 16) };
    };
    LayoutId inner = engine.request_measured_layout(LayoutStyle {}, measure_text);
    // Grows the tree from the inside out: each step wraps the previous node and a new text in a
    // container, which becomes the next `inner`. After 40 steps there are 81 nodes and `inner` is
    // the root, a column since depth 39 is odd. If each level measured its child twice, the
    // innermost text would be measured 2^40 times.
    for (int depth = 0; depth < 40; ++depth) {
        LayoutStyle style;
        style.flex_direction = depth % 2 ? ui::FlexDirection::Column : ui::FlexDirection::Row;
        style.padding = ui::Edges<Length>::all(Length::px(1));
        style.flex_grow = 1;
        LayoutId text = engine.request_measured_layout(LayoutStyle {}, measure_text);
        LayoutId children[] = { text, inner };
        inner = engine.request_layout(style, children);
    }
    for (auto _ : state) {
        engine.compute_layout(inner,
                              { AvailableSpace::definite(px(760)), AvailableSpace::definite(px(560)) });
        benchmark::DoNotOptimize(engine.layout(inner));
    }
}
BENCHMARK(BM_LayoutDeepNesting)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Takes the CPU time, found by the benchmark's name, so the string must follow any renaming of
    // the function.
    bench::print_goal("layout of 10,000 nodes", reporter.cpu_time("BM_LayoutTenThousandNodes"), " ms", "<",
                      2);
}
