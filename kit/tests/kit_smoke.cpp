// A real window on a virtual X server (run under scripts/with_xvfb): the kit's root around a main
// view, a sheet, and an alert dialog over both. The presented frame is read back, checked at
// known spots and saved as a PNG (the first argument) to look at. QUENZA_SCALE picks the
// scale factor.

#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "kit/button.h"
#include "kit/dialog.h"
#include "kit/init.h"
#include "kit/sheet.h"
#include "kit/theme.h"
#include "kit/title_bar.h"
#include "ui/app.h"
#include "ui/platform/sdl/sdl_platform.h"
#include "ui/platform/sdl/sdl_window.h"
#include "ui/platform/sdl/tests/smoke_checks.h"

namespace {

using namespace ui;
using namespace std::chrono_literals;

using smoke::check;
using smoke::failures;
using smoke::near;

// The main view that lies under the sheet and the dialog. It keeps no state, so what it draws
// depends on the theme alone, and the spots that main samples stay predictable.
struct Content {
    AnyElement render(Window&, Context<Content>& cx) {
        const kit::Theme& theme = kit::Theme::global(cx);
        // The lambda reads theme by reference, so it is called only within this render. Each row
        // is 29 px high; index 0 reads "Task number 1".
        auto row = [&](int i) {
            return div()
                .flex()
                .flex_row()
                .items_center()
                .gap(px(8))
                .h(px(29))
                .p_x(px(9))
                .border_b_1()
                .border_color(theme.colors.border)
                .child(div().size(px(14)).rounded(px(4)).border_1().border_color(rgb(0xB1BBBF)))
                .child(text(fmt::format("Task number {}", i + 1)));
        };
        Div list = div().flex().flex_col().flex_1();
        // Twelve rows take 12 × 29 = 348 px, which leaves the right part of the list plain for the
        // pixel check at x 300.
        for (int i = 0; i < 12; ++i) {
            list = std::move(list).child(row(i));
        }
        // The empty flex_1 child between the title and the button takes up the slack, which pushes
        // the button to the far end of the bar.
        return into_any_element(div()
                                    .size_full()
                                    .flex()
                                    .flex_col()
                                    .child(kit::TitleBar()
                                               .gap(px(8))
                                               .child(text("The Quenza"))
                                               .child(div().flex_1())
                                               .child(kit::Button("new").label("New Task").primary()))
                                    .child(std::move(list)));
    }
};

} // namespace

