// The scrolling widgets in a real window on a virtual X server (run under xvfb-run): a long
// list in the kit's scrollable container with elastic over-scroll, as the main window has it,
// and a button with a tooltip at the window's right edge. Wheel events go into SDL's queue as
// SDL reports them (whole clicks from a mouse wheel, fractional steps from a touchpad), so they
// travel the platform's whole way. Two frames are checked and saved as PNGs: the list scrolled
// by the wheel with its scrollbar and the tooltip showing (the first argument), and a touchpad
// pull at the top in mid-gesture (the same name with "-pull"). QUENZA_SCALE picks the scale.

#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include <SDL2/SDL.h>
#include <fmt/format.h>

#include "kit/init.h"
#include "kit/overlays.h"
#include "kit/scrollable.h"
#include "kit/theme.h"
#include "kit/tooltip.h"
#include "ui/app.h"
#include "ui/elements/text_element.h"
#include "ui/platform/sdl/sdl_platform.h"
#include "ui/platform/sdl/sdl_window.h"
#include "ui/platform/sdl/tests/smoke_checks.h"
#include "velloc/scroll_bounce.h"

namespace {

using namespace ui;
using namespace std::chrono_literals;

using smoke::check;
using smoke::failures;
using smoke::near;

constexpr float width = 480;
constexpr float height = 360;
constexpr float header = 40;
constexpr float row = 29;
constexpr uint32_t even_row = 0xFFFFFF;
constexpr uint32_t odd_row = 0xEEF3F8;
constexpr uint32_t behind = 0x33495E;

struct Content {
    ScrollHandle handle;

    AnyElement render(Window&, Context<Content>& cx) {
        const kit::Theme& theme = kit::Theme::global(cx);
        Div list = div().id("list").size_full().flex().flex_col().overflow_y_scroll().track_scroll(handle);
        for (int i = 0; i < 200; ++i) {
            list = std::move(list).child(div()
                                             .flex_shrink_0()
                                             .h(px(row))
                                             .p_x(px(10))
                                             .flex()
                                             .items_center()
                                             .bg(rgb(i % 2 ? odd_row : even_row))
                                             .child(text(fmt::format("Task number {}", i + 1))));
        }
        auto button = div().id("info").relative().size(px(24)).rounded(px(6)).bg(theme.colors.primary);
        return into_any_element(
            div()
                .size_full()
                .flex()
                .flex_col()
                .bg(rgb(behind))
                .child(div()
                           .h(px(header))
                           .flex_shrink_0()
                           .flex()
                           .items_center()
                           .justify_between()
                           .p_x(px(8))
                           .bg(theme.colors.background)
                           .child(text("Scrolling"))
                           .child(kit::tooltip(std::move(button), "Details of the selected task list")))
                .child(div().flex_1().min_h(px(0)).child(kit::vertical_scrollable(
                    "tasks-scroll", handle,
                    velloc::ScrollBounce(handle, "tasks-bounce", std::move(list)).with_enabled(true)))));
    }
};

} // namespace

