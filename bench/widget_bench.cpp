// A frame of a window with the widget layer (the window root with the kit's plugin, 200 base
// buttons and an open dialog with a backdrop, a focus trap and its key context) against the
// same frame built from plain framework divs of the same look, at scale 2. Both render, lay
// out, prepaint, paint and rasterise; the goal compares medians of interleaved rounds.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <fmt/format.h>

#include "bench/alternating.h"
#include "bench/goal_reporter.h"
#include "kit/init.h"
#include "ui/elements/div.h"
#include "ui/elements/view.h"
#include "ui/platform/headless_platform.h"
#include "velloc/button.h"
#include "velloc/dialog.h"

namespace {

using ui::px;

// Both views loop to this count, so changing it keeps the two sides equal.
constexpr int button_count = 200;
constexpr ui::Size<ui::Pixels> window_size { px(760), px(560) };
constexpr float scale = 2;

const ui::Hsla button_fill = ui::rgb(0xEDEDEF);
const ui::Hsla overlay = ui::rgba(0x00000033);
const ui::Hsla panel_fill = ui::rgb(0xF5F5F7);

// Shared by both views, so the container costs the same on each side. Of the 760 pixels of width,
// 744 are left inside the padding, which fits ten buttons a row (10 × 66 plus 9 gaps of 4 is 696).
// The 200 buttons make twenty rows, 636 pixels high, so the last ones fall below the 560-pixel
// window.
ui::Div grid() {
    return ui::div()
        .size_full()
        .flex()
        .flex_row()
        .flex_wrap()
        .gap(px(4))
        .p(px(8))
        .bg(ui::white())
        .text_size(px(12));
}

// Also shared: the dialog's content and the plain overlay must hold the same boxes and text, or
// the ratio would measure a difference in content.
ui::Div panel() {
    return ui::div()
        .occlude()
        .w(px(268))
        .p(px(12))
        .rounded(px(16))
        .bg(panel_fill)
        .flex()
        .flex_col()
        .items_center()
        .gap(px(8))
        .child(ui::div().font_weight(700).child("Purge 3 items?"))
        .child(ui::div().child("These items will be deleted for good."));
}

struct LayerView {
    // Filled on the first render and kept in the view, so later frames hand the dialog the same
    // focus handle instead of making a new one.
    std::optional<ui::FocusHandle> dialog_focus;

