#pragma once

// The main window drawn from a real main view over a real task database on the headless
// platform: open it on a seeded database, press keys, click, and save PNGs of what it shows
// when QUENZA_SCREENSHOT_DIR is set.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <functional>

#include <fmt/format.h>

#include "app/bindings.h"
#include "app/main_window/main_window.h"
#include "kit/init.h"
#include "kit/popup_menu.h"
#include "tests/support/temp_dir.h"
#include "ui/assets/asset_source.h"
#include "ui/elements/element_context.h"
#include "ui/elements/svg_element.h"
#include "ui/platform/headless_platform.h"

namespace quenza {

using store::Store;

class MainWindowTest : public testing::Test {
public:
    MainWindowTest() {
        setenv("TZ", "UTC", 1);
        tzset();
        auto opened = Store::open(dir.file("tasks.sqlite3"));
        EXPECT_TRUE(opened);
        seed.emplace(std::move(*opened));
    }

    std::int64_t task(std::string_view title, std::optional<std::int64_t> project = {},
                      store::ListChoice list = store::ListChoice::Now) {
        return seed->create_with_notes(title, "", project, list).value_or(0);
    }
    std::int64_t project(std::string_view name, std::optional<std::int64_t> parent = {}) {
        return seed->create_subproject(name, parent).value_or(0);
    }

    // `decorations`: Client asks to draw the window's frame, as the app does.
    void open(float scale = 1, ui::WindowDecorations decorations = ui::WindowDecorations::Server) {
        seed.reset();
        kit::init(app);
        kit::PopupMenus::register_plugin(app);
        const char* source = std::getenv("QUENZA_SOURCE_DIR");
        ui::set_asset_source(app, std::make_shared<ui::DirectoryAssetSource>(
                                      std::filesystem::path(source ? source : ".") / "assets"));
        app.bind_keys(app::default_bindings());
        platform.set_scale_factor(scale);
        ui::WindowOptions options;
        options.bounds = ui::Bounds<ui::Pixels> { {}, { ui::px(760), ui::px(560) } };
        options.min_size = { ui::px(560), ui::px(360) };
        options.decorations = decorations;
        auto handle = kit::open_window<Quenza>(app, options, [&](ui::Window& window, ui::App& app) {
            view = app.new_entity_in<Quenza>(window, [&](ui::Window& window, Cx& cx) {
                if (make_view) {
                    return make_view(window, cx);
                }
                return Quenza::create(*Store::open(dir.file("tasks.sqlite3")), window, cx);
            });
            return *view;
        });
        ASSERT_TRUE(handle);
        window_handle = *handle;
        settle();
    }
    void settle() {
        platform.run_until_parked();
        platform.last_window()->request_frame();
        platform.run_until_parked();
    }
    ui::Window& window() { return *app.window(window_handle); }
    const Quenza& q() { return view->read(app); }
    template<typename F> void act(F&& f) {
        view->update(app, [&](Quenza& self, Cx& cx) { f(self, window(), cx); });
        settle();
    }
    void keys(const char* keystrokes) {
        platform.last_window()->simulate_keystrokes(keystrokes);
        settle();
    }
    void type(const char* text) {
        for (const char* c = text; *c; ++c) {
            std::string key(1, *c);
            keys(key == " " ? "space" : key.c_str());
        }
    }
    void click(float x, float y) {
        platform.last_window()->simulate_click({ ui::px(x), ui::px(y) });
        settle();
    }
    // The laid-out bounds of the element labelled `label` in the last frame (the first in paint
    // order: sidebar rows before task rows).
    // `last`: the last in paint order instead, as a list heading named like its sidebar row.
    std::optional<ui::Bounds<float>> labelled(std::string_view label, bool last = false) {
        const ui::AccessibilityNode* node = nullptr;
        for (const ui::AccessibilityNode& candidate : ui::element_window(window()).accessibility().nodes()) {
            if (candidate.info.label == label) {
                node = &candidate;
                if (!last) {
                    break;
                }
            }
        }
        if (!node) {
            return std::nullopt;
        }
        return ui::Bounds<float> { { node->bounds.origin.x.value, node->bounds.origin.y.value },
                                   { node->bounds.size.width.value, node->bounds.size.height.value } };
    }
    // What the task list drew, top to bottom: its rows by title and its project headings as
    // "# title".
    std::vector<std::string> drawn_list() {
        std::vector<std::pair<float, std::string>> drawn;
        for (const ui::AccessibilityNode& node : ui::element_window(window()).accessibility().nodes()) {
            if (node.bounds.origin.x.value < q().sidebar_width_shown || !node.info.label) {
                continue;
            }
            if (node.info.role == ui::Role::ListItem) {
                drawn.emplace_back(node.bounds.origin.y.value, *node.info.label);
            } else if (node.info.role == ui::Role::Group) {
                drawn.emplace_back(node.bounds.origin.y.value, "# " + *node.info.label);
            }
        }
        std::ranges::stable_sort(drawn, {}, [](const auto& entry) { return entry.first; });
        std::vector<std::string> texts;
        for (auto& entry : drawn) {
            texts.push_back(std::move(entry.second));
        }
        return texts;
    }
    // A click on the element labelled `label`, `dx` from its left edge (its middle when negative),
    // with `modifiers` held.
    void click_on(std::string_view label, ui::Modifiers modifiers = {}, int count = 1,
                  ui::MouseButton button = ui::MouseButton::Left, float dx = -1) {
        auto bounds = labelled(label);
        ASSERT_TRUE(bounds) << label;
        ui::Point<ui::Pixels> at { ui::px(bounds->origin.x + (dx < 0 ? bounds->size.width / 2 : dx)),
                                   ui::px(bounds->origin.y + bounds->size.height / 2) };
        auto* w = platform.last_window();
        w->simulate_event(ui::ModifiersChangedEvent { modifiers });
        if (count == 2) {
            w->simulate_click(at, button, 1);
        }
        w->simulate_click(at, button, count);
        w->simulate_event(ui::ModifiersChangedEvent {});
        settle();
        // A popup opens on the second frame after the press.
        if (button == ui::MouseButton::Right) {
            settle();
        }
    }
    void right_click_on(std::string_view label) { click_on(label, {}, 1, ui::MouseButton::Right); }
    // The labels of the popup the view handed to the kit, in order, separators left out.
    std::vector<std::string> popup_labels() {
        std::vector<std::string> labels;
        if (!q().shown_menu) {
            return labels;
        }
        for (const auto& item : kit::parse_popup_menu(q().shown_menu->json)) {
            if (!item.label.empty()) {
                labels.push_back(item.label);
            }
        }
        return labels;
    }
    void shot(const std::string& name) {
        const char* folder = std::getenv("QUENZA_SCREENSHOT_DIR");
        if (!folder) {
            return;
        }
        auto saved = platform.last_window()->save_png(fmt::format("{}/{}.png", folder, name));
        EXPECT_TRUE(saved);
    }
    const store::Task* titled(std::string_view title) {
        for (const auto& t : q().store.tasks()) {
            if (t.title == title) {
                return &t;
            }
        }
        return nullptr;
    }