int main(int argc, char** argv) {
    std::string png = argc > 1 ? argv[1] : "scroll_smoke.png";
    std::string pull_png = png.substr(0, png.rfind('.')) + "-pull.png";
    auto created = SdlPlatform::create();
    if (!created) {
        std::fprintf(stderr, "%s\n", fmt::format("{:#}", created.error()).c_str());
        return 1;
    }
    bool finished = false;
    std::optional<WindowHandle> handle;
    std::optional<Entity<Content>> content;
    std::function<void()> poll;
    std::function<void()> wait_poll;
    // Helpers the timers below call long after the set-up returned.
    std::function<SdlWindow*()> sdl_window;
    std::function<float()> offset;
    std::function<float()> units;
    std::function<void(float, float)> push_motion;
    std::function<void(float, float, float)> push_wheel;
    std::function<bool()> tooltip_shown;
    std::function<void(std::function<void(const PixelBuffer&, float)>)> capture;
    std::function<void(std::chrono::steady_clock::time_point, std::function<void()>)> look_for_thumb;
    // Calls `then` once `ready` holds or after `limit`: a loaded machine can be seconds late.
    std::function<void(std::function<bool()>, std::chrono::milliseconds, std::function<void()>)> wait_until;
    std::function<void(std::chrono::steady_clock::time_point)> pull;
    std::function<void(std::chrono::steady_clock::time_point)> spring_back;
    {
        App app(**created);
        app.run([&](App& app) {
            kit::init(app);
            WindowOptions options;
            options.bounds = Bounds<Pixels> { { px(10), px(10) }, { px(width), px(height) } };
            options.title = "Quenza scroll smoke";
            auto opened = kit::open_window<Content>(app, options, [&](Window&, App& app) {
                content = app.new_entity<Content>([](Context<Content>&) { return Content {}; });
                return *content;
            });
            if (!opened) {
                check(false, fmt::format("open_window: {:#}", opened.error()));
                app.quit();
                return;
            }
            handle = *opened;
            sdl_window = [&app, &handle]() -> SdlWindow* {
                Window* window = app.window(*handle);
                return window ? static_cast<SdlWindow*>(&window->platform_window()) : nullptr;
            };
            offset = [&] { return content->read(app).handle.offset().y.value; };
            // SDL's coordinates are the window's device pixels.
            units = [&] { return sdl_window()->scale_factor(); };
            push_motion = [&](float x, float y) {
                SDL_Event motion {};
                motion.motion = { .type = SDL_MOUSEMOTION,
                                  .windowID = sdl_window()->id(),
                                  .x = Sint32(x * units()),
                                  .y = Sint32(y * units()) };
                SDL_PushEvent(&motion);
            };
            push_wheel = [&](float x, float y, float step) {
                SDL_Event wheel {};
                wheel.wheel = { .type = SDL_MOUSEWHEEL,
                                .windowID = sdl_window()->id(),
                                .y = Sint32(step),
                                .direction = SDL_MOUSEWHEEL_NORMAL,
                                .preciseY = step,
                                .mouseX = Sint32(x * units()),
                                .mouseY = Sint32(y * units()) };
                SDL_PushEvent(&wheel);
            };
            tooltip_shown = [&] {
                auto overlays = kit::WindowOverlays::of(*app.window(*handle), app);
                return overlays && overlays->read(app).tooltips().read(app).current().has_value();
            };
            // Captures the next frame, then calls `then` with it.
            capture = [&](std::function<void(const PixelBuffer&, float)> then) {
                sdl_window()->capture_next_frame();
                app.window(*handle)->refresh();
                poll = [&, then] {
                    SdlWindow* window = sdl_window();
                    if (window && window->captured_frame()) {
                        then(*window->captured_frame(), window->scale_factor());
                        return;
                    }
                    app.dispatcher().dispatch_after(10ms, [&poll] { poll(); });
                };
                poll();
            };

            // Captures frames until the scrollbar's thumb shows (it fades in) or `deadline`.
            look_for_thumb = [&](std::chrono::steady_clock::time_point deadline, std::function<void()> then) {
                capture([&, deadline, then](const PixelBuffer& frame, float scale) {
                    // The scrollbar's thumb: some pixel of its column is darker than any row.
                    bool thumb = false;
                    for (float y = header + 2; y < height - 2; y += 1) {
                        Rgba c = frame.color(int((width - 4 - 3) * scale), int(y * scale));
                        thumb = thumb || (c.r < 0.85f && c.g < 0.85f);
                    }
                    if (!thumb && std::chrono::steady_clock::now() < deadline) {
                        app.dispatcher().dispatch_after(
                            50ms, [&, deadline, then] { look_for_thumb(deadline, then); });
                        return;
                    }
                    check(thumb, "the overlay scrollbar shows over the list");
                    then();
                });
            };

            wait_until = [&](std::function<bool()> ready, std::chrono::milliseconds limit,
                             std::function<void()> then) {
                auto deadline = std::chrono::steady_clock::now() + limit;
                wait_poll = [&, ready, deadline, then] {
                    if (ready() || std::chrono::steady_clock::now() >= deadline) {
                        // Later, not here: `then` may start another wait, which replaces this one.
                        app.dispatcher().dispatch_after(1ms, then);
                        return;
                    }
                    app.dispatcher().dispatch_after(20ms, [&wait_poll] { wait_poll(); });
                };
                wait_poll();
            };

            // Mouse wheel clicks (whole steps) scroll the list down by lines; then the pointer
            // rests on the button at the right edge until its tooltip shows.
            app.dispatcher().dispatch_after(300ms, [&] {
                push_motion(200, 200);
                for (int i = 0; i < 40; ++i) {
                    push_wheel(200, 200, -1);
                }
            });
            // The pointer moves onto the button once the scroll has landed: a loaded machine may
            // not have drawn the hitbox it would otherwise be tested against.
            app.dispatcher().dispatch_after(700ms, [&] {
                wait_until(
                    [&] { return offset() < -200; }, smoke::patience,
                    [&] {
                        check(offset() < -200, fmt::format("the wheel scrolled the list to {}", offset()));
                        // The scrollbar fades once the scrolling stops, so it is looked for first.
                        look_for_thumb(std::chrono::steady_clock::now() + smoke::patience, [&] {
                            push_motion(width - 14, header / 2);
                            wait_until([&] { return tooltip_shown(); }, smoke::patience,
                                       [&] {
                                           check(tooltip_shown(), "the tooltip shows");
                                           capture([&](const PixelBuffer& frame, float scale) {
                                               auto at = [&](float x, float y) {
                                                   return frame.color(int(x * scale), int(y * scale));
                                               };
                                               const kit::Theme& theme = kit::Theme::global(app);
                                               Rgba bubble = theme.colors.popover.to_rgba();
                                               bool seen = false;
                                               for (float x = width - 200; x < width - 2 && !seen; x += 2) {
                                                   for (float y = header; y < header + 60 && !seen; y += 2) {
                                                       Rgba c = at(x, y);
                                                       seen = std::abs(c.r - bubble.r) < 0.03f &&
                                                              std::abs(c.g - bubble.g) < 0.03f &&
                                                              std::abs(c.b - bubble.b) < 0.03f &&
                                                              !near(c, even_row, 3);
                                                   }
                                               }
                                               check(seen || near(bubble, even_row, 3),
                                                     "the tooltip bubble is drawn inside the window");
                                               check(frame.write_png(png).has_value(), "saved " + png);

                                               // Back to the top by wheel clicks, which never pull the list
                                               // past it.
                                               push_motion(200, 200);
                                               for (int i = 0; i < 80; ++i) {
                                                   push_wheel(200, 200, 1);
                                               }
                                               wait_until(
                                                   [&] { return offset() == 0; }, smoke::patience,
                                                   [&] {
                                                       check(offset() == 0,
                                                             "the wheel brought the list back to the top");
                                                       pull(std::chrono::steady_clock::now() +
                                                            smoke::patience);
                                                   });
                                           });
                                       });
                        });
                    });
            });
            // A touchpad pull at the top: fractional steps, ten pixels each. A loaded machine may
            // draw the frame after the gesture's pause, when the list has sprung back already:
            // then the pull goes on.
            pull = [&](std::chrono::steady_clock::time_point deadline) {
                for (int i = 0; i < 12; ++i) {
                    push_wheel(200, 200, 1.5f);
                }
                app.dispatcher().dispatch_after(40ms, [&, deadline] {
                    capture([&, deadline](const PixelBuffer& frame, float scale) {
                        bool pulled = near(frame.color(int(200 * scale), int((header + 3) * scale)), behind);
                        if (!pulled && std::chrono::steady_clock::now() < deadline) {
                            pull(deadline);
                            return;
                        }
                        check(pulled, "the pull shows what is behind the list at its top");
                        check(offset() == 0, "the pull did not scroll the list");
                        check(frame.write_png(pull_png).has_value(), "saved " + pull_png);
                        spring_back(std::chrono::steady_clock::now() + smoke::patience);
                    });
                });
            };
            // Once the gesture's pause passes the list springs back.
            spring_back = [&](std::chrono::steady_clock::time_point deadline) {
                capture([&, deadline](const PixelBuffer& frame, float scale) {
                    bool back = near(frame.color(int(200 * scale), int((header + 3) * scale)), even_row);
                    if (!back && std::chrono::steady_clock::now() < deadline) {
                        app.dispatcher().dispatch_after(50ms, [&, deadline] { spring_back(deadline); });
                        return;
                    }
                    check(back, "the list sprang back");
                    finished = true;
                    app.quit();
                });
            };
            app.dispatcher().dispatch_after(smoke::run_limit, [&] {
                check(false, "timed out");
                app.quit();
            });
        });
    }
    check(finished, "the frames were checked");
    return smoke::verdict("scroll smoke test");
}
