// The application menus in the real main window: every Edit item names its key, and a submenu
// opened by pointing at it highlights nothing, so Enter chooses nothing the user did not pick;
// opened from the keyboard it starts on its first item.

#include "app/main_window/app_menu.h"
#include "app/main_window/tests/main_window_fixture.h"

namespace quenza {
namespace {

TEST_F(MainWindowTest, TheEditMenuNamesTheKeysOfEveryItem) {
    task("Walk the dog");
    open();
    app.set_menus(app::menus(false));
    click_on("Now");
    std::vector<ui::BoxedAction> actions;
    auto menus = kit::parse_popup_menu(app_menu_json(window(), app, actions));
    ASSERT_EQ(menus.size(), 4u);
    ASSERT_EQ(menus[2].label, "Edit");
    std::vector<std::pair<std::string, std::string>> shown;
    for (const auto& item : menus[2].items) {
        if (!item.label.empty()) {
            shown.emplace_back(item.label, item.shortcut);
        }
    }
    EXPECT_EQ(shown, (std::vector<std::pair<std::string, std::string>> { { "Undo", "Ctrl+Z" },
                                                                         { "Redo", "Ctrl+Shift+Z" },
                                                                         { "Cut", "Ctrl+X" },
                                                                         { "Copy", "Ctrl+C" },
                                                                         { "Paste", "Ctrl+V" },
                                                                         { "Select All", "Ctrl+A" } }));
}

TEST_F(MainWindowTest, ASubmenuOpenedByPointingHighlightsNothing) {
    auto id = task("Walk the dog");
    open();
    app.set_menus(app::menus(false));
    click_on("Now");
    click_on("Walk the dog");
    app.update([&] { show_app_menus(window(), app, { ui::px(12), ui::px(44) }); });
    settle();
    // The pointer rests on "Task": its submenu opens with "Complete / Uncomplete" first.
    auto row = labelled("Task");
    ASSERT_TRUE(row);
    platform.last_window()->simulate_mouse_move(
        { ui::px(row->origin.x + 20), ui::px(row->origin.y + row->size.height / 2) });
    settle();
    ASSERT_TRUE(labelled("Complete / Uncomplete"));
    shot("app-menu-hovered@1x");
    keys("enter");
    EXPECT_TRUE(kit::has_popup_menu(window(), app));
    EXPECT_FALSE(q().store.task(id)->completed);

    // From the keyboard the submenu starts on its first item.
    keys("escape");
    app.update([&] { show_app_menus(window(), app, { ui::px(12), ui::px(44) }); });
    settle();
    keys("up right enter");
    EXPECT_FALSE(kit::has_popup_menu(window(), app));
    EXPECT_TRUE(q().store.task(id)->completed);
}

} // namespace
} // namespace quenza
