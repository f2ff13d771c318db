// The kit's popup menu on the headless platform: the JSON in, the tag out (or -1), once, from
// the keyboard and the mouse.

#include "kit/popup_menu.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "kit/init.h"
#include "ui/elements/accessibility.h"
#include "ui/elements/element_context.h"
#include "ui/tests/test_app.h"

namespace kit {
namespace {

// Fills the window and counts the clicks it gets, so a click that slips past a menu is noticed.
// `clicks` points into the MenuScene, which must outlive the handler.
struct Content {
    ui::FocusHandle focus;
    int* clicks;

    ui::AnyElement render(ui::Window&, ui::Context<Content>&) {
        return ui::into_any_element(ui::div().id("content").size_full().track_focus(focus).on_click(
            [clicks = clicks](const ui::ClickEvent&, ui::Window&, ui::App&) { ++*clicks; }));
    }
};

// Cut (Ctrl+X), a submenu of two items (the second disabled), a separator, a disabled item, Paste.
const char* menu_json =
    R"([{"label":"Cut","checked":false,"disabled":false,"tag":0,"key":"x","modifiers":1048576},)"
    R"({"label":"Project","items":[{"label":"Inbox","checked":true,"disabled":false,"tag":1,"key":"","modifiers":0},)"
    R"({"label":"Later","checked":false,"disabled":true,"tag":2,"key":"","modifiers":0}]},)"
    R"({"separator":true},)"
    R"({"label":"Off","checked":false,"disabled":true,"tag":3,"key":"","modifiers":0},)"
    R"({"label":"Paste","checked":false,"disabled":false,"tag":4,"key":"v","modifiers":1048576}])";

// Opens a window with a focused Content and records what a menu does: the tags it reports and how
// often it closes. Its callbacks hold `this`, so a scene must stay where it was built.
struct MenuScene {
    ui::test::TestApp t;
    ui::WindowHandle handle;
    std::optional<ui::Entity<Content>> view;
    int clicks { 0 };
    std::vector<int64_t> results;
    int closed { 0 };