    test_support::TempDir dir;
    std::optional<Store> seed;
    ui::HeadlessPlatform platform;
    ui::App app { platform };
    ui::WindowHandle window_handle;
    std::optional<ui::Entity<Quenza>> view;
    // In place of a view on the whole store, when set.
    std::function<Quenza(ui::Window&, Cx&)> make_view;
};

// A task with a web address in its notes, opened in its card with a double click on its row;
// its title field has the focus, the caret at the end.
inline void open_card(MainWindowTest& t, float scale) {
    auto id =
        t.seed->create_with_notes("Plan the garden", "Seeds from https://example.com/seeds and\nthe shed key",
                                  std::nullopt, store::ListChoice::Now);
    ASSERT_TRUE(id);
    t.task("Book train tickets");
    t.open(scale);
    t.act([](Quenza& q, ui::Window& w, Cx& cx) { q.select_scope(View { ListKind::Now }, w, cx); });
    float sidebar = t.q().sidebar_width_shown;
    // A double click on the second row opens its card in place.
    auto row_y = 52 + 8 + 29 + 14.5F;
    t.platform.last_window()->simulate_click({ ui::px(sidebar + 120), ui::px(row_y) }, ui::MouseButton::Left,
                                             2);
    t.settle();
    ASSERT_EQ(t.q().editing_task, *id);
    t.platform.advance_clock(std::chrono::milliseconds(300));
    t.settle();
    t.shot(fmt::format("card@{}x", static_cast<int>(scale)));
}

} // namespace quenza
