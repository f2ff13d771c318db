// Cursor commands on many cursors: moving 1,000 cursors one word right, and extending all of
// them to their line ends, in a text area holding 1 MB of text, against the cost of one frame
// of that field; and the same commands in 10 MB, which must cost about the same (the work
// follows the number of cursors, not the length of the text).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/alternating.h"
#include "bench/goal_reporter.h"
#include "ui/app.h"
#include "ui/elements/view.h"
#include "ui/platform/headless_platform.h"
#include "velloc/input/input_state.h"

namespace {

using velloc::InputBaseState;

constexpr size_t cursor_count = 1000;

// A headless app with one window that shows a single multi-line field. `platform` must stay
// declared before `app`, which is constructed from it and destroyed first.
struct Field {
    ui::HeadlessPlatform platform;
    ui::App app { platform };
    ui::WindowHandle handle;
    // Empty until the window callback runs, because creating the entity needs the window.
    std::optional<ui::Entity<InputBaseState>> field;

    Field() {
        handle = *app.open_window({}, [&](ui::Window& w, ui::App& app) {
            field = app.new_entity_in<InputBaseState>(w, [](ui::Window& w, InputBaseState::Cx& cx) {
                return InputBaseState::make(w, cx, velloc::TextareaMode {});
            });
            ui::set_root_view(w, ui::AnyView(*field));
        });
    }
    ui::Window& window() { return *app.window(handle); }
    template<typename F> void update(F f) {
        field->update(app, [&](InputBaseState& s, InputBaseState::Cx& cx) { f(s, window(), cx); });
    }
    // Draws one frame after setting the text, so that the first draw of new content is not charged
    // to a later sample.
    void load(const std::string& text) {
        update([&](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) { s.set_value(text, w, cx); });
        frame();
    }
    // 1,000 carets spread over the whole text, each at the start of a line.
    void spread_carets() {
        update([](InputBaseState& s, ui::Window&, InputBaseState::Cx&) {
            const rope::Rope& text = s.text();
            size_t lines = text.line_count();
            std::vector<velloc::CursorSelection> list;
            for (size_t i = 0; i < cursor_count; ++i) {
                size_t at = text.line_start(i * (lines - 1) / cursor_count);
                list.push_back(velloc::CursorSelection::caret(s.selections.take_next_id(), at));
            }
            // Replaces whatever the previous command left behind, so each sample starts from the
            // same carets.
            s.selections.replace_all(std::move(list));
        });
    }
    // Returns the CPU time of the calling thread in milliseconds; callers that only need the
    // drawing ignore it.
    double frame() {
        double start = bench::thread_cpu_ms();
        window().refresh();
        window().draw();
        return bench::thread_cpu_ms() - start;
    }
};

// Stops at the first line that reaches `bytes`, so the text ends with a whole line and can be
// slightly longer than asked.
std::string text_of(size_t bytes) {
    std::string text;
    for (size_t i = 0; text.size() < bytes; ++i) {
        text += "the cursor jumps over words like these, line " + std::to_string(i) + " of many\n";
    }
    return text;
}

// Returns the time of the move alone: the carets are placed before the clock starts.
double word_right(Field& f) {
    f.spread_carets();
    double start = bench::thread_cpu_ms();
    f.update([](InputBaseState& s, ui::Window&, InputBaseState::Cx& cx) {
        s.move_all_cursors(InputBaseState::Step::NextWord, cx);
    });
    // The clock is read before the check below, which keeps the check out of the sample.
    double ms = bench::thread_cpu_ms() - start;
    // Merged cursors would mean less work and a flattering time. This only warns; the sample is
    // still returned.
    if (f.field->read(f.app).selections.size() != cursor_count) {
        std::fprintf(stderr, "cursors merged unexpectedly\n");
    }
    return ms;
}

// Spreading the carets again before the clock starts means each sample extends from line starts,
// not from selections that already reach the line ends.
double extend_to_line_ends(Field& f) {
    f.spread_carets();
    double start = bench::thread_cpu_ms();
    f.update([](InputBaseState& s, ui::Window&, InputBaseState::Cx& cx) {
        s.select_all_cursors_to(InputBaseState::SelectTarget::EndOfLine, cx);
    });
    return bench::thread_cpu_ms() - start;
}

void BM_WordRight1000Cursors(benchmark::State& state) {
    Field f;
    f.load(text_of(static_cast<size_t>(state.range(0))));
    for (auto _ : state) {
        // The returned time is dropped here, so the table's figure also includes spreading the
        // carets and checking their number. The goals in `main` use the returned time instead.
        word_right(f);
    }
}
// The arguments are text sizes in bytes, read back through `state.range(0)`.
BENCHMARK(BM_WordRight1000Cursors)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

void BM_ExtendToLineEnds1000Cursors(benchmark::State& state) {
    Field f;
    f.load(text_of(static_cast<size_t>(state.range(0))));
    for (auto _ : state) {
        extend_to_line_ends(f);
    }
}
BENCHMARK(BM_ExtendToLineEnds1000Cursors)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // The goals: side by side, alternating, medians.
    Field one;
    // Both fields stay alive together so that every round can measure the two sizes back to back.
    Field ten;
    one.load(text_of(1'000'000));
    ten.load(text_of(10'000'000));
    std::vector<double> frame_ms;
    std::vector<double> word_1mb;
    std::vector<double> word_10mb;
    std::vector<double> extend_1mb;
    std::vector<double> extend_10mb;
    // Each sample is tens of microseconds: enough rounds that the medians settle.
    // Thread CPU time, the order of the sides swapped every round.
    for (int round = 0; round < 61; ++round) {
        // Odd rounds start with the 10 MB field. The references below swap the sample lists along
        // with the fields, so a time always lands in the list for its own text size.
        bool swapped = round % 2 == 1;
        Field& first = swapped ? ten : one;
        Field& second = swapped ? one : ten;
        auto& first_word = swapped ? word_10mb : word_1mb;
        auto& second_word = swapped ? word_1mb : word_10mb;
        auto& first_extend = swapped ? extend_10mb : extend_1mb;
        auto& second_extend = swapped ? extend_1mb : extend_10mb;
        // One frame of the 1 MB field is sampled per round, before the commands in even rounds and
        // after them in odd ones, so neither position is favoured.
        if (!swapped) {
            frame_ms.push_back(one.frame());
        }
        first_word.push_back(word_right(first));
        second_word.push_back(word_right(second));
        first_extend.push_back(extend_to_line_ends(first));
        second_extend.push_back(extend_to_line_ends(second));
        if (swapped) {
            frame_ms.push_back(one.frame());
        }
    }
    // `median` takes its vector by value and reorders the copy, so the same samples can be used
    // again for the ratios below.
    std::printf("one frame of the 1 MB text area: %.3f ms\n", bench::median(frame_ms));
    std::printf("1,000 cursors one word right: %.3f ms in 1 MB, %.3f ms in 10 MB\n", bench::median(word_1mb),
                bench::median(word_10mb));
    std::printf("1,000 cursors extended to their line ends: %.3f ms in 1 MB, %.3f ms in 10 MB\n",
                bench::median(extend_1mb), bench::median(extend_10mb));
    // A ratio below 1 means that moving all the cursors costs less than drawing the field once.
    bench::print_goal("word_right_1000_cursors_1MB_over_one_frame",
                      bench::median(word_1mb) / bench::median(frame_ms), "x", "<", 1);
    bench::print_goal("extend_to_line_ends_1000_cursors_1MB_over_one_frame",
                      bench::median(extend_1mb) / bench::median(frame_ms), "x", "<", 1);
    // The text is ten times as long here, so work that grew in step with it would give a ratio
    // near 10, far above the limit of 1.5.
    bench::print_goal("word_right_1000_cursors_10MB_over_1MB",
                      bench::median(word_10mb) / bench::median(word_1mb), "x", "<=", 1.5);
    bench::print_goal("extend_to_line_ends_1000_cursors_10MB_over_1MB",
                      bench::median(extend_10mb) / bench::median(extend_1mb), "x", "<=", 1.5);
    return 0;
}
