// Line shaping: our text system against bare Pango layouts of the same lines, and a second
// pass over those lines through the shaped-line cache. Ends with one `goal` line per goal.

#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/alternating.h"
#include "ui/text/text_system.h"

namespace {

// The summary line in report_goals prints "1000 lines of 60 chars" as fixed text, so a change to
// these two constants has to be repeated there.
constexpr size_t line_count = 1000;
constexpr size_t line_length = 60;
constexpr float font_size_px = 14;

// Builds the same corpus on each run, since the seed is fixed. The index and dot in front keep the
// lines distinct ("7." against "70."), so no line can be served from the cached result of another
// within one pass.
std::vector<std::string> distinct_lines() {
    static const char* words[] = { "task",   "inbox",   "project", "review", "draft",  "call",  "plan",
                                   "weekly", "notes",   "budget",  "send",   "update", "fix",   "launch",
                                   "garden", "dentist", "report",  "travel", "books",  "ideas", "sync" };
    std::vector<std::string> lines;
    uint32_t state = 12345;
    for (size_t i = 0; i < line_count; ++i) {
        std::string line = std::to_string(i) + ".";
        while (line.size() < line_length) {
            // The product wraps modulo 2^32, as unsigned arithmetic does. The word is picked from
            // the upper 16 bits because the low bits of such a generator repeat after short
            // cycles.
            state = state * 1664525 + 1013904223;
            line += ' ';
            line += words[(state >> 16) % std::size(words)];
        }
        // The loop stops at or past the limit, so the cut may fall inside the last word. Each line
        // ends up exactly 60 bytes, and as the text is ASCII no character is split.
        line.resize(line_length);
        lines.push_back(line);
    }
    return lines;
}

class BarePango {
public:
    BarePango() {
        m_font_map = pango_cairo_font_map_new();
        m_context = pango_font_map_create_context(m_font_map);
        m_description = pango_font_description_from_string("Inter");
        // An absolute size is in device units times PANGO_SCALE (1024), so 14 becomes 14336 and
        // means pixels, as ui::px does on the other side. The plain size setter would take points.
        pango_font_description_set_absolute_size(m_description, font_size_px * PANGO_SCALE);
    }
    ~BarePango() {
        pango_font_description_free(m_description);
        g_object_unref(m_context);
        g_object_unref(m_font_map);
    }

