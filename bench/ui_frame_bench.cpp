// A whole frame of a 1,000-row list in a 760×560 window at scale 2, through the element layer
// (render, layout, prepaint, paint, raster) and drawn by hand with Cairo and Pango (the same
// visible boxes and text, no framework); and one layout pass over 10,000 nodes. The frame
// ratio goal times both sides alternately in one loop.

#include <benchmark/benchmark.h>

#include "bench/alternating.h"
#include "bench/goal_reporter.h"
#include <cairo.h>
#include <fmt/format.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstdlib>

#include "ui/elements/div.h"
#include "ui/elements/uniform_list.h"
#include "ui/elements/view.h"
#include "ui/platform/headless_platform.h"
#include "ui/render/rounded_rect.h"

namespace {

using ui::Pixels;
using ui::px;

// Sizes are in logical pixels. The list holds 1,000 × 28 = 28,000 px of rows in a window 560 px
// high, and the scale of 2 makes the drawn image 1520×1120.
constexpr int row_count = 1000;
constexpr float row_height = 28;
constexpr ui::Size<Pixels> window_size { px(760), px(560) };
constexpr float scale = 2;

std::string title(int i) {
    return fmt::format("Task number {} with a reasonably long title", i);
}

// Shared by both list views, so their benchmarks differ in how many rows get built and not in what
// a row is. The measures here (28 px high, 8 px padding, 6 px gaps, a 14 px box, 11 px small text)
// come back as plain numbers in RawPainter::frame() and have to change there too. The title takes
// the width its neighbours leave and cuts its text to fit; the row itself refuses to shrink, so a
// column far taller than the window does not squeeze it.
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
            // child() is called on the moved builder and its result is assigned back, so after
            // each step `list` is again the whole column built so far.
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
                                            // The range is half open: start 3 and end 6 give rows
                                            // 3, 4 and 5. The index is the row's place in the
                                            // whole list, which keeps its title and stripe the
                                            // same wherever the list is scrolled.
                                            for (size_t i = range.start; i < range.end; ++i) {
                                                rows.push_back(ui::into_any_element(row(int(i))));
                                            }
                                            return rows;
                                        })
                           .size_full()
                           .p(px(8))));
    }
};

void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // A radius above half the shorter side would make the corner arcs overlap, so it is cut to
    // that half: a box 40 wide and 10 high asked for radius 8 gets 5.
    r = std::min(r, std::min(w, h) / 2);
    // Starts without a current point, so no stray line runs from an earlier path to the first arc.
    // The arcs then go clockwise from the top right corner, and Cairo joins each to the next with
    // a straight line, which draws the sides.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void set_color(cairo_t* cr, ui::Hsla c) {
    // Converted on each call, so the cost of the conversion is part of the hand-drawn side's time.
    ui::Rgba rgba = c.to_rgba();
    cairo_set_source_rgba(cr, rgba.r, rgba.g, rgba.b, rgba.a);
}

