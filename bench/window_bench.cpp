// The main window (760×560 at scale 2, the real view over a real database) showing a project of
// 10,000 tasks against one of 100 tasks, each frame painted whole; a frame after the selection
// moved by one row against the same visible boxes and text drawn by hand with Cairo and Pango,
// compared like with like: both painted whole, and both painting only the damage; and Down key
// presses through the key dispatch on a list of 100,000 tasks against one of 100, with the
// frames each press draws. Every ratio times its sides alternately in one loop on thread CPU.

#include <benchmark/benchmark.h>

#include "bench/alternating.h"
#include "bench/goal_reporter.h"
#include <cairo.h>
#include <fmt/format.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "app/bindings.h"
#include "app/main_window/main_window.h"
#include "kit/init.h"
#include "kit/popup_menu.h"
#include "ui/assets/asset_source.h"
#include "ui/elements/svg_element.h"
#include "ui/platform/headless_platform.h"
#include "ui/text/font.h"

namespace {

namespace fs = std::filesystem;
using quenza::Cx;
using quenza::ListKind;
using quenza::Quenza;
using quenza::View;
using quenza::store::Store;

// Both the real window and the hand-painted surface take their size from here, so they fill the
// same number of pixels.
constexpr ui::Size<ui::Pixels> window_size { ui::px(760), ui::px(560) };
constexpr float scale = 2;
constexpr int small_project = 100;
constexpr int large_project = 10000;
constexpr int huge_list = 100000;

// The path is made once, on the first call, and then reused. The process id keeps parallel runs
// apart, and remove_all() clears what an earlier process with the same id may have left.
fs::path bench_folder() {
    static fs::path folder = [] {
        auto path = fs::temp_directory_path() / ("quenza-window-bench-" + std::to_string(::getpid()));
        fs::remove_all(path);
        fs::create_directories(path);
        return path;
    }();
    return folder;
}

// Ends the process instead of using an assertion, so it also works in release builds. A setup step
// that failed quietly would leave timings of the wrong content.
void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "window_bench: %s failed\n", what);
        std::exit(1);
    }
}

// Used for the database rows and for the hand-painted rows alike, so both sides shape text of the
// same form and length.
std::string title(int i) {
    return fmt::format("Task number {} with a reasonably long title", i);
}

// A database with a few small projects and project 1 holding `tasks` open tasks in Now.
fs::path make_database(int tasks) {
    // The count names the file, 100 giving window-100.sqlite3, and a later call for the same count
    // starts by deleting it. remove() just returns false when there is none.
    auto path = bench_folder() / fmt::format("window-{}.sqlite3", tasks);
    fs::remove(path);
    // The inserts follow at once, so opening a new file has to leave the tables in place.
    auto opened = Store::open(path);
    check(opened.has_value(), "open");
    auto& connection = opened->connection();
    // One transaction around all inserts: SQLite would otherwise commit each row on its own, which
    // is very slow for 100,050 rows.
    auto transaction = connection.begin();
    check(transaction.has_value(), "begin");
    // The tasks below refer to projects by ids 1 to 6, so they rely on this insertion order: p = 0
    // is the big project with id 1, and "Project 1" has id 2.
    for (int p = 0; p < 6; ++p) {
        check(connection
                  .run("INSERT INTO projects (title, position, notes) VALUES (?1, ?2, '')",
                       p == 0 ? std::string("Big project") : fmt::format("Project {}", p), p)
                  .has_value(),
              "project");
    }
    // Prepared once and run again for each task. The fourth parameter fills both ranks, so a task
    // has the same place in the overall order and in its project.
    auto insert = connection.prepare(
        "INSERT INTO tasks (title, notes, project_id, list, started, flagged, all_rank, project_rank) "
        "VALUES (?1, '', ?2, 0, 0, ?3, ?4, ?4)");
    check(insert.has_value(), "prepare");
    // The fifty extra tasks are dealt round ids 2 to 6, ten each. With 100 tasks, i = 100 goes to
    // project 2, 104 to project 6 and 105 to project 2 again.
    for (int i = 0; i < tasks + 50; ++i) {
        // The first `tasks` in the big project, then a few in each of the others.
        std::int64_t project = i < tasks ? 1 : 2 + (i - tasks) % 5;
        // SQLite refuses new bindings on a statement that has run and was not reset.
        insert->reset();
        // Ranks count down and stay distinct: with 100 tasks they go from 150 to 1. Every eleventh
        // task is flagged, 14 out of 150, which is the count the hand-drawn sidebar shows.
        check(insert->bind_all(title(i), project, i % 11 == 0, static_cast<std::int64_t>(tasks + 50 - i))
                  .has_value(),
              "bind");
        check(insert->run().has_value(), "insert");
    }
    // The window reads the file through a second Store, so the rows must be committed before the
    // path is handed out.
    check(transaction->commit().has_value(), "commit");
    return path;
}

