// The whole stack on a real X server (run under scripts/with_xvfb): ui::App opens a window on the SDL
// platform, shows a view of styled divs and text through the element layer, and a key pushed
// into SDL's queue reaches an action bound in the view's key context; the presented frame is
// read back and checked at known spots. Then another window covers it and goes: with nothing
// changed in the view, the screen must show the view again, not what covered it. Last, a hang-up
// (SIGHUP) asks the app to quit, as SIGINT and SIGTERM do, instead of ending the process.

#include <SDL2/SDL.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "ui/app.h"
#include "ui/elements/div.h"
#include "ui/elements/text_element.h"
#include "ui/elements/view.h"
#include "ui/platform/sdl/sdl_platform.h"
#include "ui/platform/sdl/sdl_window.h"
#include "ui/platform/sdl/tests/smoke_checks.h"
#include "ui/platform/sdl/tests/x11_cover.h"

namespace {

using namespace ui;
using namespace std::chrono_literals;

// Carries no data; the key binding in main creates it and the handler in SmokeView::render
// receives it.
struct ToggleStatus : ActionBase<ToggleStatus> {
    static constexpr std::string_view action_name = "sdl_app_smoke::ToggleStatus";
};

using smoke::check;
using smoke::failures;

// Compares red, green and blue with a tolerance of less than 12 steps out of 255, and ignores
// alpha. For 0x90 = 144 a channel passes from just above 132 to just below 156, so the grey box
// can't pass for the red one.
bool near(Rgba c, uint32_t hex) {
    auto close = [](float a, uint32_t b) { return std::abs(a * 255 - float(b)) < 12; };
    return close(c.r, hex >> 16 & 0xFF) && close(c.g, hex >> 8 & 0xFF) && close(c.b, hex & 0xFF);
}

// Shared by main and the view: the view writes toggled and renders, and main reads them to decide
// when to go on. It lives in main's frame, outside the App's scope, because the view keeps a plain
// pointer to it.
struct State {
    std::optional<FocusHandle> focus;
    bool toggled { false };
    int renders { 0 };
};

struct SmokeView {
    State* state;

    AnyElement render(Window&, Context<SmokeView>&) {
        ++state->renders;
        // The focus handle is dereferenced here without a check, so it must be set before the
        // first render. Tracking it puts the "Smoke" key context on the focus path, where the
        // binding for "r" is looked up.
        return into_any_element(
            div()
                .key_context("Smoke")
                .track_focus(*state->focus)
                .on_action<ToggleStatus>([state = state](const ToggleStatus&, Window& window, App&) {
                    state->toggled = true;
                    // Setting the flag alone draws nothing; the refresh asks for another render,
                    // which picks the red box colour.
                    window.refresh();
                })
                .size_full()
                .flex()
                .flex_col()
                .bg(rgb(0xF4F4F0))
                .child(div().size(px(40)).bg(state->toggled ? rgb(0xD03030) : rgb(0x909090)))
                .child(div()
                           .w(px(200))
                           .h(px(30))
                           .text_size(px(20))
                           .text_color(rgb(0x202020))
                           .child(text("Hello Quenza"))));
    }
};

// Queues a press and a release of "r" addressed to one window, as if SDL had reported them itself.
// No text event follows, so the binding is the sole thing tested.
void push_key(Uint32 window_id) {
    for (Uint32 type : { SDL_KEYDOWN, SDL_KEYUP }) {
        SDL_Event key {};
        key.key = { .type = type,
                    .windowID = window_id,
                    .state = static_cast<Uint8>(type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED) };
        key.key.keysym.sym = SDLK_r;
        key.key.keysym.scancode = SDL_SCANCODE_R;
        SDL_PushEvent(&key);
    }
}

void check_frame(const PixelBuffer& frame, float scale) {
    auto at = [&](float x, float y) {
        // Spots are given in layout units and scaled to device pixels: at scale 2, (100, 150) is
        // read at (200, 300).
        return frame.color(static_cast<int>(x * scale), static_cast<int>(y * scale));
    };
    check(near(at(100, 150), 0xF4F4F0), "the root div's background");
    check(near(at(20, 20), 0xD03030), "the bound key turned the status box red");
    int dark = 0;
    // The text box starts right below the 40 unit status box and is 30 high and 200 wide, so this
    // scans exactly its area.
    for (int y = static_cast<int>(40 * scale); y < static_cast<int>(70 * scale); ++y) {
        for (int x = 0; x < static_cast<int>(200 * scale); ++x) {
            Rgba c = frame.color(x, y);
            dark += c.r < 0.3f && c.g < 0.3f && c.b < 0.3f;
        }
    }
    // The threshold grows with the pixel area: more than 20 dark pixels at scale 1, more than 80
    // at scale 2. Counting them avoids depending on the exact shapes of a font.
    check(dark > 20 * scale * scale, fmt::format("text glyphs below the box ({} pixels)", dark));
}

Rgba to_rgba(uint32_t hex) {
    return { float(hex >> 16 & 0xFF) / 255, float(hex >> 8 & 0xFF) / 255, float(hex & 0xFF) / 255, 1 };
}

} // namespace

