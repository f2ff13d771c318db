#pragma once

// A headless app for the framework's tests: the platform, the app on it, and one window.

#include "ui/app.h"
#include "ui/platform/headless_platform.h"

namespace ui::test {

struct TestApp {
    HeadlessPlatform platform;
    App app { platform };

    WindowHandle open_window(std::function<void(Window&, App&)> build = {}) {
        auto handle = app.open_window({}, std::move(build));
        if (!handle) {
            base::fatal(fmt::format("{:#}", handle.error()));
        }
        platform.run_until_parked();
        return *handle;
    }
    Window& window(WindowHandle handle) { return *app.window(handle); }
    HeadlessWindow& headless_window() { return *platform.last_window(); }
};

} // namespace ui::test