    explicit MenuScene(float width = 600, float scale = 1) {
        // The kit, the popup plugin and the scale are all set before the window opens.
        init(t.app);
        PopupMenus::register_plugin(t.app);
        t.platform.set_scale_factor(scale);
        ui::WindowOptions options;
        options.bounds = ui::Bounds<ui::Pixels> { {}, { ui::px(width), ui::px(400) } };
        handle = *open_window<Content>(t.app, options, [this](ui::Window&, ui::App& app) {
            view = app.new_entity<Content>([this](ui::Context<Content>& cx) {
                return Content { cx.focus_handle(), &clicks };
            });
            return *view;
        });
        t.platform.run_until_parked();
        t.app.update([&] { window().focus(view->read(t.app).focus); });
        t.platform.run_until_parked();
    }
    ui::Window& window() { return t.window(handle); }
    // The close callback is set before the menu opens, so it is in place however soon the menu
    // closes. It serves the next close, hence a new registration for each `show`. The click
    // positions in the tests are counted from the default point (100, 100).
    void show(ui::Point<ui::Pixels> at = { ui::px(100), ui::px(100) }, const char* json = menu_json) {
        t.app.update([&] {
            on_next_popup_menu_close(t.app, [this](ui::App&) { ++closed; });
            show_popup_menu(window(), t.app, json, at,
                            [this](int64_t tag, ui::Window&, ui::App&) { results.push_back(tag); });
        });
        t.platform.run_until_parked();
    }
    void keys(const char* keystrokes) {
        t.headless_window().simulate_keystrokes(keystrokes);
        t.platform.run_until_parked();
    }
    void click(float x, float y) {
        t.headless_window().simulate_click({ ui::px(x), ui::px(y) });
        t.platform.run_until_parked();
    }
    void move(ui::Point<ui::Pixels> to) {
        t.headless_window().simulate_mouse_move(to);
        t.platform.run_until_parked();
    }
    const ui::AccessibilityTree& tree() { return ui::element_window(window()).accessibility(); }
    // The menu panels drawn in the last frame, the top level first.
    std::vector<const ui::AccessibilityNode*> panels() {
        std::vector<const ui::AccessibilityNode*> found;
        for (const ui::AccessibilityNode& node : tree().nodes()) {
            if (node.info.role == ui::Role::Menu) {
                found.push_back(&node);
            }
        }
        return found;
    }
};

ui::Point<ui::Pixels> center(const ui::AccessibilityNode& node) {
    return { node.bounds.origin.x + node.bounds.size.width / 2,
             node.bounds.origin.y + node.bounds.size.height / 2 };
}

TEST(PopupMenuTest, KeySequencesChooseATagOrDismiss) {
    struct Case {
        const char* keys;
        int64_t tag;
    };
    // The first `down` selects Cut, and `up` starts from the end, at Paste. Moving skips the
    // separator and Off, so three downs go Cut, Project, Paste. `right` or Enter on Project opens
    // the submenu with Inbox selected; a `down` there passes over the disabled Later and comes
    // back to Inbox, tag 1. `left` returns to Project, so the next `down` reaches Paste, tag 4.
    // Escape inside the submenu closes the whole menu with -1.
    const Case cases[] = {
        { "down enter", 0 },
        { "down down right enter", 1 },
        { "down down enter enter", 1 },
        { "down down right down enter", 1 },
        { "down down down enter", 4 },
        { "up enter", 4 },
        { "down down right left down enter", 4 },
        { "escape", -1 },
        { "down down right escape", -1 },
    };
    for (const Case& c : cases) {
        MenuScene scene;
        scene.show();
        ASSERT_TRUE(has_popup_menu(scene.window(), scene.t.app)) << c.keys;
        scene.keys(c.keys);
        // The whole vector is compared, so a second report would fail the test just as a wrong tag
        // would.
        EXPECT_EQ(scene.results, std::vector<int64_t> { c.tag }) << c.keys;
        EXPECT_EQ(scene.closed, 1) << c.keys;
        EXPECT_FALSE(has_popup_menu(scene.window(), scene.t.app)) << c.keys;
        // The focus goes back where it was.
        EXPECT_TRUE(scene.window().is_focused(scene.view->read(scene.t.app).focus)) << c.keys;
    }
}

TEST(PopupMenuTest, AClickOutsideDismissesOnceAndReachesNothingBelow) {
    MenuScene scene;
    scene.show();
    scene.click(500, 350);
    EXPECT_EQ(scene.results, std::vector<int64_t> { -1 });
    // The first click is used up by closing the menu; the second, at the same place, finds no menu
    // and reaches the content.
    EXPECT_EQ(scene.clicks, 0);
    scene.click(500, 350);
    EXPECT_EQ(scene.results, std::vector<int64_t> { -1 });
    EXPECT_EQ(scene.clicks, 1);
    EXPECT_EQ(scene.closed, 1);
}

TEST(PopupMenuTest, AClickOnAnItemChoosesItAndDisabledItemsStayOpen) {
    MenuScene scene;
    scene.show();
    // Rows are 24 px high below 5 px of border and padding: Cut, Project, a separator, Off, Paste.
    scene.click(150, 100 + 5 + 24 + 24 + 9 + 12);
    // That y is 174, the middle of Off, which spans 162 to 186: a click on a disabled item neither
    // reports nor closes.
    EXPECT_TRUE(scene.results.empty());
    EXPECT_TRUE(has_popup_menu(scene.window(), scene.t.app));
    // This y is 117, the middle of Cut's row from 105 to 129.
    scene.click(150, 100 + 5 + 12);
    EXPECT_EQ(scene.results, std::vector<int64_t> { 0 });
}

TEST(PopupMenuTest, ANewMenuDismissesTheOpenOne) {
    MenuScene scene;
    scene.show();
    scene.show({ ui::px(300), ui::px(50) });
    // The first menu reports -1 when the second replaces it, and the keys then go to the second.
    EXPECT_EQ(scene.results, std::vector<int64_t> { -1 });
    scene.keys("down enter");
    EXPECT_EQ(scene.results, (std::vector<int64_t> { -1, 0 }));
}

// A task's menu: the submenu's rows stand level with the parent's rows below "Project", so a
// submenu drawn under its parent hands the click to "Delete" or "Flag" instead.
const char* task_menu_json =
    R"([{"label":"Complete","tag":10},)"
    R"({"label":"Project","items":[{"label":"Inbox","tag":1},{"label":"Work","tag":2},)"
    R"({"label":"Home","tag":3},{"label":"Errands","tag":4}]},)"
    R"({"label":"Delete","tag":11},{"label":"Duplicate","tag":12},{"label":"Flag","tag":13}])";

TEST(PopupMenuTest, ASubmenuRunsTheItemClickedWhereverItHasToGo) {
    struct Case {
        float window_width;
        float menu_x;
        float scale;
        // Whether the window leaves room beside the parent on one side or the other (a menu
        // that does not fit right of its point opens left of it, so 300 in 420 px has none).
        bool has_room;
    };
    const Case cases[] = {
        { 760, 380, 1, true }, { 760, 380, 2, true },  { 760, 700, 1, true },
        { 760, 20, 2, true },  { 420, 200, 1, true },  { 420, 300, 2, false },
        { 300, 60, 1, false }, { 300, 150, 2, false }, { 200, 10, 1, false },
    };
    // The submenu's tags are 1 to 4 and the parent's 10 to 13, so the reported tag tells which
    // panel took the click.
    const std::pair<const char*, int64_t> projects[] = {
        { "Inbox", 1 }, { "Work", 2 }, { "Home", 3 }, { "Errands", 4 }
    };
    for (const Case& c : cases) {
        for (auto [label, tag] : projects) {
            SCOPED_TRACE(
                fmt::format("width {} at {} scale {}: {}", c.window_width, c.menu_x, c.scale, label));
            // Choosing an item ends the menu, so each combination of case and item needs its own
            // scene.
            MenuScene scene(c.window_width, c.scale);
            scene.show({ ui::px(c.menu_x), ui::px(60) }, task_menu_json);
            const ui::AccessibilityNode* project = scene.tree().find("Project");
            ASSERT_NE(project, nullptr);
            // Hovering opens the submenu, so its panel and items can be looked up only after this
            // move.
            scene.move(center(*project));
            auto panels = scene.panels();
            ASSERT_EQ(panels.size(), 2u);
            const ui::AccessibilityNode* item = scene.tree().find(label);
            ASSERT_NE(item, nullptr);
            if (c.has_room) {
                // The parent's rows are compared with the submenu, not panel with panel, so the
                // panels' edges may overlap. Without room beside the parent an overlap is
                // accepted, but the click below must still reach the submenu.
                for (const ui::AccessibilityNode* row : scene.tree().children(*panels[0])) {
                    EXPECT_FALSE(row->bounds.intersects(panels[1]->bounds)) << row->info.label.value_or("");
                }
            }
            // Inside the window, whatever the room.
            EXPECT_GE(panels[1]->bounds.left().value, 0);
            // Bounds are in logical pixels, so the window's width is compared unscaled, at scale 2
            // as well.
            EXPECT_LE(panels[1]->bounds.right().value, c.window_width);
            // The pointer goes to the item before clicking, so the submenu must stay open while
            // the parent's row is left.
            scene.move(center(*item));
            scene.click(center(*item).x.value, center(*item).y.value);
            EXPECT_EQ(scene.results, std::vector<int64_t> { tag });
        }
    }
}

TEST(PopupMenuTest, ReadsTheMenuJsonAndShortcutTexts) {
    auto items = parse_popup_menu(menu_json);
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].shortcut, "Ctrl+X");
    EXPECT_EQ(items[1].kind, PopupMenuItem::Kind::Submenu);
    EXPECT_TRUE(items[1].items[0].checked);
    EXPECT_TRUE(items[1].items[1].disabled);
    EXPECT_EQ(items[2].kind, PopupMenuItem::Kind::Separator);
    EXPECT_TRUE(parse_popup_menu("not json").empty());
    // Valid JSON, but an object where a list is expected: the result is empty, as for unreadable
    // text.
    EXPECT_TRUE(parse_popup_menu(R"({"label":"x"})").empty());

    struct Case {
        const char* key;
        uint64_t modifiers;
        const char* label;
    };
    // Modifiers are bits that add up: 1179648 is 1048576 (Ctrl) + 131072 (Shift), while 524288
    // gives Alt and 262144 Super. Control characters become key names, letters turn to upper case,
    // and an empty key gives an empty label even with Ctrl set.
    const Case cases[] = {
        { "z", 1179648, "Ctrl+Shift+Z" }, { "\b", 0, "Backspace" },   { "\x7f", 1048576, "Ctrl+Delete" },
        { "\r", 524288, "Alt+Enter" },    { "k", 262144, "Super+K" }, { "", 1048576, "" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shortcut_label(c.key, c.modifiers), c.label);
    }
}

} // namespace
} // namespace kit