// The visible rows drawn by hand with Cairo and Pango, as a renderer written for this one list
// would: layouts made once and kept between frames, the same boxes the element layer lays out
// (the list's padding, the row's padding and gaps, text boxes as wide as their text).
class RawPainter {
public:
    RawPainter() {
        m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(window_size.width.value * scale),
                                               int(window_size.height.value * scale));
        // The context is owned here and released in the destructor; the default font map belongs
        // to Pango and is not released.
        m_context = pango_font_map_create_context(pango_cairo_font_map_get_default());
        cairo_font_options_t* options = cairo_font_options_create();
        // With metric hinting off and glyph positions left unrounded, text widths stay fractional
        // instead of snapping to whole units.
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        // The context keeps its own copy of the options, so they can be destroyed at once. They
        // must be set before the first layout is made, because the two label widths are measured a
        // few lines below.
        pango_cairo_context_set_font_options(m_context, options);
        cairo_font_options_destroy(options);
        pango_context_set_round_glyph_positions(m_context, FALSE);
        m_work = make_layout("Work", 11);
        m_mon = make_layout("Mon", 11);
        // Rounded up to a whole pixel, so the box is never narrower than its text: a label 24.3
        // wide gets 25.
        m_work_width = std::ceil(logical_width(m_work));
        m_mon_width = std::ceil(logical_width(m_mon));
    }
    // Releases what the constructor and title_layout() created. Slots in the title list can be
    // null, as only rows that were drawn have a layout.
    ~RawPainter() {
        for (PangoLayout* layout : m_titles) {
            if (layout) {
                g_object_unref(layout);
            }
        }
        g_object_unref(m_work);
        g_object_unref(m_mon);
        g_object_unref(m_context);
        cairo_surface_destroy(m_surface);
    }

    void frame() {
        // A new context each frame starts with no scale and no clip, so the scaling below does not
        // add up from frame to frame.
        cairo_t* cr = cairo_create(m_surface);
        cairo_scale(cr, scale, scale);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        // 760 − 16 = 744: 8 px of list padding and 8 px of row padding on the right.
        const double right = window_size.width.value - 16; // the row's content edge
        // The columns are placed from the right edge inwards and the title gets the rest. If "Mon"
        // were 22 wide and "Work" 26, mon_x would be 722, the pill 38 wide at 678, and the title
        // 678 − 6 − 36 = 636 wide.
        const double mon_x = right - m_mon_width;
        const double pill_w = m_work_width + 12;
        const double pill_x = mon_x - 6 - pill_w;
        const double title_x = 16 + 14 + 6;
        const double title_w = pill_x - 6 - title_x;
        // Line boxes are 1.25 times the font size: 13.75 px for the small text and 16.25 px for
        // the title.
        const double small_line = 11 * 1.25;
        const double title_line = 13 * 1.25;
        for (int i = 0; i < row_count; ++i) {
            double y = 8 + i * row_height;
            // Rows go down in order, so the first one below the window ends the loop. Row 19
            // starts at 8 + 19 × 28 = 540 and is drawn, cut by the bottom edge; row 20 would start
            // at 568, so 20 rows are drawn.
            if (y >= window_size.height.value) {
                break;
            }
            rounded_rect(cr, 8, y, window_size.width.value - 16, row_height, 5);
            set_color(cr, i % 2 ? ui::rgb(0xf6f6f8) : ui::rgb(0xffffff));
            cairo_fill(cr);
            // The checkbox: a 1 px border inside a 14 px box.
            rounded_rect(cr, 16.5, y + 7.5, 13, 13, 2.5);
            set_color(cr, ui::rgb(0x9090a0));
            // The line straddles its path by half a pixel on each side, so a 13 px path starting
            // at 16.5 covers 16 to 30, which is the full 14 px box. The path's radius of 2.5
            // likewise gives an outer radius of 3.
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);

            PangoLayout* title = title_layout(i, title_w);
            // cairo_clip() can only make the clip smaller, so it is undone by the restore after
            // the text; otherwise the pill and all later rows would be cut to this title's box.
            cairo_save(cr);
            double title_y = y + (row_height - title_line) / 2;
            cairo_rectangle(cr, title_x, title_y, title_w, title_line);
            cairo_clip(cr);
            set_color(cr, ui::black());
            show(cr, title, title_x, title_y, title_line);
            cairo_restore(cr);

            double small_y = y + (row_height - small_line) / 2;
            rounded_rect(cr, pill_x, small_y, pill_w, small_line, small_line / 2);
            set_color(cr, ui::rgb(0xe0e8ff));
            cairo_fill(cr);
            set_color(cr, ui::black());
            show(cr, m_work, pill_x + 6, small_y, small_line);
            set_color(cr, ui::rgb(0x707080));
            show(cr, m_mon, mon_x, small_y, small_line);
        }
        cairo_destroy(cr);
        // Cairo may hold back drawing until a flush, so this puts the work inside the timed call
        // and makes the pixels valid to read.
        cairo_surface_flush(m_surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(m_surface));
    }
    void write_png(const std::string& path) const { cairo_surface_write_to_png(m_surface, path.c_str()); }