// The real main window over one database, on the headless platform, showing the big project.
class MainWindow {
public:
    // `partial`: repaint only what changed, as the desktop window does.
    explicit MainWindow(int tasks, bool partial = false) : m_app(m_platform) {
        // Chosen before the window exists, so its frames follow one mode from the start.
        m_platform.set_partial_redraw(partial);
        fs::path database = make_database(tasks);
        kit::init(m_app);
        kit::PopupMenus::register_plugin(m_app);
        // The environment variable overrides the source path compiled in, so the program can find
        // its assets when the tree has moved.
        const char* source = std::getenv("QUENZA_SOURCE_DIR");
        ui::set_asset_source(m_app, std::make_shared<ui::DirectoryAssetSource>(
                                        fs::path(source ? source : QUENZA_SOURCE) / "assets"));
        // Needed for press_key(): without bindings, a simulated Down would not be turned into a
        // list action.
        m_app.bind_keys(quenza::app::default_bindings());
        m_platform.set_scale_factor(scale);
        ui::WindowOptions options;
        options.bounds = ui::Bounds<ui::Pixels> { {}, window_size };
        // The callback keeps the new entity in m_view as well as returning it, because act() needs
        // the view later and the window handle alone does not give it.
        auto handle = kit::open_window<Quenza>(m_app, options, [&](ui::Window& window, ui::App& app) {
            m_view = app.new_entity_in<Quenza>(window, [&](ui::Window& window, Cx& cx) {
                auto store = Store::open(database);
                check(store.has_value(), "reopen");
                return Quenza::create(std::move(*store), window, cx);
            });
            return *m_view;
        });
        check(handle.has_value(), "window");
        m_window = *handle;
        // Puts the window in the state that is measured: project 1 shown, the list focused so that
        // arrow keys reach it, and the selection on its first row. The focus has to be set, or the
        // presses would go elsewhere.
        act([](Quenza& q, ui::Window& w, Cx& cx) {
            q.select_scope(View { ListKind::Project, 1 }, w, cx);
            w.focus(q.list_focus);
            q.first(w, cx);
        });
        // Draws once here, so first-use costs stay out of the timed frames.
        frame();
    }
    // Runs f on the view inside an update, with the window and context it needs. The call is
    // synchronous, so callers may capture locals by reference and read them straight after, as
    // shown_tasks() does.
    template<typename F> void act(F f) {
        ui::Window& window = *m_app.window(m_window);
        m_view->update(m_app, [&](Quenza& self, Cx& cx) { f(self, window, cx); });
    }
    // Forces a redraw, drains the queue until it is done, then touches the pixels so that the
    // compiler must treat the result as used.
    void frame() {
        m_app.window(m_window)->refresh();
        m_platform.run_until_parked();
        benchmark::DoNotOptimize(m_platform.last_window()->last_frame().data());
    }
    // Down and up in turns, so the selection stays near the top.
    void move_selection_and_frame() {
        // The flag starts false, so the first call moves down from the first row and the second
        // moves back. The selection swaps between rows 0 and 1, the same two rows RawPainter swaps
        // between.
        m_down = !m_down;
        act([&](Quenza& q, ui::Window& w, Cx& cx) { m_down ? q.next(w, cx) : q.previous(w, cx); });
        frame();
    }
    // One Down (or Up) key press through the window's key dispatch, and whatever it draws; the
    // direction turns every 40 presses, so the list scrolls both ways. Returns the frames drawn.
    void set_reduce_motion(bool reduce) { m_app.set_reduce_motion(reduce); }
    // Unlike frame(), this asks for no redraw of its own, so the count holds just what the press
    // caused. It is the difference of the window's frame counter before and after, and includes
    // animation frames that run until the platform is idle.
    int press_key() {
        if (++m_presses % 40 == 0) {
            m_down = !m_down;
        }
        // Each MainWindow has its own platform and opens one window on it, so the last window is
        // this one.
        ui::HeadlessWindow& window = *m_platform.last_window();
        int before = window.frames_drawn();
        window.simulate_keystrokes(m_down ? "down" : "up");
        m_platform.run_until_parked();
        return window.frames_drawn() - before;
    }
    void write_png(const std::string& path) const {
        (void)m_platform.last_window()->last_frame().write_png(path);
    }
    // Lets main() confirm that the list really holds as many tasks as the benchmark claims to
    // measure.
    size_t shown_tasks() {
        size_t count = 0;
        act([&](Quenza& q, ui::Window&, Cx&) { count = q.visible_tasks().size(); });
        return count;
    }

private:
    // The order matters: members are destroyed from the bottom up, so the view's entity goes
    // before the app, and the app before the platform it runs on.
    ui::HeadlessPlatform m_platform;
    ui::App m_app;
    ui::WindowHandle m_window;
    // Empty until the open callback runs, as the entity can only be made with a window at hand.
    std::optional<ui::Entity<Quenza>> m_view;
    bool m_down { false };
    int m_presses { 0 };
};

