// The rich-text gallery: `quenza_gallery` opens the window, and closing it ends the program.
// `--screenshot <png>` waits for the stream to finish and its fades to end, checks a few pixels,
// saves the frame, tours the code editor and the find bars with real input, saves that frame too
// and closes the window as a person would, through the window manager (Alt+F4): the program must
// end then.

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "gallery/code_editor_tour.h"
#include "gallery/gallery_view.h"
#include "kit/init.h"
#include "ui/app.h"
#include "ui/platform/sdl/sdl_platform.h"
#include "ui/platform/sdl/sdl_window.h"
#include "ui/platform/sdl/tests/smoke_checks.h"

namespace {

using namespace ui;
using namespace std::chrono_literals;
using smoke::check;

} // namespace

int main(int argc, char** argv) {
    std::optional<std::string> screenshot;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--screenshot") {
            screenshot = argv[i + 1];
        }
    }
    auto created = SdlPlatform::create();
    if (!created) {
        std::fprintf(stderr, "%s\n", fmt::format("{:#}", created.error()).c_str());
        return 1;
    }
    bool finished = false;
    std::optional<WindowHandle> handle;
    std::optional<Entity<quenza::gallery::GalleryView>> view;
    std::function<void()> poll;
    {
        App app(**created);
        app.run([&](App& app) {
            kit::init(app);
            // A window closed by the window manager (its close button, Alt+F4) is the gallery's end.
            app.on_window_closed([](WindowHandle, App& app) {
                   if (app.windows().empty()) {
                       app.quit();
                   }
               })
                .detach();
            WindowOptions options;
            // Tall enough for the Markdown views to show a few paragraphs above the fields and the editor.
            options.bounds = Bounds<Pixels> { { px(10), px(10) }, { px(900), px(780) } };
            options.title = "Quenza rich text gallery";
            auto opened =
                kit::open_window<quenza::gallery::GalleryView>(app, options, [&](Window& w, App& app) {
                    view = app.new_entity<quenza::gallery::GalleryView>(
                        [&](Context<quenza::gallery::GalleryView>& cx) {
                            return quenza::gallery::GalleryView(w, cx);
                        });
                    return *view;
                });
            if (!opened) {
                check(false, fmt::format("open_window: {:#}", opened.error()));
                app.quit();
                return;
            }
            handle = *opened;
            if (!screenshot) {
                return;
            }
            auto sdl_window = [&app, &handle]() -> SdlWindow* {
                Window* window = app.window(*handle);
                return window ? static_cast<SdlWindow*>(&window->platform_window()) : nullptr;
            };
            poll = [&, sdl_window] {
                SdlWindow* window = sdl_window();
                if (!window) {
                    app.dispatcher().dispatch_after(50ms, [&poll] { poll(); });
                    return;
                }
                if (!view->read(app).stream_finished()) {
                    app.dispatcher().dispatch_after(50ms, [&poll] { poll(); });
                    return;
                }
                if (!window->captured_frame()) {
                    window->capture_next_frame();
                    app.window(*handle)->refresh();
                    app.dispatcher().dispatch_after(500ms, [&poll] { poll(); });
                    return;
                }
                const PixelBuffer& frame = *window->captured_frame();
                float scale = window->scale_factor();
                auto at = [&](float x, float y) { return frame.color(int(x * scale), int(y * scale)); };
                auto dark_pixels = [&](float x0, float y0, float x1, float y1) {
                    int count = 0;
                    for (float y = y0; y < y1; y += 1) {
                        for (float x = x0; x < x1; x += 1) {
                            count += smoke::near(at(x, y), 0x0A0A0A, 60) ? 1 : 0;
                        }
                    }
                    return count;
                };
                check(smoke::near(at(4, 4), 0xFFFFFF), "the page");
                check(dark_pixels(30, 40, 430, 120) > 50, "the sample's heading and text");
                check(dark_pixels(470, 40, 880, 200) > 50, "the streamed document");
                check(dark_pixels(30, 540, 430, 620) > 10, "the code editor's text");
                // The sample's closing brace on its fifth line: the editor is not cut after one.
                check(dark_pixels(50, 576, 120, 596) > 3, "the code editor's fifth line");
                auto saved = frame.write_png(*screenshot);
                check(saved.has_value(), "saved " + *screenshot);
                const quenza::gallery::GalleryView& gallery = view->read(app);
                quenza::gallery::tour_code_editor(
                    app, *handle, gallery.code_editor(), gallery.fields().read(app).notes(), [&, sdl_window] {
                        // The window as the tour left it, to look at.
                        if (SdlWindow* window = sdl_window()) {
                            window->capture_next_frame();
                            app.window(*handle)->refresh();
                        }
                        app.dispatcher().dispatch_after(500ms, [&, sdl_window] {
                            if (SdlWindow* window = sdl_window(); window && window->captured_frame()) {
                                std::string toured =
                                    screenshot->substr(0, screenshot->size() - 4) + "_tour.png";
                                check(window->captured_frame()->write_png(toured).has_value(),
                                      "saved " + toured);
                            }
                            finished = true;
                            // Alt+F4 through the X server, where the window manager takes it.
                            check(std::system("xdotool key alt+F4") == 0, "xdotool sent Alt+F4");
                            app.dispatcher().dispatch_after(smoke::patience, [&] {
                                check(false,
                                      "closing the window through the window manager ends the gallery");
                                app.quit();
                            });
                        });
                    });
            };
            app.dispatcher().dispatch_after(300ms, [&poll] { poll(); });
            app.dispatcher().dispatch_after(smoke::run_limit, [&] {
                check(false, "timed out");
                app.quit();
            });
        });
    }
    if (!screenshot) {
        return 0;
    }
    check(finished, "the frame was checked");
    return smoke::verdict("gallery smoke test");
}