int main(int argc, char** argv) {
    std::string png = argc > 1 ? argv[1] : "kit_smoke.png";
    auto created = SdlPlatform::create();
    if (!created) {
        std::fprintf(stderr, "%s\n", fmt::format("{:#}", created.error()).c_str());
        return 1;
    }
    // Set only once the pixel checks have run. It lets the last check in main fail a run that quit
    // early, whether the window did not open or the time ran out.
    bool finished = false;
    std::optional<WindowHandle> handle;
    // Declared outside the App's block because the callbacks queued on its dispatcher call it by
    // reference, long after the function that fills it in has returned.
    std::function<void()> poll;
    {
        App app(**created);
        app.run([&](App& app) {
            kit::init(app);
            WindowOptions options;
            options.bounds = Bounds<Pixels> { { px(10), px(10) }, { px(640), px(420) } };
            options.title = "Quenza kit smoke";
            auto opened = kit::open_window<Content>(app, options, [](Window&, App& app) {
                return app.new_entity<Content>([](Context<Content>&) { return Content {}; });
            });
            // A failed open is recorded as a failed check and the loop is told to quit, since no
            // frame would ever arrive to end the run.
            if (!opened) {
                check(false, fmt::format("open_window: {:#}", opened.error()));
                app.quit();
                return;
            }
            handle = *opened;
            (void)handle->update(app, [](Window& window, App& app) {
                // The sheet opens before the dialog, and layers stack in opening order. Swapped,
                // the sheet would cover the dialog's backdrop and the sample at (600, 300) would
                // not be dimmed.
                kit::open_sheet(window, app, [](kit::Sheet sheet, Window&, App&) {
                    return std::move(sheet)
                        .width(px(240))
                        .child(div().font_weight(700).child(text("Details")))
                        .child(text("Notes and links of the selected task."));
                });
                // The panel is 268 px wide in a 640 px window, so it spans x 186 to 454. With 12
                // px of padding its buttons start at x 198.
                kit::open_alert_dialog(window, app, [](kit::Dialog d, Window&, App&) {
                    return std::move(d)
                        .w(px(268))
                        .p(px(12))
                        .rounded(px(16))
                        .bg(rgb(0xF5F5F7))
                        .items_center()
                        .text_center()
                        .child(
                            div().mt(px(10)).font_weight(700).text_size(px(13)).child(text("Purge 3 items?")))
                        .child(div()
                                   .text_size(px(11))
                                   .text_color(rgb(0x3A3A3C))
                                   .child(text("These items will be deleted for good.")))
                        .footer(div()
                                    .flex()
                                    .flex_col()
                                    .w_full()
                                    .gap(px(8))
                                    .child(kit::Button("purge").label("Purge").full_width())
                                    .child(kit::Button("cancel").label("Cancel").primary().full_width()));
                });
            });
            // Looks the window up anew on each call and gives null once it is gone. The cast holds
            // because the App was built on the SdlPlatform created above.
            auto sdl_window = [&app, &handle]() -> SdlWindow* {
                Window* window = app.window(*handle);
                return window ? static_cast<SdlWindow*>(&window->platform_window()) : nullptr;
            };
            // Long enough for the entrance motions to end.
            app.dispatcher().dispatch_after(600ms, [&, sdl_window] {
                // The capture is requested before the refresh, so that the frame the refresh
                // brings is the one kept. An idle window might otherwise draw nothing more.
                sdl_window()->capture_next_frame();
                app.window(*handle)->refresh();
                // Checks for the captured frame, and if there is none yet queues itself again in
                // 20 ms. A window that has gone takes the same path, until the time limit quits
                // the app.
                poll = [&, sdl_window] {
                    SdlWindow* window = sdl_window();
                    if (window && window->captured_frame()) {
                        const PixelBuffer& frame = *window->captured_frame();
                        float scale = window->scale_factor();
                        // Takes layout coordinates and scales them to frame pixels: at a scale
                        // factor of 2, (300, 75) reads pixel (600, 150).
                        auto at = [&](float x, float y) {
                            return frame.color(int(x * scale), int(y * scale));
                        };
                        // The list is dimmed twice (the sheet's backdrop, then the dialog's), the
                        // sheet once; the dialog panel is above both.
                        check(near(at(300, 75), 0xA3A3A3), "the content under two backdrops");
                        check(near(at(600, 300), 0xCCCCCC), "the sheet under the dialog's backdrop");
                        // x 192 is 6 px inside the panel's left edge at 186, within its padding,
                        // so no text or button can be hit there.
                        check(near(at(192, 200), 0xF5F5F7), "the dialog panel");
                        // x 210 is 12 px inside the button's left end. The lower button, Cancel,
                        // is the primary one.
                        check(near(at(210, 250), 0x0A64D9, 30), "the dialog's primary button");
                        auto saved = frame.write_png(png);
                        check(saved.has_value(), "saved " + png);
                        finished = true;
                        app.quit();
                        return;
                    }
                    app.dispatcher().dispatch_after(20ms, [&poll] { poll(); });
                };
                poll();
            });
            // This clock starts together with the 600 ms wait, so the limit covers the motions,
            // the capture and the polling.
            app.dispatcher().dispatch_after(smoke::run_limit, [&] {
                check(false, "timed out");
                app.quit();
            });
        });
    }
    // Runs after the App has been destroyed, and so covers each way the loop can end.
    check(finished, "the frame was checked");
    return smoke::verdict("kit smoke test");
}
