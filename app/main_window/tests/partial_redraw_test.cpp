// The main window repainting only what changed, as the desktop window does, must show exactly
// what a whole repaint of the same state shows, after each kind of change a user makes.

#include <functional>

#include "app/main_window/tests/main_window_fixture.h"

namespace quenza {
namespace {

// Overlapping rectangles count twice, so the sum is never less than the area they cover, and an
// upper bound that holds for it holds for the covered area too. No rectangles give 0.
long area(const std::vector<ui::DeviceRect>& rects) {
    long total = 0;
    for (const ui::DeviceRect& r : rects) {
        total += long(r.width) * r.height;
    }
    return total;
}

TEST_F(MainWindowTest, RepaintingOnlyWhatChangedShowsWhatAWholeRepaintShows) {
    auto home = project("Home");
    auto work = project("Work");
    project("Reports", work);
    for (int i = 0; i < 12; ++i) {
        task(fmt::format("Home task {}", i), home);
    }
    task("Write the quarterly report", work);
    platform.set_partial_redraw(true);
    open(2);
    act([&](Quenza& q, ui::Window& w, Cx& cx) {
        q.select_scope(View { ListKind::Project, home }, w, cx);
        // The key steps below need the list focused and a row selected to move from.
        w.focus(q.list_focus);
        q.first(w, cx);
    });
    ui::HeadlessWindow& shown = *platform.last_window();
    const float sidebar = q().sidebar_width_shown;
    // Rows are 29 px apart and 14.5 is half of that: row 4 gives 52 + 8 + 116 + 14.5 = 190.5.
    auto row_y = [](int row) { return 52 + 8 + 29 * float(row) + 14.5F; };

    struct Step {
        const char* what;
        std::function<void()> run;
    };
    // The order matters, as the steps share one window and build on each other: Enter saves the
    // draft typed just before, and Escape closes the menu just opened.
    const Step steps[] = {
        { "selection down a row", [&] { keys("down"); } },
        { "selection up a row", [&] { keys("up"); } },
        { "pointer over a row",
          [&] {
              shown.simulate_mouse_move({ ui::px(sidebar + 200), ui::px(row_y(4)) });
          } },
        { "pointer over the sidebar",
          [&] {
              shown.simulate_mouse_move({ ui::px(60), ui::px(250) });
          } },
        { "a row's check clicked", [&] { click(sidebar + 8 + 9 + 7, row_y(2)); } },
        { "a new-task draft typed into",
          [&] {
              keys("cmd-n");
              type("milk");
          } },
        { "the draft saved", [&] { keys("enter"); } },
        { "a row's popup menu",
          [&] {
              shown.simulate_mouse_down({ ui::px(sidebar + 100), ui::px(row_y(1)) }, ui::MouseButton::Right);
              shown.simulate_mouse_up({ ui::px(sidebar + 100), ui::px(row_y(1)) }, ui::MouseButton::Right);
              settle();
          } },
        { "the menu closed", [&] { keys("escape"); } },
        { "another project",
          [&] {
              // Home's long list gives way to Work's single task, so pixels of rows that are gone
              // must be repainted as well.
              act([&](Quenza& q, ui::Window& w, Cx& cx) {
                  q.select_scope(View { ListKind::Project, work }, w, cx);
              });
          } },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.run();
        // Mid-motion frames, then the settled one.
        for (int i = 0; i < 3; ++i) {
            // Held by value, because the whole repaint below replaces the last frame. The clock
            // stands still between the two, so both show the same moment of any motion.
            const ui::PixelBuffer partial = shown.last_frame();
            platform.set_partial_redraw(false);
            window().refresh();
            settle();
            EXPECT_TRUE(partial == shown.last_frame()) << "frame " << i;
            platform.set_partial_redraw(true);
            // The three comparisons fall 0, 120 and 240 ms after the step. Partial redraw is back
            // on before the clock moves, so the next frame compared is again a partial one.
            platform.advance_clock(std::chrono::milliseconds(120));
            settle();
        }
    }

    // A selection move repaints the two rows, not the window.
    const long whole = long(shown.last_frame().width()) * shown.last_frame().height();
    // Counted before the key, to prove that the damage read below belongs to a new frame.
    int frames = shown.frames_drawn();
    keys("down");
    EXPECT_GT(shown.frames_drawn(), frames);
    // Without this, empty damage would pass the upper bound below.
    EXPECT_GT(area(shown.last_damage()), 0);
    EXPECT_LT(area(shown.last_damage()), whole / 8);
}

} // namespace
} // namespace quenza
