/*
 * Turns the app's menus into JSON for a popup and sends the chosen item's action to the window.
 * The tag links the two: while the menus are walked, each action item is numbered with the
 * position its cloned action takes in a vector, and the popup's callback uses that number to find
 * the action again. JSON and vector must therefore come from the same walk. Shortcuts are looked
 * up in the keymap during the walk, so they reflect the focus at the moment the menu opens.
 */
#include "app/main_window/app_menu.h"

#include <memory>

#include <nlohmann/json.hpp>

#include "kit/popup_menu.h"
#include "ui/keystroke.h"
#include "ui/menu.h"

namespace quenza {

namespace {

// The modifier bits and key text of the popup JSON (see the main view's popup menus).
void add_shortcut(nlohmann::ordered_json& item, const std::optional<ui::Keystroke>& keystroke) {
    std::string key;
    uint64_t modifiers = 0;
    if (keystroke) {
        // Three named keys become single control characters; any other key name is passed on as it
        // is.
        key = keystroke->key == "enter"       ? "\r"
              : keystroke->key == "backspace" ? "\b"
              : keystroke->key == "delete"    ? "\x7f"
                                              : keystroke->key;
        // The bits are combined: control with shift gives 0x40000 | 0x20000 = 0x60000.
        modifiers = (keystroke->modifiers.control ? 0x40000 : 0) | (keystroke->modifiers.alt ? 0x80000 : 0) |
                    (keystroke->modifiers.shift ? 0x20000 : 0) |
                    (keystroke->modifiers.platform ? 0x100000 : 0);
    }
    item["key"] = key;
    item["modifiers"] = modifiers;
}

// The shortcut a menu item shows: a binding that holds where the focus is, one with a modifier
// when there is one (Ctrl+N rather than Space, as menus show key equivalents). An action bound
// only elsewhere (Cut and Paste, in text fields) still shows its key, as a menu bar does.
std::optional<ui::Keystroke> shortcut_for(const ui::Action& action, ui::Window& window, ui::App& app) {
    auto stack = window.context_stack();
    const auto& bindings = app.keymap().bindings();
    auto find = [&](bool anywhere) -> std::optional<ui::Keystroke> {
        std::optional<ui::Keystroke> plain;
        // Walks backwards so that a later binding wins over an earlier one. The first match with a
        // modifier ends the search; a plain key is only remembered in case none follows.
        for (auto it = bindings.rbegin(); it != bindings.rend(); ++it) {
            if (!it->action().equals(action) ||
                (!anywhere && it->predicate() && !it->predicate()->eval(stack))) {
                continue;
            }
            if (it->keystroke().modifiers.any()) {
                return it->keystroke();
            }
            plain = plain ? plain : std::optional(it->keystroke());
        }
        return plain;
    };
    // Bindings that hold at the focus are tried in full first, so even a plain key there beats a
    // modified one from elsewhere.
    if (auto here = find(false)) {
        return here;
    }
    return find(true);
}

nlohmann::ordered_json items_json(const std::vector<ui::MenuItem>& items, ui::Window& window, ui::App& app,
                                  std::vector<ui::BoxedAction>& actions) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const ui::MenuItem& item : items) {
        nlohmann::ordered_json entry;
        switch (item.kind) {
        case ui::MenuItem::Kind::Separator:
            entry["separator"] = true;
            break;
        case ui::MenuItem::Kind::Submenu:
            entry["label"] = item.label;
            entry["items"] = items_json(item.submenu, window, app, actions);
            break;
        case ui::MenuItem::Kind::Action:
            entry["label"] = item.label;
            entry["checked"] = item.checked;
            entry["disabled"] = false;
            // The size before the push is the index the clone will get. Submenus share the vector,
            // so tags stay unique across the whole popup.
            entry["tag"] = actions.size();
            add_shortcut(entry, shortcut_for(*item.action, window, app));
            actions.push_back(item.action->boxed_clone());
            break;
        }
        array.push_back(std::move(entry));
    }
    return array;
}

} // namespace

std::string app_menu_json(ui::Window& window, ui::App& app, std::vector<ui::BoxedAction>& actions) {
    nlohmann::ordered_json menus = nlohmann::ordered_json::array();
    for (const ui::Menu& menu : app.menus()) {
        nlohmann::ordered_json entry;
        entry["label"] = menu.name;
        entry["items"] = items_json(menu.items, window, app, actions);
        menus.push_back(std::move(entry));
    }
    return menus.dump();
}

void show_app_menus(ui::Window& window, ui::App& app, ui::Point<ui::Pixels> position) {
    // The callback shares ownership of the actions, because it can run after this function has
    // returned.
    auto actions = std::make_shared<std::vector<ui::BoxedAction>>();
    std::string json = app_menu_json(window, app, *actions);
    kit::show_popup_menu(window, app, json, position, [actions](int64_t tag, ui::Window& window, ui::App&) {
        // A tag outside the vector, such as a negative one, is ignored.
        if (tag >= 0 && static_cast<size_t>(tag) < actions->size()) {
            window.dispatch_action(*(*actions)[static_cast<size_t>(tag)]);
        }
    });
}

} // namespace quenza
