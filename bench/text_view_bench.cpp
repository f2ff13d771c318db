// The rich-text view: streamed appends to a long document against a short one (only the last
// block is parsed and measured again), a frame while a 5 MB document parses in the background
// against an idle frame (long texts never block the main thread), a frame of a scrolled 5 MB
// document against a 50 KB one (only the blocks in view are built), and the fade tracker's
// allocations once every fade has finished.

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/alternating.h"
#include "bench/goal_reporter.h"
#include "ui/app.h"
#include "ui/elements/div.h"
#include "ui/elements/view.h"
#include "ui/platform/headless_platform.h"
#include "velloc/init.h"
#include "velloc/text/format/markdown.h"
#include "velloc/text/text_view.h"

namespace {

std::atomic<size_t> allocations { 0 };

} // namespace

// Counts allocations. GCC takes the replaced operators' malloc and free for a mismatch with the
// operator new they implement; they are the matched pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

using namespace std::chrono_literals;

std::string document(size_t bytes) {
    const char* pieces[] = {
        "## A heading with `code`\n\n",
        "A paragraph with **strong**, *emphasis*, [a link](https://example.com) and more words that wrap "
        "onto a second row in a view of this width.\n\n",
        "- item one\n- item two\n- item three\n\n",
        "```cpp\nint main() { return 0; }\n```\n\n",
        "| a | b |\n|---|---|\n| 1 | 2 |\n\n",
        "> quoted text\n\n",
    };
    std::string out;
    for (size_t i = 0; out.size() < bytes; ++i) {
        out += pieces[i % std::size(pieces)];
    }
    return out;
}

struct Host {
    ui::Entity<velloc::TextViewState> state;
    ui::AnyElement render(ui::Window&, ui::Context<Host>&) {
        return ui::into_any_element(
            ui::div()
                .size_full()
                .text_size(ui::px(14))
                .line_height(ui::px(20))
                .child(velloc::TextView::markdown("view").state(state).scrollable(true)));
    }
};

// One app and window with one scrollable view.
struct ViewScene {
    ui::HeadlessPlatform platform;
    ui::App app { platform };
    ui::Window* window { nullptr };
    std::optional<ui::Entity<velloc::TextViewState>> state;

    ViewScene() {
        velloc::init(app);
        ui::WindowOptions options;
        options.bounds = ui::Bounds<ui::Pixels> { {}, { ui::px(600), ui::px(500) } };
        auto handle = app.open_window(options, [&](ui::Window& w, ui::App& app) {
            state = app.new_entity<velloc::TextViewState>([](ui::Context<velloc::TextViewState>& cx) {
                return velloc::TextViewState(velloc::TextViewFormat::Markdown, "", cx);
            });
            auto host = app.new_entity<Host>([&](ui::Context<Host>&) { return Host { *state }; });
            ui::set_root_view(w, host);
        });
        platform.run_until_parked();
        window = app.window(*handle);
    }
    template<typename F> void update(F f) {
        app.update([&] { state->update(app, f); });
    }
    void append(const std::string& piece) {
        update([&](velloc::TextViewState& s, ui::Context<velloc::TextViewState>& cx) {
            s.append_text(piece, cx);
        });
    }
    void settle() { platform.run_until_parked(); }
    // A frame on the main thread alone: no background work runs in it.
    void frame() {
        window->refresh();
        window->draw();
    }
    // Appends a document in pieces and draws until every block is measured.
    void load(const std::string& text, size_t piece = 64 * 1024) {
        for (size_t at = 0; at < text.size(); at += piece) {
            append(text.substr(at, piece));
            settle();
        }
        for (int i = 0; i < 4000 && !state->read(app).list_state().is_fully_measured(); ++i) {
            frame();
            settle();
        }
    }
    void scroll_to_middle() {
        const auto& list = state->read(app).list_state();
        list.set_scroll_offset(ui::px(-list.content_height() / 2));
        frame();
        settle();
    }
};

void BM_Append100BytesTo10KB(benchmark::State& bench_state) {
    ViewScene scene;
    scene.load(document(10 * 1024));
    for (auto _ : bench_state) {
        scene.append(std::string(99, 'x') + "\n");
        scene.settle();
        scene.frame();
    }
}
BENCHMARK(BM_Append100BytesTo10KB)->Unit(benchmark::kMillisecond);

void report_goals() {
    {
        ViewScene small;
        ViewScene large;
        small.load(document(10 * 1024));
        large.load(document(1024 * 1024));
        std::string piece =
            "Streamed words keep arriving in this paragraph, a few at a time, as an answer does. ";
        piece.resize(100, 'x');
        // The pieces grow one paragraph; after a while it ends and a new one starts.
        int count = 0;
        auto append = [&](ViewScene& scene) {
            scene.append(++count % 40 == 0 ? std::string("\n\n") + piece.substr(2) : piece);
            scene.settle();
            scene.frame();
            scene.settle();
        };
        auto result = bench::time_alternately([&] { append(large); }, [&] { append(small); }, 200);
        std::printf("append 100 bytes: 1 MB %.3f ms, 10 KB %.3f ms\n", result.first_median_ms,
                    result.second_median_ms);
        bench::print_goal("append_1mb_vs_10kb", result.ratio(), "", "<=", 2);
    }
    {
        ViewScene parsing;
        ViewScene idle;
        std::string small = document(20 * 1024);
        parsing.load(small);
        idle.load(small);
        std::string huge = document(5 * 1024 * 1024);
        // The long text waits for the background job, which these frames never run.
        parsing.update(
            [&](velloc::TextViewState& s, ui::Context<velloc::TextViewState>& cx) { s.set_text(huge, cx); });
        auto result = bench::time_alternately([&] { parsing.frame(); }, [&] { idle.frame(); }, 100);
        std::printf("frame: parsing 5 MB in the background %.3f ms, idle %.3f ms\n", result.first_median_ms,
                    result.second_median_ms);
        bench::print_goal("frame_while_parsing_vs_idle", result.ratio(), "", "<=", 1.3);
    }
    {
        ViewScene large;
        ViewScene small;
        large.load(document(5 * 1024 * 1024), 1024 * 1024);
        small.load(document(50 * 1024));
        large.scroll_to_middle();
        small.scroll_to_middle();
        auto result = bench::time_alternately([&] { large.frame(); }, [&] { small.frame(); }, 100);
        std::printf("scrolled frame: 5 MB %.3f ms, 50 KB %.3f ms\n", result.first_median_ms,
                    result.second_median_ms);
        bench::print_goal("scrolled_frame_5mb_vs_50kb", result.ratio(), "", "<=", 1.3);
    }
    {
        velloc::StreamFadeTracker tracker;
        tracker.set_motion(velloc::TextViewMotion { velloc::Easing::linear(), 280ms, 10ms });
        velloc::NodeContext context;
        auto before_doc = velloc::markdown::parse("Hello", context);
        auto after_doc = velloc::markdown::parse("Hello streamed words", context);
        ui::Instant now {};
        tracker.note_append(5);
        tracker.record(*before_doc, *after_doc, now);
        bool fading = tracker.frame(now, false) != nullptr;
        now += std::chrono::seconds(1);
        (void)tracker.frame(now, false);
        size_t before = allocations.load();
        for (int i = 0; i < 1000; ++i) {
            (void)tracker.frame(now + std::chrono::seconds(i), false);
        }
        double per_frame = double(allocations.load() - before) / 1000 + (fading ? 0 : 1);
        bench::print_goal("fade_tracker_allocations_after_fades_finished", per_frame, "", "<=", 0);
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    report_goals();
    return 0;
}