int main() {
    auto created = SdlPlatform::create();
    if (!created) {
        std::fprintf(stderr, "%s\n", fmt::format("{:#}", created.error()).c_str());
        return 1;
    }
    // Everything the callbacks capture by reference is declared before the block that holds the
    // App, so it is still alive while the App shuts down.
    State state;
    bool finished = false;
    bool capturing = false;
    bool checked_frame = false;
    std::unique_ptr<smoke::X11Cover> covering;
    bool uncovered = false;
    int uncovered_polls = 0;
    std::optional<WindowHandle> handle;
    // Kept in a named function because each run schedules the next through a reference to it; the
    // queued callbacks need it to outlive them.
    std::function<void()> poll;
    {
        App app(**created);
        app.bind_keys({ KeyBinding("r", std::make_unique<ToggleStatus>(), "Smoke") });
        app.run([&](App& app) {
            WindowOptions options;
            options.bounds = Bounds<Pixels> { { px(10), px(10) }, { px(320), px(200) } };
            options.title = "Quenza app smoke";
            // Must come before open_window, since the view's render and the focus call below both
            // dereference it.
            state.focus = app.new_focus_handle();
            auto opened = app.open_window(options, [&](Window& window, App& app) {
                set_root_view(window, app.new_entity<SmokeView>(
                                          [&](Context<SmokeView>&) { return SmokeView { &state }; }));
                window.focus(*state.focus);
            });
            if (!opened) {
                check(false, fmt::format("open_window: {:#}", opened.error()));
                app.quit();
                return;
            }
            handle = *opened;
            // Looks the window up again at each use, so a window that has been closed gives null
            // and not a dangling pointer.
            auto sdl_window = [&app, &handle]() -> SdlWindow* {
                Window* window = app.window(*handle);
                return window ? static_cast<SdlWindow*>(&window->platform_window()) : nullptr;
            };
            push_key(sdl_window()->id());

            // Polls until the key has been handled, then captures the next presented frame; then
            // covers the window, uncovers it and reads the screen until it shows the view again.
            poll = [&, sdl_window] {
                SdlWindow* window = sdl_window();
                if (window && state.toggled && !capturing) {
                    capturing = true;
                    // The capture is requested before the refresh, so the frame this refresh
                    // produces is the one recorded. It is rendered after toggled was set and
                    // therefore has the red box.
                    window->capture_next_frame();
                    app.window(*handle)->refresh();
                } else if (window && capturing && !checked_frame && window->captured_frame()) {
                    check_frame(*window->captured_frame(), window->scale_factor());
                    checked_frame = true;
                    // Magenta is far from both colours checked later, so leftovers of the cover
                    // can't be mistaken for the view.
                    covering = smoke::X11Cover::over(window->sdl_window(), 0xFF00FF);
                    check(covering != nullptr, "another window covers the window");
                    if (!covering) {
                        app.quit();
                        return;
                    }
                } else if (covering && !uncovered) {
                    // Reached on the poll after the cover was made, at least 20 ms later. The
                    // object is kept after remove() because its shown_at still reads the screen
                    // below.
                    covering->remove();
                    uncovered = true;
                } else if (window && covering && uncovered) {
                    float scale = window->scale_factor();
                    auto at = [&](float x, float y) {
                        return to_rgba(covering->shown_at(int(x * scale), int(y * scale)));
                    };
                    // One spot on the background and one in the box must both match. A failed poll
                    // raises the counter, and when the time in smoke::patience is used up in 20 ms
                    // steps the check runs with shown still false.
                    bool shown = near(at(100, 150), 0xF4F4F0) && near(at(20, 20), 0xD03030);
                    // The view is back within a frame or two, or never.
                    if (shown || ++uncovered_polls == smoke::patience / 20ms) {
                        check(shown,
                              "the uncovered window shows the view again, not the window that covered it");
                        (*created)->on_quit_request([&] {
                            finished = true;
                            app.quit();
                        });
                        // The quit handler is installed before the signal is raised, so the
                        // hang-up finds it. Polling stops here, and finished becomes true through
                        // that handler alone.
                        kill(getpid(), SIGHUP);
                        return;
                    }
                }
                // Reached while a stage is still waiting or has just moved on; the early returns
                // above are what end the chain.
                app.dispatcher().dispatch_after(20ms, [&poll] { poll(); });
            };
            app.dispatcher().dispatch_after(20ms, [&poll] { poll(); });
            // A backstop for a stage that never completes, such as a key that is never handled. It
            // records a failure and quits, so the run can't hang.
            app.dispatcher().dispatch_after(smoke::run_limit, [&] {
                check(false, fmt::format("timed out (toggled {}, renders {})", state.toggled, state.renders));
                app.quit();
            });
        });
    }
    // Without this a run that quit early for another reason could look like a success, because the
    // later checks would simply never have run.
    check(finished, "the frame was checked, and a hang-up asked the app to quit");
    // One render for the first frame and at least one more for the refresh after the key.
    check(state.renders >= 2, "the view rendered again after the action");
    return smoke::verdict("app smoke test");
}