// Only builds the path; the caller fills or strokes it. The new sub-path stops Cairo from drawing
// a line from an earlier point to the first arc. The arcs run clockwise from the top right corner,
// and Cairo joins them with the straight sides.
void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// The main window's visible boxes and text drawn by hand: the sidebar with its top bar, rows,
// counts and add button, the header with its title and its three tabs (the chosen one a raised
// pill), and the rows of the list with their check boxes, flags and the selection. Icons are drawn
// as small filled squares and the pill's two blurred shadows as translucent rounded rectangles,
// which only makes this side cheaper.
class RawPainter {
public:
    // Sidebar, count, header and tab layouts are made once here, so frame() spends its time
    // painting. The surface is 1520 × 1120 device pixels, as large as the real window's at scale
    // 2.
    RawPainter() {
        m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(window_size.width.value * scale),
                                               int(window_size.height.value * scale));
        // The font options are set on the context before a layout is made from it, so all layouts
        // share them. With metric hinting off, glyph advances are not rounded to whole pixels.
        m_context = pango_font_map_create_context(pango_cairo_font_map_get_default());
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(m_context, options);
        cairo_font_options_destroy(options);
        // Runs in parallel with counts below and with tops in frame(): eleven entries each,
        // matched by index. Adding a row means changing all three.
        const char* sidebar[] = { "Inbox",     "Flagged",   "Now",       "Big project",
                                  "Project 1", "Project 2", "Project 3", "Project 4",
                                  "Project 5", "Archive",   "Trash" };
        const char* counts[] = { "", "14", "150", "100", "10", "10", "10", "10", "10", "", "" };
        for (size_t i = 0; i < std::size(sidebar); ++i) {
            m_sidebar.push_back(make_layout(sidebar[i], 14, 400));
            // An empty count is stored as null to keep the indexes aligned; frame() and the
            // destructor test for it.
            m_counts.push_back(*counts[i] ? make_layout(counts[i], 13, 400) : nullptr);
        }
        m_header = make_layout("Big project", 17, 600);
        for (const char* tab : { "Now", "Next", "Notes" }) {
            m_tabs.push_back(make_layout(tab, 12.5F, 600));
        }
    }
    // The class owns raw Pango and Cairo pointers, and a copy would release them a second time.
    RawPainter(const RawPainter&) = delete;
    RawPainter& operator=(const RawPainter&) = delete;
    // Releases the one reference held on each object. Only the counts can hold nulls, which
    // g_object_unref() does not accept, and the rows are simply empty if no frame was drawn.
    ~RawPainter() {
        for (PangoLayout* layout : m_sidebar) {
            g_object_unref(layout);
        }
        for (PangoLayout* layout : m_rows) {
            g_object_unref(layout);
        }
        for (PangoLayout* layout : m_counts) {
            if (layout) {
                g_object_unref(layout);
            }
        }
        for (PangoLayout* layout : m_tabs) {
            g_object_unref(layout);
        }
        g_object_unref(m_header);
        g_object_unref(m_context);
        cairo_surface_destroy(m_surface);
    }

    // `damage_only`: paints only the two rows the selection moved between, as a window that
    // repaints its damage does.
    void frame(bool damage_only = false) {
        // Swaps between rows 0 and 1. It starts at 0, so the first frame shows the selection on
        // row 1.
        m_selected = (m_selected + 1) % 2;
        // A new context per frame starts without last frame's scale or clip. After scaling, all
        // coordinates below are in the window's logical pixels.
        cairo_t* cr = cairo_create(m_surface);
        cairo_scale(cr, scale, scale);
        if (damage_only) {
            // Covers the list's full width from y 60 to 118, that is rows 0 and 1 at 29 pixels
            // each. The drawing calls below still all run; the clip discards what falls outside.
            cairo_rectangle(cr, 216, 60, 760 - 216, 2 * 29);
            cairo_clip(cr);
        }
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        // Sidebar.
        const double sidebar = 216;
        cairo_set_source_rgb(cr, 0.93, 0.94, 0.95);
        cairo_rectangle(cr, 0, 0, sidebar, 560);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.96, 0.97, 0.97);
        // Stops one pixel short of the sidebar's edge, where the dividing line goes.
        cairo_rectangle(cr, 0, 0, sidebar - 1, 52);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.85, 0.87, 0.88);
        cairo_rectangle(cr, sidebar - 1, 0, 1, 560);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
        cairo_rectangle(cr, 28, 18, 16, 16);
        cairo_fill(cr);
        cairo_rectangle(cr, 100, 530, 16, 16);
        cairo_fill(cr);
        // The top of each sidebar entry, in the order of m_sidebar; the uneven steps leave the
        // gaps between groups.
        const double tops[] = { 62, 93, 118, 167, 198, 229, 260, 291, 322, 371, 396 };
        for (size_t i = 0; i < m_sidebar.size(); ++i) {
            const double y = tops[i];
            // Index 3 is "Big project", the scope the real window has selected. Its highlight goes
            // down before the icon and text that lie on it.
            if (i == 3) {
                cairo_set_source_rgb(cr, 0.87, 0.88, 0.89);
                rounded_rect(cr, 8, y, sidebar - 16, 25, 6);
                cairo_fill(cr);
            }
            cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
            cairo_rectangle(cr, 17, y + 4.5, 16, 16);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 0, 0, 0);
            show(cr, m_sidebar[i], 39, y + 4.5, 16);
            if (m_counts[i]) {
                cairo_set_source_rgb(cr, 0.45, 0.45, 0.45);
                // Right-aligned by subtracting the text's width: a count 20 pixels wide starts at
                // 216 - 20 - 20 = 176.
                show(cr, m_counts[i], sidebar - 20 - text_width(m_counts[i]), y + 4.5, 16);
            }
        }
        // Header.
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_rectangle(cr, sidebar + 17, 18, 17, 17);
        cairo_fill(cr);
        show(cr, m_header, sidebar + 40, 16, 20);
        cairo_set_source_rgb(cr, 0.9, 0.9, 0.92);
        rounded_rect(cr, 571, 12.5, 175, 26, 7);
        cairo_fill(cr);
        // The two shadow shapes overlap, so their 6 % black adds up to about 12 % where both lie.
        // The white pill comes last and covers their middle, leaving only the rim visible.
        cairo_set_source_rgba(cr, 0, 0, 0, 0.06);
        rounded_rect(cr, 572, 14.5, 56, 24, 6);
        cairo_fill(cr);
        rounded_rect(cr, 572.5, 14.5, 55, 23, 5.5);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        rounded_rect(cr, 573, 14.5, 54, 22, 5);
        cairo_fill(cr);
        const double tab_left[] = { 573.5, 627.5, 682.5 };
        for (size_t i = 0; i < m_tabs.size(); ++i) {
            // The first tab is the chosen one and gets black text; the others are mid grey.
            cairo_set_source_rgb(cr, i == 0 ? 0.0 : 0.5, i == 0 ? 0.0 : 0.5, i == 0 ? 0.0 : 0.5);
            show(cr, m_tabs[i], tab_left[i] + 10, 14.5, 22);
        }
        cairo_set_source_rgb(cr, 0.85, 0.9, 0.9);
        cairo_rectangle(cr, sidebar, 51, 760 - sidebar, 1);
        cairo_fill(cr);
        // Rows.
        const double left = sidebar + 8;
        const double width = 760 - sidebar - 16;
        // Seventeen rows of 29 pixels from y 60 end at 553, and the window ends at 560, so a
        // further row would show only a sliver.
        size_t visible = 17;
        // The row layouts are made on the first frame, where the width is known, and kept for
        // later ones.
        if (m_rows.empty()) {
            for (size_t i = 0; i < visible; ++i) {
                m_rows.push_back(make_layout(title(int(i)), 14, 400));
                // Pango takes widths in its own units, 1024 to a pixel: 528 - 60 = 468 pixels
                // become 479,232. The ellipsis needs a width to be set, or a long title would run
                // on past it.
                pango_layout_set_width(m_rows.back(), int((width - 60) * PANGO_SCALE));
                pango_layout_set_ellipsize(m_rows.back(), PANGO_ELLIPSIZE_END);
            }
        }
        for (size_t i = 0; i < visible; ++i) {
            double top = 60 + 29 * double(i);
            // The highlight is drawn first, so the check box and the title lie over it.
            if (int(i) == m_selected) {
                cairo_set_source_rgb(cr, 0.85, 0.9, 0.98);
                rounded_rect(cr, left, top, width, 29, 6);
                cairo_fill(cr);
            }
            cairo_set_source_rgb(cr, 1, 1, 1);
            rounded_rect(cr, left + 9.5, top + 8.5, 13, 13, 3.2);
            // Keeps the path, which a plain fill would clear, so the stroke below can outline the
            // same box.
            cairo_fill_preserve(cr);
            cairo_set_source_rgba(cr, 0.6, 0.6, 0.6, 0.75);
            cairo_set_line_width(cr, 1.2);
            cairo_stroke(cr);
            cairo_set_source_rgb(cr, 0, 0, 0);
            show(cr, m_rows[i], left + 32, top + 4.5, 20);
            // The same rule as in the database, so among the visible rows 0 and 11 carry a flag.
            if (i % 11 == 0) {
                cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
                cairo_rectangle(cr, left + width - 26, top + 7.5, 14, 14);
                cairo_fill(cr);
            }
        }
        cairo_destroy(cr);
        // Completes pending drawing before the pixels are read directly from the surface.
        cairo_surface_flush(m_surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(m_surface));
    }
    void write_png(const std::string& path) const { cairo_surface_write_to_png(m_surface, path.c_str()); }