private:
    // Returns a new layout that the caller must unref. The size is absolute, in 1/1024 of a unit
    // (11 becomes 11,264), so it does not depend on a font resolution. The layout copies the font
    // description, which is why that is freed here.
    PangoLayout* make_layout(const std::string& text, float size) {
        PangoLayout* layout = pango_layout_new(m_context);
        PangoFontDescription* description = pango_font_description_new();
        pango_font_description_set_family(description, ui::fontconfig_families(".SystemUIFont").c_str());
        pango_font_description_set_absolute_size(description, size * PANGO_SCALE);
        pango_layout_set_font_description(layout, description);
        pango_font_description_free(description);
        pango_layout_set_text(layout, text.c_str(), int(text.size()));
        return layout;
    }
    // Uses the logical rectangle, which covers the advance of the text, rather than the ink, which
    // would leave out the space around the outer glyphs.
    static double logical_width(PangoLayout* layout) {
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        return double(logical.width) / PANGO_SCALE;
    }
    // Makes a row's layout the first time the row is drawn and returns the kept one afterwards.
    // The width counts only on that first call, which works because frame() computes the same
    // title width every time. The painter keeps ownership of the returned pointer.
    PangoLayout* title_layout(int i, double width) {
        if (m_titles.size() <= size_t(i)) {
            m_titles.resize(size_t(i) + 1);
        }
        if (!m_titles[size_t(i)]) {
            PangoLayout* layout = make_layout(title(i), 13);
            // Ellipsizing takes effect only once a width is set.
            pango_layout_set_width(layout, int(width * PANGO_SCALE));
            pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
            m_titles[size_t(i)] = layout;
        }
        return m_titles[size_t(i)];
    }
    // The layout's line centred in a line box, as the element layer places a shaped line.
    static void show(cairo_t* cr, PangoLayout* layout, double x, double top, double line_height) {
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        // The move sets the layout's top left corner. Half the spare height goes above the text: a
        // 15 px layout in a 16.25 px line starts 0.625 px down, and a layout taller than the line
        // starts above it by the same rule.
        cairo_move_to(cr, x, top + (line_height - double(logical.height) / PANGO_SCALE) / 2);
        pango_cairo_show_layout(cr, layout);
    }

    cairo_surface_t* m_surface { nullptr };
    PangoContext* m_context { nullptr };
    PangoLayout* m_work { nullptr };
    PangoLayout* m_mon { nullptr };
    double m_work_width { 0 };
    double m_mon_width { 0 };
    // Indexed by row number; null where no layout has been made yet.
    std::vector<PangoLayout*> m_titles;
};

void BM_RawCairo(benchmark::State& state) {
    // Made outside the loop, so font setup is not timed; the titles are shaped in the first frame
    // and reused in the later ones.
    RawPainter painter;
    for (auto _ : state) {
        painter.frame();
    }
}
BENCHMARK(BM_RawCairo)->Unit(benchmark::kMillisecond);

// A window showing `View`, drawn one frame per call.
template<typename View> class ElementWindow {
public:
    ElementWindow() : m_app(m_platform) {
        // The scale is set before the window opens, so the window has it from its first frame.
        m_platform.set_scale_factor(scale);
        ui::WindowOptions options;
        options.bounds = ui::Bounds<Pixels> { {}, window_size };
        auto handle = m_app.open_window(options, [](ui::Window& w, ui::App& app) {
            ui::set_root_view(w, app.new_entity<View>([](ui::Context<View>&) { return View {}; }));
        });
        // Lets the work queued by opening the window finish here, before any timed frame.
        m_platform.run_until_parked();
        m_window = m_app.window(*handle);
    }
    void frame() {
        // The frame's pixels are read only after the platform has run until parked, so the work
        // that the refresh asks for falls inside this call.
        m_window->refresh();
        m_platform.run_until_parked();
        benchmark::DoNotOptimize(m_platform.last_window()->last_frame().data());
    }
    void write_png(const std::string& path) const {
        (void)m_platform.last_window()->last_frame().write_png(path);
    }

private:
    // The app is constructed from the platform, so the platform must be declared first; it is then
    // also destroyed last. The window pointer is borrowed from the app.
    ui::HeadlessPlatform m_platform;
    ui::App m_app;
    ui::Window* m_window { nullptr };
};

