/*
 * Builds a popup menu through a chain of calls and turns it into JSON for the menu bridge. Each
 * builder method works on a temporary menu, appends an item or edits the last one, and hands the
 * menu on by move, so the order of the calls is the order of the items. `encode` ends the chain:
 * it walks the tree depth first, moves the actions into the caller's list and leaves the menu
 * empty.
 */
#include "app/main_view/native_menu.h"

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace quenza {

namespace {

// AppKit's modifier-flag bits, which the menu bridge expects.
constexpr unsigned control_bit = 0x40000;
constexpr unsigned alt_bit = 0x80000;
constexpr unsigned shift_bit = 0x20000;
constexpr unsigned command_bit = 0x100000;

// A key equivalent is text, so these three named keys become their control characters; any other
// key name goes through unchanged.
std::string key_equivalent(const ui::Keystroke& keystroke) {
    if (keystroke.key == "enter") {
        return "\r";
    }
    if (keystroke.key == "backspace") {
        return "\b";
    }
    if (keystroke.key == "delete") {
        return "\x7f";
    }
    return keystroke.key;
}

} // namespace

NativeMenu NativeMenu::menu_with_check(std::string label, bool checked, MenuAction action) && {
    m_items.emplace_back(ActionItem { std::move(label), std::move(action), std::nullopt, checked, false });
    return std::move(*this);
}

NativeMenu NativeMenu::menu_with_disabled(std::string label, bool disabled, MenuAction action) && {
    m_items.emplace_back(ActionItem { std::move(label), std::move(action), std::nullopt, false, disabled });
    return std::move(*this);
}

// Held by pointer because a menu cannot contain itself by value. Copies of a menu therefore share
// their submenus, and encoding one copy takes the submenu actions away from the other.
NativeMenu NativeMenu::submenu(std::string label, NativeMenu menu) && {
    m_items.emplace_back(Submenu { std::move(label), std::make_shared<NativeMenu>(std::move(menu)) });
    return std::move(*this);
}

NativeMenu NativeMenu::separator() && {
    m_items.emplace_back(Separator {});
    return std::move(*this);
}

// Applies to the item added just before it, so it must directly follow that item in the chain.
// After a submenu or separator, or on an empty menu, it does nothing and does not even parse the
// text.
NativeMenu NativeMenu::shortcut(std::string_view keystroke) && {
    if (m_items.empty()) {
        return std::move(*this);
    }
    if (auto* item = std::get_if<ActionItem>(&m_items.back())) {
        auto parsed = ui::Keystroke::parse(keystroke);
        if (!parsed) {
            base::fatal("valid menu shortcut");
        }
        item->keystroke = std::move(*parsed);
    }
    return std::move(*this);
}

std::string NativeMenu::encode(std::vector<MenuAction>& actions) && {
    struct Encoder {
        std::vector<MenuAction>& actions;
        nlohmann::ordered_json items(std::vector<Item>& list) {
            auto array = nlohmann::ordered_json::array();
            for (Item& item : list) {
                if (auto* action = std::get_if<ActionItem>(&item)) {
                    nlohmann::ordered_json object;
                    object["label"] = action->label;
                    object["checked"] = action->checked;
                    object["disabled"] = action->disabled;
                    // Taken before the push below, so it is the index the action is about to get.
                    // Tags continue from what the list already holds: with 3 actions in it, the
                    // first item gets 3.
                    object["tag"] = actions.size();
                    unsigned modifiers = 0;
                    std::string key;
                    if (action->keystroke) {
                        const auto& m = action->keystroke->modifiers;
                        // Command and Shift together, for example, give 0x100000 | 0x20000 =
                        // 0x120000.
                        modifiers = (m.control ? control_bit : 0) | (m.alt ? alt_bit : 0) |
                                    (m.shift ? shift_bit : 0) | (m.platform ? command_bit : 0);
                        key = key_equivalent(*action->keystroke);
                    }
                    object["key"] = key;
                    object["modifiers"] = modifiers;
                    actions.push_back(std::move(action->action));
                    array.push_back(std::move(object));
                } else if (auto* submenu = std::get_if<Submenu>(&item)) {
                    nlohmann::ordered_json object;
                    object["label"] = submenu->label;
                    // The recursion fills the same action list, so tags run on across levels: for
                    // A, a submenu of B and C, then D, an empty list gives A 0, B 1, C 2 and D 3.
                    // The submenu itself has no tag.
                    object["items"] = items(submenu->menu->m_items);
                    array.push_back(std::move(object));
                } else {
                    array.push_back(nlohmann::ordered_json { { "separator", true } });
                }
            }
            return array;
        }
    };
    Encoder encoder { actions };
    auto json = encoder.items(m_items);
    // The actions have been moved out, so the items are dropped with them.
    m_items.clear();
    // Invalid UTF-8 in a synced title must not stop the menu: replace it.
    return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

} // namespace quenza