private:
    // The caller owns the returned layout and must release it; here they all end up in members
    // that the destructor unreferences.
    PangoLayout* make_layout(const std::string& text, float size, int weight) {
        PangoLayout* layout = pango_layout_new(m_context);
        PangoFontDescription* description = pango_font_description_new();
        // The family comes from the ui library's own lookup, so both sides ask for the same system
        // font.
        pango_font_description_set_family(description, ui::fontconfig_families(".SystemUIFont").c_str());
        // An absolute size is in pixels, not points, so no display resolution enters: size 14 is
        // passed as 14 × 1024.
        pango_font_description_set_absolute_size(description, size * PANGO_SCALE);
        pango_font_description_set_weight(description, PangoWeight(weight));
        pango_layout_set_font_description(layout, description);
        // The layout keeps its own copy of the description, so this one can go.
        pango_font_description_free(description);
        pango_layout_set_text(layout, text.c_str(), int(text.size()));
        return layout;
    }
    static double text_width(PangoLayout* layout) {
        int width = 0;
        pango_layout_get_pixel_size(layout, &width, nullptr);
        return width;
    }
    // Centres the text vertically in its line. The logical height is in Pango units and is divided
    // back to pixels: text 17 high in a line of 20 starts 1.5 below the top.
    static void show(cairo_t* cr, PangoLayout* layout, double x, double top, double line_height) {
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        cairo_move_to(cr, x, top + (line_height - double(logical.height) / PANGO_SCALE) / 2);
        pango_cairo_show_layout(cr, layout);
    }

    cairo_surface_t* m_surface { nullptr };
    PangoContext* m_context { nullptr };
    std::vector<PangoLayout*> m_sidebar;
    // Empty until the first frame() fills it.
    std::vector<PangoLayout*> m_rows;
    std::vector<PangoLayout*> m_counts;
    PangoLayout* m_header { nullptr };
    std::vector<PangoLayout*> m_tabs;
    int m_selected { 0 };
};

