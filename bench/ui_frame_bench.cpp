// A whole frame of a 1,000-row list in a 760×560 window at scale 2, through the element layer
// (render, layout, prepaint, paint, raster) and drawn by hand with Cairo and the text system
// (the same visible primitives, no framework); and one layout pass over 10,000 nodes.

#include <benchmark/benchmark.h>

#include "bench/goal_reporter.h"
#include <cairo.h>
#include <fmt/format.h>

#include <cmath>

#include "ui/elements/div.h"
#include "ui/elements/uniform_list.h"
#include "ui/elements/view.h"
#include "ui/platform/headless_platform.h"
#include "ui/render/rounded_rect.h"

namespace {

using ui::Pixels;
using ui::px;

constexpr int row_count = 1000;
constexpr float row_height = 28;
constexpr ui::Size<Pixels> window_size { px(760), px(560) };
constexpr float scale = 2;

std::string title(int i) {
    return fmt::format("Task number {} with a reasonably long title", i);
}

ui::Div row(int i) {
    return ui::h_flex()
        .h(px(row_height))
        .flex_shrink_0()
        .p_x(px(8))
        .gap(px(6))
        .rounded(px(5))
        .bg(i % 2 ? ui::rgb(0xf6f6f8) : ui::rgb(0xffffff))
        .child(ui::div().size(px(14)).rounded(px(3)).border_1().border_color(ui::rgb(0x9090a0)))
        .child(ui::div().flex_1().min_w_0().truncate().child(title(i)))
        .child(ui::div().p_x(px(6)).rounded_full().bg(ui::rgb(0xe0e8ff)).text_size(px(11)).child("Work"))
        .child(ui::div().text_size(px(11)).text_color(ui::rgb(0x707080)).child("Mon"));
}

// Every row built, laid out and prepainted each frame; only the visible ones reach the raster.
struct FullListView {
    ui::AnyElement render(ui::Window&, ui::Context<FullListView>&) {
        auto list = ui::v_flex().id("list").size_full().overflow_y_scroll().p(px(8));
        for (int i = 0; i < row_count; ++i) {
            list = std::move(list).child(row(i));
        }
        return ui::into_any_element(
            ui::div().size_full().bg(ui::white()).text_size(px(13)).child(std::move(list)));
    }
};

// The list as the app shows long lists: only the rows in view are built.
struct ListView {
    ui::AnyElement render(ui::Window&, ui::Context<ListView>&) {
        return ui::into_any_element(
            ui::div()
                .size_full()
                .bg(ui::white())
                .text_size(px(13))
                .child(ui::uniform_list("list", row_count,
                                        [](ui::ItemRange range, ui::Window&, ui::App&) {
                                            std::vector<ui::AnyElement> rows;
                                            for (size_t i = range.start; i < range.end; ++i) {
                                                rows.push_back(ui::into_any_element(row(int(i))));
                                            }
                                            return rows;
                                        })
                           .size_full()
                           .p(px(8))));
    }
};

template<typename View> void run_frames(benchmark::State& state) {
    ui::HeadlessPlatform platform;
    platform.set_scale_factor(scale);
    ui::App app(platform);
    ui::WindowOptions options;
    options.bounds = ui::Bounds<Pixels> { {}, window_size };
    auto handle = app.open_window(options, [](ui::Window& w, ui::App& app) {
        ui::set_root_view(w, app.new_entity<View>([](ui::Context<View>&) { return View {}; }));
    });
    platform.run_until_parked();
    ui::Window& window = *app.window(*handle);
    for (auto _ : state) {
        window.refresh();
        platform.run_until_parked();
    }
    benchmark::DoNotOptimize(platform.last_window()->last_frame().data());
}

void BM_ElementFrame(benchmark::State& state) {
    run_frames<ListView>(state);
}
BENCHMARK(BM_ElementFrame)->Unit(benchmark::kMillisecond);

void BM_ElementFrameAllRowsBuilt(benchmark::State& state) {
    run_frames<FullListView>(state);
}
BENCHMARK(BM_ElementFrameAllRowsBuilt)->Unit(benchmark::kMillisecond);

void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r) {
    r = std::min(r, std::min(w, h) / 2);
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void set_color(cairo_t* cr, ui::Hsla c) {
    ui::Rgba rgba = c.to_rgba();
    cairo_set_source_rgba(cr, rgba.r, rgba.g, rgba.b, rgba.a);
}

// The visible rows' primitives drawn directly: what a hand-written painter would do.
void BM_RawCairo(benchmark::State& state) {
    ui::TextSystem text_system;
    int width = int(window_size.width.value * scale);
    int height = int(window_size.height.value * scale);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    ui::Font font = ui::font(".SystemUIFont");
    for (auto _ : state) {
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, scale, scale);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        for (int i = 0; i < row_count; ++i) {
            double y = 8 + i * row_height;
            if (y > window_size.height.value) {
                break;
            }
            double x = 8, w = window_size.width.value - 16, h = row_height;
            rounded_rect(cr, x, y, w, h, 5);
            set_color(cr, i % 2 ? ui::rgb(0xf6f6f8) : ui::rgb(0xffffff));
            cairo_fill(cr);
            rounded_rect(cr, x + 8.5, y + 6.5, 13, 13, 3);
            set_color(cr, ui::rgb(0x9090a0));
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
            ui::TextRun run { 0, font, ui::black(), {}, {}, {} };
            std::string t = title(i);
            run.len = t.size();
            ui::ShapedLine line = text_system.shape_line(t, px(13), std::span(&run, 1));
            cairo_save(cr);
            cairo_rectangle(cr, x + 28, y, 560, h);
            cairo_clip(cr);
            line.paint(cr, { px(float(x + 28)), px(float(y + 5)) },
                       { px(16.25f), ui::TextAlign::Left, {}, 1 });
            cairo_restore(cr);
            rounded_rect(cr, x + w - 90, y + 3, 44, 20, 10);
            set_color(cr, ui::rgb(0xe0e8ff));
            cairo_fill(cr);
            ui::TextRun small { 4, font, ui::black(), {}, {}, {} };
            text_system.shape_line("Work", px(11), std::span(&small, 1))
                .paint(cr, { px(float(x + w - 84)), px(float(y + 6)) },
                       { px(13.75f), ui::TextAlign::Left, {}, 1 });
            small.len = 3;
            small.color = ui::rgb(0x707080);
            text_system.shape_line("Mon", px(11), std::span(&small, 1))
                .paint(cr, { px(float(x + w - 36)), px(float(y + 6)) },
                       { px(13.75f), ui::TextAlign::Left, {}, 1 });
        }
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        text_system.finish_frame();
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_RawCairo)->Unit(benchmark::kMillisecond);

// One pass over 10,000 nodes: 2,000 rows of a container and four leaves.
void BM_Layout10k(benchmark::State& state) {
    ui::LayoutEngine engine;
    for (auto _ : state) {
        engine.clear();
        std::vector<ui::LayoutId> rows;
        for (int i = 0; i < 2000; ++i) {
            ui::LayoutId leaves[4];
            for (int j = 0; j < 4; ++j) {
                ui::LayoutStyle leaf;
                leaf.size = { j == 1 ? ui::Length::auto_() : ui::Length::px(14), ui::Length::px(14) };
                leaf.flex_grow = j == 1 ? 1 : 0;
                leaves[j] = engine.request_layout(leaf);
            }
            ui::LayoutStyle row;
            row.align_items = ui::AlignItems::Center;
            row.size.height = ui::Length::px(26);
            row.gap = { ui::Length::px(6), ui::Length::px(0) };
            row.flex_shrink = 0;
            rows.push_back(engine.request_layout(row, leaves));
        }
        ui::LayoutStyle list;
        list.flex_direction = ui::FlexDirection::Column;
        list.overflow.y = ui::Overflow::Scroll;
        list.size = { ui::Length::percent(100), ui::Length::percent(100) };
        ui::LayoutId root = engine.request_layout(list, rows);
        engine.compute_layout(
            root, { ui::AvailableSpace::definite(px(760)), ui::AvailableSpace::definite(px(560)) });
        benchmark::DoNotOptimize(engine.layout(root));
    }
}
BENCHMARK(BM_Layout10k)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    bench::print_goal("element frame of a 1,000-row list over raw Cairo",
                      reporter.ratio("BM_ElementFrame", "BM_RawCairo"), "", "<=", 1.3);
    bench::print_goal("layout of 10,000 nodes", reporter.time("BM_Layout10k"), " ms", "<", 2);
}