void BM_ElementFrame(benchmark::State& state) {
    ElementWindow<ListView> window;
    for (auto _ : state) {
        window.frame();
    }
}
BENCHMARK(BM_ElementFrame)->Unit(benchmark::kMillisecond);

void BM_ElementFrameAllRowsBuilt(benchmark::State& state) {
    // Set against BM_ElementFrame, this shows what building all 1,000 rows costs over building
    // only those in view.
    ElementWindow<FullListView> window;
    for (auto _ : state) {
        window.frame();
    }
}
BENCHMARK(BM_ElementFrameAllRowsBuilt)->Unit(benchmark::kMillisecond);

// One pass over 10,000 nodes: 2,000 rows of a container and four leaves.
void BM_Layout10k(benchmark::State& state) {
    ui::LayoutEngine engine;
    for (auto _ : state) {
        // Without this the nodes of earlier iterations would pile up. Clearing, requesting and
        // computing are all inside the timed loop.
        engine.clear();
        std::vector<ui::LayoutId> rows;
        for (int i = 0; i < 2000; ++i) {
            ui::LayoutId leaves[4];
            for (int j = 0; j < 4; ++j) {
                ui::LayoutStyle leaf;
                // The second leaf has no fixed width and grows into the free space; the other
                // three are 14×14.
                leaf.size = { j == 1 ? ui::Length::auto_() : ui::Length::px(14), ui::Length::px(14) };
                leaf.flex_grow = j == 1 ? 1 : 0;
                leaves[j] = engine.request_layout(leaf);
            }
            ui::LayoutStyle row;
            row.align_items = ui::AlignItems::Center;
            row.size.height = ui::Length::px(26);
            row.gap = { ui::Length::px(6), ui::Length::px(0) };
            // 2,000 rows of 26 px need 52,000 px in a height of 560, so rows that could shrink
            // would be squeezed.
            row.flex_shrink = 0;
            rows.push_back(engine.request_layout(row, leaves));
        }
        ui::LayoutStyle list;
        list.flex_direction = ui::FlexDirection::Column;
        list.overflow.y = ui::Overflow::Scroll;
        list.size = { ui::Length::percent(100), ui::Length::percent(100) };
        ui::LayoutId root = engine.request_layout(list, rows);
        // The root's size is 100 percent of this space, so both sides must be definite.
        engine.compute_layout(
            root, { ui::AvailableSpace::definite(px(760)), ui::AvailableSpace::definite(px(560)) });
        benchmark::DoNotOptimize(engine.layout(root));
    }
}
BENCHMARK(BM_Layout10k)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Collects the benchmark times as they are reported; the goal below looks one up by the
    // benchmark's name, so renaming the function means changing that string as well.
    bench::GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The ratio from both sides timed alternately, medians of many frames.
    ElementWindow<ListView> element;
    RawPainter raw;
    // The element side goes first and the hand-drawn side second; the medians and the ratio below
    // rely on that order.
    bench::AlternatingResult frames =
        bench::time_alternately([&] { element.frame(); }, [&] { raw.frame(); }, 201);
    // Both frames as PNG files, to see that the two sides draw the same.
    if (const char* directory = std::getenv("QUENZA_FRAME_PNG")) {
        // Written after the timing, so saving the images does not disturb it. Each image shows the
        // last frame its side drew.
        element.write_png(std::string(directory) + "/element_frame.png");
        raw.write_png(std::string(directory) + "/raw_frame.png");
    }
    std::printf("element frame %.3f ms, Cairo and Pango by hand %.3f ms (medians, alternating)\n",
                frames.first_median_ms, frames.second_median_ms);
    // At 2 ms by hand, the element frame may take up to 2.6 ms.
    bench::print_goal("element frame of a 1,000-row list over Cairo and Pango by hand", frames.ratio(), "",
                      "<=", 1.3);
    bench::print_goal("layout of 10,000 nodes", reporter.time("BM_Layout10k"), " ms", "<", 2);
}
