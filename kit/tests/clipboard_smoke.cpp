// Copying the window text selection onto the real clipboard: a window on a virtual X server (run
// under scripts/with_xvfb) with two selectable rows, a drag across them and Ctrl+C through the
// window's input, then `xclip -o -selection clipboard` reads the clipboard back while the app
// keeps serving it.

#include <cstdio>
#include <deque>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "kit/init.h"
#include "ui/app.h"
#include "ui/platform/sdl/sdl_platform.h"
#include "ui/platform/sdl/tests/smoke_checks.h"
#include "velloc/text_selection/tests/test_participant.h"

namespace {

using namespace ui;
using namespace std::chrono_literals;
using smoke::check;

// Borrows the deque of main, which is declared before the App and so outlives the view. The
// column's padding of 20 px is what the pointer positions in main count from.
struct Rows {
    std::deque<velloc::test::Participant>* rows;
    FocusHandle focus;
    AnyElement render(Window&, Context<Rows>&) {
        Div column = div().track_focus(focus).size_full().flex().flex_col().p(px(20));
        for (auto& row : *rows) {
            column = std::move(column).child(velloc::test::ParticipantElement(row));
        }
        return into_any_element(std::move(column));
    }
};

// Blocks until xclip closes its output. A missing xclip gives an empty string, not the
// placeholder, because popen only has to start the shell and the shell's message is discarded.
std::string read_clipboard() {
    FILE* pipe = popen("xclip -o -selection clipboard 2>/dev/null", "r");
    if (!pipe) {
        return "<xclip did not start>";
    }
    std::string out;
    char buffer[256];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) {
        out.append(buffer, n);
    }
    pclose(pipe);
    return out;
}

} // namespace

int main() {
    auto created = SdlPlatform::create();
    if (!created) {
        std::fprintf(stderr, "%s\n", fmt::format("{:#}", created.error()).c_str());
        return 1;
    }
    bool finished = false;
    std::deque<velloc::test::Participant> rows;
    // Declared outside the App's block but joined inside it: the thread posts to the app, so it
    // must end before the app is destroyed.
    std::thread reader;
    {
        App app(**created);
        app.run([&](App& app) {
            kit::init(app);
            rows.emplace_back(app, "first selected row");
            rows.emplace_back(app, "second row");
            WindowOptions options;
            options.bounds = Bounds<Pixels> { { px(10), px(10) }, { px(400), px(200) } };
            options.title = "Quenza clipboard smoke";
            FocusHandle focus = app.new_focus_handle();
            auto opened = kit::open_window<Rows>(app, options, [&](Window&, App& app) {
                return app.new_entity<Rows>([&](Context<Rows>&) { return Rows { &rows, focus }; });
            });
            if (!opened) {
                check(false, fmt::format("open_window: {:#}", opened.error()));
                app.quit();
                return;
            }
            WindowHandle handle = *opened;
            // The window handle and the focus handle are copied because they are locals of the run
            // callback, which has returned when this fires; the rest belongs to main.
            app.dispatcher().dispatch_after(300ms, [&, handle, focus] {
                (void)handle.update(app, [&](Window& window, App&) {
                    // The press is at x = 20 + 6 * 8 + 1 = 69, a pixel past the six characters of
                    // "first "; the release at 66 is two pixels before the end of the six
                    // characters of "second".
                    window.focus(focus);
                    // From "selected" in the first row to the end of "second".
                    window.dispatch_event(
                        MouseDownEvent { MouseButton::Left, { px(20 + 6 * 8 + 1), px(30) } });
                    window.dispatch_event(
                        MouseMoveEvent { { px(20 + 6 * 8 - 2), px(50) }, MouseButton::Left, {} });
                    window.dispatch_event(MouseUpEvent { MouseButton::Left, { px(20 + 6 * 8 - 2), px(50) } });
                });
                app.dispatcher().dispatch_after(100ms, [&, handle] {
                    (void)handle.update(app, [&](Window& window, App&) {
                        window.dispatch_event(KeyDownEvent { *Keystroke::parse("cmd-c") });
                    });
                    // The app itself answers xclip's request under X11, so reading on the main
                    // thread would block the very loop that has to reply.
                    reader = std::thread([&app] {
                        std::string text = read_clipboard();
                        // The check and the quit go back to the app's loop; the text is copied
                        // since the thread's own string is gone by then.
                        app.post([text](App& app) {
                            check(text == "selected row\nsecond", "the clipboard holds \"" + text + "\"");
                            app.quit();
                        });
                    });
                    // Set once the copy was sent and the reader started, so a run that ends
                    // earlier also fails the check after the loop.
                    finished = true;
                });
            });
            app.dispatcher().dispatch_after(smoke::run_limit, [&] {
                check(false, "timed out");
                app.quit();
            });
        });
        // No thread exists when the window did not open or the time limit came before the copy.
        if (reader.joinable()) {
            reader.join();
        }
    }
    check(finished, "the copy was made");
    return smoke::verdict("clipboard smoke test");
}
