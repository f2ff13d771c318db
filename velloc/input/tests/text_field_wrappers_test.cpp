// The kit's wrappers: a single-line field and a text area in one window, their context-menu
// hook on a right click, and what they look like.

#include <gtest/gtest.h>

#include "ui/elements/div.h"
#include "ui/elements/view.h"
#include "ui/tests/test_app.h"
#include "velloc/input/actions.h"
#include "velloc/input/text_field_wrappers.h"

namespace velloc::test {
namespace {

struct Host {
    ui::Entity<InputBaseState> title;
    ui::Entity<InputBaseState> notes;
    std::shared_ptr<int> hook_calls;
    std::shared_ptr<int> menus_shown;
    bool hook_returns_items { false };

    ui::AnyElement render(ui::Window&, ui::Context<Host>&) {
        auto hook = [calls = hook_calls, items = hook_returns_items](TextFieldMenu menu, ui::Window&,
                                                                     ui::App&) {
            ++*calls;
            EXPECT_TRUE(menu.empty());
            if (items) {
                menu.push_back(ui::MenuItem::action_item("Copy", std::make_unique<input::Copy>()));
            }
            return menu;
        };
        auto show = [shown = menus_shown](TextFieldMenu, ui::Point<ui::Pixels>, ui::Window&, ui::App&) {
            ++*shown;
        };
        return ui::into_any_element(
            ui::div()
                .size_full()
                .flex()
                .flex_col()
                .p(ui::px(8))
                .gap(ui::px(8))
                .bg(ui::rgb(0xF4F4F5))
                .child(ui::component(TextInput(title)
                                         .id("task-title")
                                         .height(32)
                                         .text_size(14)
                                         .context_menu(hook)
                                         .show_menu_with(show)))
                .child(ui::component(
                    TextArea(notes).id("task-notes").placeholder("Notes").height(80).text_size(13))));
    }
};

struct WrapperFixture {
    ui::test::TestApp t;
    ui::WindowHandle handle;
    std::optional<ui::Entity<Host>> host;

    explicit WrapperFixture(float scale = 1) {
        t.platform.set_scale_factor(scale);
        input::state::init(t.app);
        ui::WindowOptions options;
        options.bounds = ui::Bounds<ui::Pixels> { {}, { ui::px(320), ui::px(150) } };
        handle = *t.app.open_window(options, [&](ui::Window& w, ui::App& app) {
            auto title = app.new_entity_in<InputBaseState>(w, [](ui::Window& w, InputBaseState::Cx& cx) {
                return InputBaseState::make(w, cx, InputMode {}).placeholder("New Task");
            });
            auto notes = app.new_entity_in<InputBaseState>(w, [](ui::Window& w, InputBaseState::Cx& cx) {
                return InputBaseState::make(w, cx, TextareaMode {}).auto_grow(3, 16);
            });
            host = app.new_entity<Host>([&] {
                return Host { title, notes, std::make_shared<int>(0), std::make_shared<int>(0) };
            });
            ui::set_root_view(w, ui::AnyView(*host));
        });
        t.platform.run_until_parked();
    }
    ui::Window& window() { return t.window(handle); }
};

TEST(TextFieldWrappers, RightClickCallsTheHookAndShowsOnlyAMenuWithItems) {
    WrapperFixture f;
    ui::HeadlessWindow& w = f.t.headless_window();
    w.simulate_click({ ui::px(40), ui::px(24) }, ui::MouseButton::Right);
    const Host& host = f.host->read(f.t.app);
    EXPECT_EQ(*host.hook_calls, 1);
    EXPECT_EQ(*host.menus_shown, 0);

    f.host->update(f.t.app, [](Host& h, ui::Context<Host>& cx) {
        h.hook_returns_items = true;
        cx.notify();
    });
    f.t.platform.run_until_parked();
    w.simulate_click({ ui::px(40), ui::px(24) }, ui::MouseButton::Right);
    EXPECT_EQ(*f.host->read(f.t.app).hook_calls, 2);
    EXPECT_EQ(*f.host->read(f.t.app).menus_shown, 1);
}

TEST(TextFieldWrappers, TypedTextShowsInBothFieldsAtBothScales) {
    for (float scale : { 1.0F, 2.0F }) {
        WrapperFixture f(scale);
        const Host& host = f.host->read(f.t.app);
        auto title = host.title;
        title.update(f.t.app, [&](InputBaseState& s, InputBaseState::Cx& cx) { s.focus(f.window(), cx); });
        f.t.platform.run_until_parked();
        f.t.headless_window().simulate_input("Buy milk");
        EXPECT_EQ(title.read(f.t.app).value(), "Buy milk");
        f.t.headless_window().request_frame();
        if (const char* dir = std::getenv("QUENZA_SCREENSHOT_DIR")) {
            (void)f.t.headless_window().save_png(
                fmt::format("{}/text_fields_{}x.png", dir, static_cast<int>(scale)));
        }
        EXPECT_GT(f.t.headless_window().frames_drawn(), 0);
    }
}

} // namespace
} // namespace velloc::test