void BM_WindowFrame(benchmark::State& state) {
    MainWindow window(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        window.frame();
    }
}
BENCHMARK(BM_WindowFrame)->Arg(small_project)->Arg(large_project)->Unit(benchmark::kMillisecond);

void BM_SelectionMoveFrame(benchmark::State& state) {
    // Repaints partially, as the desktop window does, so this time is not comparable with
    // BM_RawCairo, which paints everything.
    MainWindow window(small_project, true);
    for (auto _ : state) {
        window.move_selection_and_frame();
    }
}
BENCHMARK(BM_SelectionMoveFrame)->Unit(benchmark::kMillisecond);

void BM_RawCairo(benchmark::State& state) {
    RawPainter painter;
    for (auto _ : state) {
        painter.frame();
    }
}
BENCHMARK(BM_RawCairo)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Both windows are built before timing and stay alive, so the alternating loop measures frames
    // only.
    MainWindow large(large_project);
    MainWindow small(small_project);
    // A list that was cut short or still loading would make the large project look as cheap as the
    // small one, so the sizes are checked before the ratio is taken.
    check(large.shown_tasks() == size_t(large_project) && small.shown_tasks() == size_t(small_project),
          "the project shows all its tasks");
    bench::AlternatingResult sizes =
        bench::time_alternately([&] { large.frame(); }, [&] { small.frame(); }, 101);
    RawPainter raw;
    // This window repaints partially while small repaints whole. The three comparisons below
    // differ just in that: partial against a whole hand-drawn frame, partial against clipped, and
    // whole against whole. Only the last one feeds a goal.
    MainWindow moving(small_project, true);
    bench::AlternatingResult moves =
        bench::time_alternately([&] { moving.move_selection_and_frame(); }, [&] { raw.frame(); }, 201);
    bench::AlternatingResult damage_moves =
        bench::time_alternately([&] { moving.move_selection_and_frame(); }, [&] { raw.frame(true); }, 201);
    bench::AlternatingResult whole_moves =
        bench::time_alternately([&] { small.move_selection_and_frame(); }, [&] { raw.frame(); }, 201);

    // Down presses through key dispatch on a list of 100,000 tasks and of 100, scrolling.
    MainWindow huge(huge_list);
    MainWindow short_list(small_project);
    // Both lambdas add to the same two counters, so the mean below covers the long and the short
    // list together.
    int presses = 0;
    int frames = 0;
    bench::AlternatingResult keys = bench::time_alternately(
        [&] {
            frames += huge.press_key();
            ++presses;
        },
        [&] {
            frames += short_list.press_key();
            ++presses;
        },
        201);
    // With motion on, a press that scrolls also fades the overlay scrollbar in: an animation,
    // whose frames are counted apart. Without motion every press draws exactly its own frame.
    const double frames_per_press_with_motion = presses > 0 ? double(frames) / presses : 0;
    // A window of its own, so the selection and scroll state left by the timed presses do not
    // affect the count. Motion is turned off before the first press.
    MainWindow still(small_project);
    still.set_reduce_motion(true);
    int still_presses = 0;
    int still_frames = 0;
    // Only frames are counted here, so nothing is timed and no second side is needed.
    for (int press = 0; press < 201; ++press) {
        still_frames += still.press_key();
        ++still_presses;
    }
    const double frames_per_press = double(still_frames) / still_presses;
    // Optional pictures for comparing the two sides by eye, written after all measuring so that
    // file output does not disturb it. The directory must already exist.
    if (const char* directory = std::getenv("QUENZA_FRAME_PNG")) {
        large.write_png(std::string(directory) + "/window_10000.png");
        small.write_png(std::string(directory) + "/window_100.png");
        moving.write_png(std::string(directory) + "/window_100_moved.png");
        raw.write_png(std::string(directory) + "/window_raw.png");
    }
    std::printf("frame with 10,000 tasks %.3f ms, with 100 tasks %.3f ms (medians, alternating)\n",
                sizes.first_median_ms, sizes.second_median_ms);
    std::printf(
        "frame after a selection move %.3f ms, Cairo and Pango by hand %.3f ms (medians, alternating)\n",
        moves.first_median_ms, moves.second_median_ms);
    std::printf("the same frame repainting every pixel %.3f ms, Cairo and Pango by hand %.3f ms (%.2fx)\n",
                whole_moves.first_median_ms, whole_moves.second_median_ms, whole_moves.ratio());
    // Reported without a goal of its own: the goal holds the whole frames, where both sides
    // paint the same pixels; here the app's side is mostly rebuilding its element tree.
    std::printf("the frame after a selection move, both painting only the damage: %.3f ms against %.3f ms "
                "(%.2fx)\n",
                damage_moves.first_median_ms, damage_moves.second_median_ms, damage_moves.ratio());
    std::printf("a Down press with 100,000 tasks %.3f ms, with 100 tasks %.3f ms (thread CPU, alternating)\n",
                keys.first_median_ms, keys.second_median_ms);
    std::printf("frames per Down press with motion on, the scrollbar fading in as the list scrolls: %.2f\n",
                frames_per_press_with_motion);
    bench::print_goal("window frame, 10,000-task project over 100-task project", sizes.ratio(), "",
                      "<=", 1.3);
    // Uses the whole-against-whole ratio: if drawing by hand takes 10 ms, the window may take 13.
    bench::print_goal("window frame after a selection move over raw Cairo, both whole", whole_moves.ratio(),
                      "", "<=", 1.3);
    bench::print_goal("Down press, 100,000 tasks over 100 tasks", keys.ratio(), "", "<=", 1.1);
    // 201 presses that draw 201 frames give exactly 1. One extra frame with the others unchanged
    // gives about 1.005, which is over the limit.
    bench::print_goal("frames drawn per Down press, reduced motion", frames_per_press, "", "<=", 1);
    return 0;
}
