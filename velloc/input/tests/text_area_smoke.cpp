// A text area on a real X server (run under xvfb-run): soft-wrapped lines, a fold, a selection
// over three lines, a decorated link and a token chip. The presented frame is read back, checked
// at the caret and inside the selection, and saved as a PNG (the first argument) to look at.
// QUENZA_SCALE picks the scale factor.

#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "ui/app.h"
#include "ui/platform/sdl/sdl_platform.h"
#include "ui/platform/sdl/sdl_window.h"
#include "ui/platform/sdl/tests/smoke_checks.h"
#include "velloc/input/actions.h"
#include "velloc/input/tests/text_area_scene.h"

namespace {

using namespace ui;
using namespace std::chrono_literals;

using smoke::check;
using smoke::failures;

// Compares channel by channel and ignores alpha. With the default tolerance 0.50 and 0.60 count as
// near, but 0.50 and 0.65 do not.
bool near(Rgba a, Rgba b, float tolerance = 0.12F) {
    return std::abs(a.r - b.r) < tolerance && std::abs(a.g - b.g) < tolerance &&
           std::abs(a.b - b.b) < tolerance;
}

} // namespace

int main(int argc, char** argv) {
    std::string png = argc > 1 ? argv[1] : "text_area_smoke.png";
    auto created = SdlPlatform::create();
    if (!created) {
        std::fprintf(stderr, "%s\n", fmt::format("{:#}", created.error()).c_str());
        return 1;
    }
    // These variables stand outside the block because the callbacks hold them by reference and run
    // after the lambdas that made them have returned. `finished` is also read once the app is
    // gone.
    bool finished = false;
    std::optional<WindowHandle> handle;
    std::optional<Entity<velloc::InputBaseState>> field;
    std::function<void()> poll;
    {
        App app(**created);
        app.run([&](App& app) {
            velloc::input::state::init(app);
            WindowOptions options;
            options.bounds = Bounds<Pixels> { { px(10), px(10) }, { px(340), px(220) } };
            options.title = "Quenza text area smoke";
            auto opened = app.open_window(options, [&](Window& w, App& app) {
                // The field has to be made before the host, whose view takes a copy of the entity
                // handle.
                field = app.new_entity_in<velloc::InputBaseState>(w, [&](Window& w, auto& cx) {
                    return velloc::InputBaseState::make(w, cx, velloc::TextareaMode {});
                });
                auto host = app.new_entity<velloc::test::TextAreaHost>(
                    [&](auto&) { return velloc::test::TextAreaHost { *field }; });
                set_root_view(w, AnyView(host));
            });
            if (!opened) {
                check(false, fmt::format("open_window: {:#}", opened.error()));
                app.quit();
                return;
            }
            handle = *opened;
            (void)handle->update(app, [&](Window& window, App& app) {
                field->update(app, [&](velloc::InputBaseState& s, auto& cx) {
                    velloc::test::configure_scene(s, window, cx);
                });
            });
            // Looks the window up at each call and gives null once the app no longer has it. The
            // later callbacks copy this lambda, since the local itself ends with the start-up
            // callback.
            auto sdl_window = [&app, &handle]() -> SdlWindow* {
                Window* window = app.window(*handle);
                return window ? static_cast<SdlWindow*>(&window->platform_window()) : nullptr;
            };
            // The blink is paused again just before the capture, because the caret check below
            // reads a pixel that has the caret's colour only while the caret is shown.
            app.dispatcher().dispatch_after(300ms, [&, sdl_window] {
                (void)field->update(app,
                                    [](velloc::InputBaseState& s, auto& cx) { s.pause_blink_cursor(cx); });
                // The capture is requested before the refresh, so that the frame the refresh
                // brings about is the one kept.
                sdl_window()->capture_next_frame();
                app.window(*handle)->refresh();
                // Until a captured frame is there, this sets a timer and tries again 20 ms later.
                // The timer refers to the outer variable, so the function can call itself by name.
                poll = [&, sdl_window] {
                    SdlWindow* window = sdl_window();
                    if (window && window->captured_frame()) {
                        const PixelBuffer& frame = *window->captured_frame();
                        float scale = window->scale_factor();
                        // Takes layout units and turns them into frame pixels by scaling and
                        // cutting off the fraction: at scale 2 the point 10.75, 20 reads pixel 21,
                        // 40.
                        auto at = [&](float x, float y) {
                            return frame.color(int(x * scale), int(y * scale));
                        };
                        const velloc::InputBaseState& s = field->read(app);
                        check(s.last_layout.has_value(), "the frame layout was kept");
                        if (s.last_layout && s.last_layout->cursor_bounds) {
                            auto caret = *s.last_layout->cursor_bounds;
                            Rgba caret_color = s.text_layout.resolved_style.cursor.to_rgba();
                            // The sample lies 0.75 units right of the caret's left edge and
                            // halfway down, to stay inside a thin bar. For a caret at x 10 that is
                            // pixel 10 at scale 1 and pixel 21 at scale 2.
                            check(near(at(caret.origin.x.value + 0.75F,
                                          caret.origin.y.value + caret.size.height.value / 2),
                                       caret_color),
                                  "the caret is drawn where the layout placed it");
                            check(s.last_layout->visible_lines == std::vector<size_t> { 0, 1, 5, 6 },
                                  "the fold hides its lines");
                            // Right of "plumber" on the first selected row lies selection colour.
                            auto first = velloc::line_and_position_for_offset(
                                *s.last_layout, velloc::test::scene_text.find("plumber") + 2);
                            // The point is relative to the field, so the field's origin is added
                            // to get window coordinates. Two bytes into the word keeps the sample
                            // clear of the selection's left edge.
                            if (first && s.input_bounds) {
                                float x = s.input_bounds->origin.x.value + first->point.x.value;
                                float y = s.input_bounds->origin.y.value + first->point.y.value + 3;
                                Rgba seen = at(x, y);
                                // The page is white and the selection a translucent blue. White
                                // and grey have equal channels, so blue standing above red shows
                                // the tint.
                                check(seen.b > seen.r + 0.05F, "the selection is tinted");
                            }
                        }
                        auto saved = frame.write_png(png);
                        check(saved.has_value(), "saved " + png);
                        // Set only after a frame has been read, which lets the check at the end of
                        // main tell a completed run from one that quit early.
                        finished = true;
                        app.quit();
                        return;
                    }
                    app.dispatcher().dispatch_after(20ms, [&poll] { poll(); });
                };
                poll();
            });
            // Bounds the run: if no frame were ever captured, the polling above would go on
            // setting timers for ever.
            app.dispatcher().dispatch_after(smoke::run_limit, [&] {
                check(false, "timed out");
                app.quit();
            });
        });
    }
    // Reached however the loop ended. After a failed open or a timeout the flag is still false, so
    // this check fails as well.
    check(finished, "the frame was checked");
    return smoke::verdict("text area smoke test");
}
