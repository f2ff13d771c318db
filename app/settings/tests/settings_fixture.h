#pragma once

// A headless app with the widget kit, the program's assets, its key bindings and the settings
// module, for tests that drive the settings window. Nodes of the window's accessibility tree
// stand in for what a person reads and clicks.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/bindings.h"
#include "app/cloud_state.h"
#include "app/settings/settings.h"
#include "app/theme/app_assets.h"
#include "kit/init.h"
#include "kit/theme.h"
#include "ui/elements/element_context.h"
#include "ui/elements/svg_element.h"
#include "ui/platform/headless_platform.h"

namespace quenza::settings::test {

class SettingsFixture {
public:
    void start_app(cloud::Cloud cloud) {
        kit::init(app);
        const char* source = std::getenv("QUENZA_SOURCE_DIR");
        auto folder = std::filesystem::path(source ? source : ".") / "assets";
        auto assets = theme::AppAssets::load_from(folder, std::make_unique<ui::DirectoryAssetSource>(folder));
        ASSERT_TRUE(assets) << assets.error().chain();
        ui::set_asset_source(app, std::shared_ptr<ui::AssetSource>(std::move(*assets)));
        app.set_global(CloudState { std::move(cloud) });
        app.bind_keys(app::default_bindings());
        settings::init(app, Bridges {
                                .show_about = [this](ui::App&) { ++abouts; },
                                .updates_unavailable = [this](ui::App&) { ++update_alerts; },
                                .authentication_cancel = [this](ui::App&) { ++cancels; },
                            });
    }

    // Runs the loop until nothing is left to do. Windows draw only what was notified, so a
    // pane that shows the worker's progress shows it through `settings::refresh`.
    void settle() { platform.run_until_parked(); }

    std::optional<ui::WindowHandle> settings_window() {
        auto* stored = app.try_global<SettingsWindow>();
        if (!stored || !stored->opened || !app.window(stored->opened->first)) {
            return std::nullopt;
        }
        return stored->opened->first;
    }
    ui::HeadlessWindow* settings_platform_window() {
        auto handle = settings_window();
        if (!handle) {
            return nullptr;
        }
        for (ui::HeadlessWindow* window : platform.windows()) {
            if (window->title() == "Settings") {
                return window;
            }
        }
        return nullptr;
    }

    // The labels of the settings window's accessibility tree, in paint order.
    std::vector<std::string> labels() {
        std::vector<std::string> result;
        auto handle = settings_window();
        if (!handle) {
            return result;
        }
        (void)handle->update(app, [&](ui::Window& window, ui::App&) {
            for (const auto& node : ui::element_window(window).accessibility().nodes()) {
                if (node.info.label) {
                    result.push_back(*node.info.label);
                }
            }
        });
        return result;
    }
    bool shows(std::string_view label) {
        for (const std::string& shown : labels()) {
            if (shown == label) {
                return true;
            }
        }
        return false;
    }
    // Clicks the centre of the first node labelled `label`; false when there is none.
    bool click(std::string_view label, size_t nth = 0) {
        std::optional<ui::Point<ui::Pixels>> centre;
        auto handle = settings_window();
        if (!handle) {
            return false;
        }
        (void)handle->update(app, [&](ui::Window& window, ui::App&) {
            for (const auto& node : ui::element_window(window).accessibility().nodes()) {
                if (node.info.label == label && nth-- == 0) {
                    centre = node.bounds.center();
                    break;
                }
            }
        });
        if (!centre) {
            return false;
        }
        settings_platform_window()->simulate_click(*centre);
        settle();
        return true;
    }

    void shot(const std::string& name) {
        const char* folder = std::getenv("QUENZA_SCREENSHOT_DIR");
        auto* window = settings_platform_window();
        if (!folder || !window) {
            return;
        }
        // The pointer off every control, so no hover look shows.
        window->simulate_mouse_move({ ui::px(1), ui::px(window->bounds().size.height.value - 1) });
        for (float scale : { 1.0F, 2.0F }) {
            window->simulate_resize(window->bounds().size, scale);
            settle();
            auto saved = window->save_png(fmt::format("{}/{}@{}x.png", folder, name, scale));
            EXPECT_TRUE(saved);
        }
        window->simulate_resize(window->bounds().size, 1.0F);
        settle();
    }

    ui::HeadlessPlatform platform;
    ui::App app { platform };
    int abouts { 0 };
    int update_alerts { 0 };
    int cancels { 0 };
};

} // namespace quenza::settings::test
