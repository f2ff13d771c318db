#pragma once

// Popup menus drawn in the window: the kit's stand-in for a system popup menu. A menu comes in
// as the JSON array the app's popup menus encode (action items with "label", "checked",
// "disabled", "tag", "key" and "modifiers"; submenus with "label" and "items"; separators),
// opens at a window position, and hands back the tag of the chosen item, or -1 when it was
// dismissed, exactly once and after the caller's update. Submenus open to the side; arrows,
// enter and escape work from the keyboard; a press outside dismisses. `on_next_close` observes
// the next menu that closes, whatever its outcome. One menu per window; main thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/context.h"
#include "ui/elements/div.h"
#include "ui/focus.h"

namespace velloc {
class Root;
}

namespace kit {

struct PopupMenuItem {
    enum class Kind { Action, Submenu, Separator };
    Kind kind { Kind::Action };
    std::string label;
    bool checked { false };
    bool disabled { false };
    int64_t tag { -1 };
    // The key equivalent as the JSON gives it, and its shortcut text ("Ctrl+Shift+Z").
    std::string key;
    uint64_t modifiers { 0 };
    std::string shortcut;
    std::vector<PopupMenuItem> items;
};

// The items of a menu's JSON; text that is not a menu gives an empty menu.
std::vector<PopupMenuItem> parse_popup_menu(std::string_view json);
// The shortcut text of a key equivalent: the command modifier reads "Ctrl" on Linux, the
// control modifier "Super".
std::string shortcut_label(std::string_view key, uint64_t modifiers);

using PopupMenuDone = std::function<void(int64_t tag, ui::Window&, ui::App&)>;

// Opens the menu at `position` (window coordinates); a menu already open is dismissed first.
void show_popup_menu(ui::Window& window, ui::App& app, std::string_view json, ui::Point<ui::Pixels> position,
                     PopupMenuDone on_done);
bool has_popup_menu(ui::Window& window, ui::App& app);
// `on_closed` runs once, when the next popup menu of any window closes.
void on_next_popup_menu_close(ui::App& app, std::function<void(ui::App&)> on_closed);

// The per-window state, a plugin of the window root.
class PopupMenus {
public:
    PopupMenus(ui::Window& window, ui::Context<PopupMenus>& cx);
    static void register_plugin(ui::App& app);

    void open(std::vector<PopupMenuItem> items, ui::Point<ui::Pixels> position, PopupMenuDone on_done,
              ui::Window& window, ui::Context<PopupMenus>& cx);
    void finish(int64_t tag, ui::Window& window, ui::Context<PopupMenus>& cx);
    bool is_open() const { return m_menu.has_value(); }

    ui::AnyElement render(ui::Window& window, ui::Context<PopupMenus>& cx);
    void before_render(ui::Window&, ui::Context<PopupMenus>&) {}
    void style(ui::Div&, ui::Window&, ui::Context<PopupMenus>&) {}
    ui::AnyElement wrap(ui::AnyElement root, velloc::Root&, ui::Window&, ui::Context<PopupMenus>&) {
        return root;
    }

private:
    struct OpenMenu {
        std::vector<PopupMenuItem> items;
        ui::Point<ui::Pixels> position;
        PopupMenuDone on_done;
        // The highlighted row of each open level; a level past the first is the submenu of the
        // highlighted row of the level before it.
        std::vector<std::optional<size_t>> highlight;
        std::optional<ui::FocusHandle> restore_focus;
        uint64_t generation { 0 };
    };

    const std::vector<PopupMenuItem>& level_items(size_t level) const;
    void move_highlight(int step, ui::Context<PopupMenus>& cx);
    // Opened from the keyboard its first item is highlighted; hovered open, none is, so that
    // Enter picks nothing the user has not pointed at.
    void open_submenu(ui::Context<PopupMenus>& cx, bool by_keyboard);
    void activate(ui::Window& window, ui::Context<PopupMenus>& cx);
    void key_down(std::string_view key, ui::Window& window, ui::Context<PopupMenus>& cx);
    ui::AnyElement render_level(size_t level, ui::Window& window, ui::Context<PopupMenus>& cx);

    std::optional<OpenMenu> m_menu;
    ui::FocusHandle m_focus;
    uint64_t m_generation { 0 };
};

} // namespace kit
