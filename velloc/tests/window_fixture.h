/*
 * Brings up the app, the widget layer and one window in a fixed order, then runs the platform
 * until it is idle, so a test starts with a drawn window. The helpers that redraw, press keys or
 * move the focus run it idle again, so results can be read straight after them.
 */
#pragma once

// A headless app with the widget layer started and one window whose contents a function
// builds each frame, optionally inside a window root.

#include <functional>

#include "ui/elements/div.h"
#include "ui/elements/view.h"
#include "ui/tests/test_app.h"
#include "velloc/init.h"
#include "velloc/root.h"

namespace velloc::test {

struct FunctionView {
    std::function<ui::AnyElement(ui::Window&, ui::App&)> build;
    ui::AnyElement render(ui::Window& window, ui::Context<FunctionView>& cx) { return build(window, cx); }
};

struct WindowFixture {
    ui::test::TestApp t;
    ui::WindowHandle handle;

    explicit WindowFixture(std::function<ui::AnyElement(ui::Window&, ui::App&)> build, bool with_root = true,
                           ui::Size<ui::Pixels> size = { ui::px(400), ui::px(300) },
                           std::function<void(ui::App&)> before_init = {}) {
        // Runs ahead of velloc::init, for settings that the start-up has to find in place.
        if (before_init) {
            before_init(t.app);
        }
        velloc::init(t.app);
        ui::WindowOptions options;
        options.bounds = ui::Bounds<ui::Pixels> { {}, size };
        auto opened = t.app.open_window(options, [&](ui::Window& w, ui::App& app) {
            // The view keeps its own copy of build, since the constructor's parameter is gone when
            // later frames are drawn.
            auto view = app.new_entity<FunctionView>(
                [&](ui::Context<FunctionView>&) { return FunctionView { build }; });
            if (with_root) {
                install_root(w, app, view);
            } else {
                ui::set_root_view(w, view);
            }
        });
        handle = *opened;
        t.platform.run_until_parked();
    }
    ui::App& app() { return t.app; }
    ui::Window& window() { return t.window(handle); }
    ui::HeadlessWindow& platform_window() { return t.headless_window(); }
    void redraw() {
        // Tests change plain variables that the window cannot notice, so a new frame has to be
        // asked for.
        window().refresh();
        t.platform.run_until_parked();
    }
    void press(std::string_view keystrokes) {
        platform_window().simulate_keystrokes(keystrokes);
        t.platform.run_until_parked();
    }
    void focus(const ui::FocusHandle& handle) {
        t.app.update([&] { window().focus(handle); });
        redraw();
    }
};

} // namespace velloc::test
