/*
 * Sets up a test app with one display, opens a window whose root view calls the given function to
 * render, and runs the platform until it is idle, so the first frame is ready when the constructor
 * returns. Tests then send input through the headless window, or change captured state and call
 * redraw.
 */
#pragma once

// A window showing a view built by a function, for element tests.

#include <functional>

#include "ui/elements/div.h"
#include "ui/elements/view.h"
#include "ui/tests/test_app.h"

namespace ui::test {

struct FunctionView {
    std::function<AnyElement(Window&, App&)> build;
    AnyElement render(Window& window, Context<FunctionView>& cx) { return build(window, cx); }
};

struct ElementTest {
    TestApp t;
    WindowHandle handle;

    explicit ElementTest(std::function<AnyElement(Window&, App&)> build,
                         Size<Pixels> size = { px(200), px(200) }) {
        t.platform.set_displays(
            { Display { 1, { {}, { px(1920), px(1080) } }, { {}, { px(1920), px(1080) } }, 1 } });
        WindowOptions options;
        options.bounds = Bounds<Pixels> { {}, size };
        auto opened = t.app.open_window(options, [&](Window& w, App& app) {
            // The view keeps its own copy of build, but whatever the function captures by
            // reference must outlive the ElementTest.
            set_root_view(w, app.new_entity<FunctionView>(
                                 [&](Context<FunctionView>&) { return FunctionView { build }; }));
        });
        handle = *opened;
        t.platform.run_until_parked();
    }
    Window& window() { return t.window(handle); }
    HeadlessWindow& platform_window() { return t.headless_window(); }
    void redraw() {
        window().refresh();
        t.platform.run_until_parked();
    }
};

inline Point<Pixels> at(float x, float y) {
    return { px(x), px(y) };
}

} // namespace ui::test