    // Makes a new layout for each call, so no finished layout is reused between lines, while the
    // font map and context stay shared.
    int shape(const std::string& line) {
        PangoLayout* layout = pango_layout_new(m_context);
        pango_layout_set_font_description(layout, m_description);
        pango_layout_set_text(layout, line.data(), static_cast<int>(line.size()));
        int width = 0;
        // Pango lays text out lazily: asking for the size is what triggers the shaping. Without
        // this call only the setup would be timed.
        pango_layout_get_pixel_size(layout, &width, nullptr);
        g_object_unref(layout);
        return width;
    }

private:
    PangoFontMap* m_font_map { nullptr };
    PangoContext* m_context { nullptr };
    PangoFontDescription* m_description { nullptr };
};

std::vector<ui::TextRun> runs_for(const std::string& line) {
    return { ui::TextRun { .len = line.size(), .font = ui::font(".SystemUIFont"), .color = ui::black() } };
}

// Ends two frames with nothing shaped between them. First-pass timings need this before each pass,
// or lines from the previous round could still be in the cache.
void clear_cache(ui::TextSystem& text_system) {
    text_system.finish_frame();
    text_system.finish_frame();
}

void bare_pass(BarePango& pango, const std::vector<std::string>& lines) {
    for (const auto& line : lines) {
        benchmark::DoNotOptimize(pango.shape(line));
    }
}

// runs[i] describes lines[i], so runs needs at least as many entries as lines. They are built
// beforehand to keep their allocation out of the timing.
void shape_pass(ui::TextSystem& text_system, const std::vector<std::string>& lines,
                const std::vector<std::vector<ui::TextRun>>& runs) {
    for (size_t i = 0; i < lines.size(); ++i) {
        benchmark::DoNotOptimize(text_system.shape_line(lines[i], ui::px(font_size_px), runs[i]).width());
    }
}

struct Fixture {
    std::vector<std::string> lines = distinct_lines();
    std::vector<std::vector<ui::TextRun>> runs;
    Fixture() {
        for (const auto& line : lines) {
            runs.push_back(runs_for(line));
        }
    }
};

// Built once, on the first call, and then shared, so both sides shape the very same strings.
Fixture& fixture() {
    static Fixture instance;
    return instance;
}

void BM_BarePangoLayouts(benchmark::State& state) {
    BarePango pango;
    for (auto _ : state) {
        bare_pass(pango, fixture().lines);
    }
    state.SetItemsProcessed(state.iterations() * line_count);
}
BENCHMARK(BM_BarePangoLayouts)->Unit(benchmark::kMillisecond);

void BM_ShapeLineFirstPass(benchmark::State& state) {
    ui::TextSystem text_system;
    for (auto _ : state) {
        state.PauseTiming();
        clear_cache(text_system);
        state.ResumeTiming();
        shape_pass(text_system, fixture().lines, fixture().runs);
    }
    state.SetItemsProcessed(state.iterations() * line_count);
}
BENCHMARK(BM_ShapeLineFirstPass)->Unit(benchmark::kMillisecond);

void BM_ShapeLineCachedPass(benchmark::State& state) {
    ui::TextSystem text_system;
    // Fills the cache before timing starts. No frame is finished inside the loop, so each timed
    // pass finds the lines shaped here.
    shape_pass(text_system, fixture().lines, fixture().runs);
    for (auto _ : state) {
        shape_pass(text_system, fixture().lines, fixture().runs);
    }
    state.SetItemsProcessed(state.iterations() * line_count);
}
BENCHMARK(BM_ShapeLineCachedPass)->Unit(benchmark::kMicrosecond);

template<typename Fn> double seconds(Fn&& fn) {
    auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Interleaved rounds, so that both sides see the same machine load.
void report_goals() {
    const auto& lines = fixture().lines;
    const auto& runs = fixture().runs;
    BarePango pango;
    ui::TextSystem text_system;
    // One untimed pass on each side, so that first-use costs such as font loading don't land in
    // round one.
    bare_pass(pango, lines);
    shape_pass(text_system, lines, runs);

    std::vector<double> bare;
    std::vector<double> first;
    std::vector<double> cached;
    for (int round = 0; round < 9; ++round) {
        bare.push_back(seconds([&] { bare_pass(pango, lines); }));
        clear_cache(text_system);
        // Order matters here: this pass must follow clear_cache to shape from scratch, and the
        // next one must follow it directly because it reads what this pass cached.
        first.push_back(seconds([&] { shape_pass(text_system, lines, runs); }));
        cached.push_back(seconds([&] { shape_pass(text_system, lines, runs); }));
    }
    double bare_s = bench::median(bare);
    double first_s = bench::median(first);
    double cached_s = bench::median(cached);
    // Lower is better for the ratio, higher for the speedup. With medians of 10 ms bare, 11 ms
    // first and 0.5 ms cached, the ratio is 1.1 and the speedup 22, and both goals print ok.
    double ratio = first_s / bare_s;
    double speedup = first_s / cached_s;
    std::printf("bare pango: %.2f ms, shape_line: %.2f ms, cached pass: %.3f ms (1000 lines of 60 chars)\n",
                bare_s * 1e3, first_s * 1e3, cached_s * 1e3);
    std::printf("goal shape_line vs bare pango: %.2fx (target <= 1.2x) %s\n", ratio,
                ratio <= 1.2 ? "ok" : "MISSED");
    std::printf("goal cached pass speedup: %.1fx (target >= 20x) %s\n", speedup,
                speedup >= 20 ? "ok" : "MISSED");
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Runs whatever benchmark filter was given, on its own text system. A missed goal shows only
    // in the printed text; the exit status stays 0.
    report_goals();
    return 0;
}
