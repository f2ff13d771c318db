// A text field's right-click menu shown as a kit popup menu: the owner's items open at the
// press, and the chosen item's action reaches the field.

#include "kit/text_field_menu.h"

#include <gtest/gtest.h>

#include "kit/init.h"
#include "kit/popup_menu.h"
#include "ui/elements/div.h"
#include "ui/tests/test_app.h"
#include "velloc/input/actions.h"

namespace kit {
namespace {

// The view shares one field entity with the test body, so whatever the menu does to the field on
// screen can be read back from the test's own handle.
struct Host {
    ui::Entity<velloc::InputBaseState> field;

    ui::AnyElement render(ui::Window&, ui::Context<Host>&) {
        // The order of these two items matters: the keystrokes below count down to the second one.
        auto hook = [](velloc::TextFieldMenu menu, ui::Window&, ui::App&) {
            menu.push_back(ui::MenuItem::action_item("Copy", std::make_unique<velloc::input::Copy>()));
            menu.push_back(
                ui::MenuItem::action_item("Select All", std::make_unique<velloc::input::SelectAll>()));
            return menu;
        };
        return ui::into_any_element(ui::div().size_full().p(ui::px(8)).child(
            ui::component(velloc::TextInput(field).id("title").height(32).context_menu(hook).show_menu_with(
                show_text_field_menu))));
    }
};

TEST(TextFieldMenu, TheChosenItemActsOnTheField) {
    ui::test::TestApp t;
    init(t.app);
    PopupMenus::register_plugin(t.app);
    velloc::input::state::init(t.app);
    // Empty until the window callback runs, because building the field's state needs the window.
    std::optional<ui::Entity<velloc::InputBaseState>> field;
    ui::WindowOptions options;
    options.bounds = ui::Bounds<ui::Pixels> { {}, { ui::px(400), ui::px(300) } };
    auto handle = *open_window<Host>(t.app, options, [&](ui::Window& w, ui::App& app) {
        field =
            app.new_entity_in<velloc::InputBaseState>(w, [](ui::Window& w, velloc::InputBaseState::Cx& cx) {
                return velloc::InputBaseState::make(w, cx, velloc::InputMode {});
            });
        return app.new_entity<Host>([&](ui::Context<Host>&) { return Host { *field }; });
    });
    t.platform.run_until_parked();
    // The menu dispatches its action from the element that has the focus when it opens, so the
    // field is focused before the click.
    field->update(t.app, [&](velloc::InputBaseState& s, velloc::InputBaseState::Cx& cx) {
        s.set_value("hello world", t.window(handle), cx);
        s.focus(t.window(handle), cx);
    });
    t.platform.run_until_parked();

    // With 8 px of padding and a height of 32, the field spans y 8 to 40, so y 24 hits its middle.
    t.headless_window().simulate_click({ ui::px(30), ui::px(24) }, ui::MouseButton::Right);
    t.platform.run_until_parked();
    ASSERT_TRUE(has_popup_menu(t.window(handle), t.app));
    // The first down reaches Copy, the second Select All, and enter chooses it.
    t.headless_window().simulate_keystrokes("down down enter");
    t.platform.run_until_parked();
    EXPECT_FALSE(has_popup_menu(t.window(handle), t.app));
    // "hello world" is 11 bytes long, so 0 to 11 is the whole text.
    EXPECT_EQ(field->read(t.app).selections.active().range, (velloc::ByteRange { 0, 11 }));
}

} // namespace
} // namespace kit
