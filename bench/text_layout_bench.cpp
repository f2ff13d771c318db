// Text-field layout: a frame of a text area scrolled into the middle of 100,000 lines must cost
// about what a frame of 100 lines costs (only the visible lines plus overscan are shaped), and
// re-wrapping a 1 MB paragraph after a width change is reported (it happens within the frame
// that sees the new width, so the rows in view are ready in that frame).

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/alternating.h"
#include "bench/goal_reporter.h"
#include "ui/app.h"
#include "ui/elements/view.h"
#include "ui/platform/headless_platform.h"
#include "velloc/input/input_state.h"

namespace {

using velloc::InputBaseState;

// Times frames of a text area on a headless platform: one window holds one focused field, and
// callers reach it through update(). A frame is a forced refresh followed by draining the
// platform's queue, so the time includes the work the frame sets off. main() runs the registered
// benchmarks, then builds its own areas, scrolls two of them to the middle before timing, and
// compares them in alternation. The paragraph area is resized instead, and its time is printed
// without a goal.
struct Area {
    ui::HeadlessPlatform platform;
    ui::App app { platform };
    ui::WindowHandle handle;
    std::optional<ui::Entity<InputBaseState>> field;

    explicit Area(const std::string& text) {
        handle = *app.open_window({}, [&](ui::Window& w, ui::App& app) {
            field = app.new_entity_in<InputBaseState>(w, [](ui::Window& w, InputBaseState::Cx& cx) {
                return InputBaseState::make(w, cx, velloc::TextareaMode {});
            });
            ui::set_root_view(w, ui::AnyView(*field));
        });
        update([&](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) {
            s.set_value(text, w, cx);
            s.focus(w, cx);
        });
        platform.run_until_parked();
        platform.run_until_parked();
    }
    // Dereferences field, which the window callback fills in, so it can be called only after
    // open_window has run that callback.
    template<typename F> void update(F f) {
        ui::Window& window = *app.window(handle);
        field->update(app, [&](InputBaseState& s, InputBaseState::Cx& cx) { f(s, window, cx); });
    }
    // Puts the middle line at the top of the viewport and lets the layout settle there.
    void scroll_to_middle() {
        update([](InputBaseState& s, ui::Window&, InputBaseState::Cx& cx) {
            // 20 stands in until a layout exists. At that height 100,000 lines give 50,000 * 20,
            // an offset of -1,000,000 px. The product counts one row per line, so lines that wrap
            // would leave an earlier line on top.
            float line_height = s.last_layout ? s.last_layout->line_height : 20;
            float middle = static_cast<float>(s.text().line_count() / 2) * line_height;
            s.scroll_handle.set_offset({ ui::px(0), ui::px(-middle) });
            cx.notify();
        });
        frame();
        frame();
    }
    // One whole frame of the window.
    void frame() {
        app.window(handle)->refresh();
        platform.run_until_parked();
    }
    // Returns 0 for a missing layout and for an empty visible range as well as for the real first
    // line.
    size_t first_visible_line() {
        const auto& layout = field->read(app).last_layout;
        return layout && !layout->visible_lines.empty() ? layout->visible_lines.front() : 0;
    }
};

std::string lines_of_text(size_t lines) {
    std::string text;
    // The running number makes every line different, so the shaped result of one line cannot serve
    // for another.
    for (size_t i = 0; i < lines; ++i) {
        text += "a line of text in a long note, number " + std::to_string(i) + " with 漢字 and more\n";
    }
    return text;
}

std::string one_megabyte_paragraph() {
    std::string text;
    // Each piece is 69 bytes and is added whole, so the loop stops after 14,493 pieces, at
    // 1,000,017 bytes.
    while (text.size() < 1'000'000) {
        text += "words of a single paragraph that goes on and on without a line break ";
    }
    return text;
}

void BM_Frame(benchmark::State& state) {
    Area area(lines_of_text(static_cast<size_t>(state.range(0))));
    area.scroll_to_middle();
    for (auto _ : state) {
        area.frame();
    }
}
BENCHMARK(BM_Frame)->Arg(100)->Arg(100'000)->Unit(benchmark::kMillisecond);

double rewrap_frame_ms(Area& area, float width) {
    auto start = std::chrono::steady_clock::now();
    area.platform.last_window()->simulate_resize({ ui::px(width), ui::px(560) });
    area.platform.run_until_parked();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    Area large(lines_of_text(100'000));
    Area small(lines_of_text(100));
    large.scroll_to_middle();
    small.scroll_to_middle();
    std::printf("first visible line: %zu of 100000, %zu of 100\n", large.first_visible_line(),
                small.first_visible_line());
    auto frames = bench::time_alternately([&] { large.frame(); }, [&] { small.frame(); }, 41);
    std::printf("a frame: %.3f ms with 100000 lines, %.3f ms with 100 lines\n", frames.first_median_ms,
                frames.second_median_ms);

    Area paragraph(one_megabyte_paragraph());
    std::vector<double> rewrap;
    for (int round = 0; round < 5; ++round) {
        // The widths go 700, 760, 700, 760, 700, so each round after the first changes the width
        // and needs a new wrap. The last round leaves 700, the width that the printed row count
        // belongs to.
        rewrap.push_back(rewrap_frame_ms(paragraph, round % 2 == 0 ? 700.0F : 760.0F));
    }
    std::sort(rewrap.begin(), rewrap.end());
    const auto& state = paragraph.field->read(paragraph.app);
    std::printf(
        "re-wrapping a 1 MB paragraph after a width change: %.1f ms for the frame (%zu rows), rows in "
        "view laid out in that frame: %s\n",
        rewrap[rewrap.size() / 2], state.display_map.wrap_row_count(),
        state.last_layout && state.last_layout->wrap_width ? "yes" : "no");
    bench::print_goal("frame_100000_lines_over_100_lines", frames.ratio(), "x", "<=", 1.5);
    return 0;
}