    ui::AnyElement render(ui::Window&, ui::Context<LayerView>& cx) {
        if (!dialog_focus) {
            dialog_focus = cx.focus_handle();
        }
        ui::Div buttons = grid();
        for (int i = 0; i < button_count; ++i) {
            // The builder methods consume the div and return it, so it is moved in and assigned
            // back on each turn.
            buttons =
                std::move(buttons).child(velloc::Button(ui::ElementId("button", i))
                                             .w(px(66))
                                             .h(px(28))
                                             .rounded(px(6))
                                             .bg(button_fill)
                                             .child(fmt::format("Item {}", i))
                                             .on_click([](const ui::ClickEvent&, ui::Window&, ui::App&) {}));
        }
        return ui::into_any_element(std::move(buttons).child(velloc::Dialog(cx)
                                                                 .id(1)
                                                                 .focus_handle(*dialog_focus)
                                                                 .backdrop(ui::div().size_full().bg(overlay))
                                                                 .content(panel())));
    }
};

// Holds no state. The labels are centred with explicit flex calls and the boxes have no id or
// click handler, so whatever the widget layer spends on those shows up in the ratio.
struct PlainView {
    ui::AnyElement render(ui::Window&, ui::Context<PlainView>&) {
        ui::Div buttons = grid();
        for (int i = 0; i < button_count; ++i) {
            buttons = std::move(buttons).child(ui::div()
                                                   .w(px(66))
                                                   .h(px(28))
                                                   .rounded(px(6))
                                                   .bg(button_fill)
                                                   .flex()
                                                   .items_center()
                                                   .justify_center()
                                                   .child(fmt::format("Item {}", i)));
        }
        // The relative outer div is what the absolute overlay is placed against. The backdrop
        // comes before the panel, so the panel is painted over it.
        return ui::into_any_element(ui::div()
                                        .size_full()
                                        .relative()
                                        .child(std::move(buttons))
                                        .child(ui::div()
                                                   .absolute()
                                                   .inset_0()
                                                   .flex()
                                                   .items_center()
                                                   .justify_center()
                                                   .child(ui::div().absolute().inset_0().bg(overlay))
                                                   .child(panel())));
    }
};

// One app and window per side, drawn a frame at a time.
template<typename View> struct Scene {
    // Declared before the app, which is built on it; members are destroyed in reverse, so the
    // platform outlives the app.
    ui::HeadlessPlatform platform;
    ui::App app { platform };
    // Not owned: the app keeps the window, and this pointer is looked up once after opening.
    ui::Window* window { nullptr };

    // The flag has to agree with View: true initialises the kit and wraps the view in the widget
    // root, false sets the view directly as the root.
    explicit Scene(bool widget_layer) {
        // Set before the window opens, so even the first frame is rasterised at 1520 × 1120 device
        // pixels.
        platform.set_scale_factor(scale);
        if (widget_layer) {
            kit::init(app);
        }
        ui::WindowOptions options;
        options.bounds = ui::Bounds<ui::Pixels> { {}, window_size };
        auto handle = app.open_window(options, [&](ui::Window& w, ui::App& app) {
            auto view = app.new_entity<View>([](ui::Context<View>&) { return View {}; });
            if (widget_layer) {
                velloc::install_root(w, app, view);
            } else {
                ui::set_root_view(w, view);
            }
        });
        // Finishes the work that opening the window queued, so the first timed frame does not pay
        // for it.
        platform.run_until_parked();
        window = app.window(*handle);
    }
    // refresh() asks for a redraw even though nothing changed; running until parked then draws it
    // before the call returns, so the caller's timer covers the whole frame.
    void frame() {
        window->refresh();
        platform.run_until_parked();
    }
};

void BM_WidgetLayerFrame(benchmark::State& state) {
    // Built ahead of the loop, so setup is not timed.
    Scene<LayerView> scene(true);
    for (auto _ : state) {
        scene.frame();
    }
}
BENCHMARK(BM_WidgetLayerFrame)->Unit(benchmark::kMillisecond);

void BM_PlainDivFrame(benchmark::State& state) {
    Scene<PlainView> scene(false);
    for (auto _ : state) {
        scene.frame();
    }
}
BENCHMARK(BM_PlainDivFrame)->Unit(benchmark::kMillisecond);

template<typename Fn> double seconds(Fn&& fn) {
    auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Interleaved rounds, so that both sides see the same machine load.
void report_goal() {
    // Both scenes live through all rounds, so neither side pays for setup inside a sample.
    Scene<LayerView> layer(true);
    Scene<PlainView> plain(false);
    // One sample spans three frames, which evens out jitter within it; the division below turns it
    // back into one frame.
    constexpr int frames_per_round = 3;
    std::vector<double> layer_times;
    std::vector<double> plain_times;
    for (int round = 0; round < 61; ++round) {
        layer_times.push_back(seconds([&] {
            for (int i = 0; i < frames_per_round; ++i) {
                layer.frame();
            }
        }));
        plain_times.push_back(seconds([&] {
            for (int i = 0; i < frames_per_round; ++i) {
                plain.frame();
            }
        }));
    }
    // Seconds for three frames become milliseconds for one: 0.012 s × 1000 / 3 is 4 ms.
    double layer_ms = bench::median(layer_times) * 1e3 / frames_per_round;
    double plain_ms = bench::median(plain_times) * 1e3 / frames_per_round;
    double ratio = layer_ms / plain_ms;
    std::printf("widget layer frame: %.2f ms, plain divs: %.2f ms\n", layer_ms, plain_ms);
    // With plain divs at 4 ms, the widget layer may take up to 4.8 ms.
    bench::print_goal("widget layer frame over plain divs", ratio, "", "<=", 1.2);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Runs apart from the registered benchmarks, so a filter on the command line does not skip the
    // goal.
    report_goal();
    return 0;
}
