/*
 * Turns a list of menu items into the JSON the popup menu takes and routes the chosen item back as
 * an action. JSON can't carry an action object, so the actions go into a side list and each item
 * carries its index there as a tag. The popup's callback shares that list and looks the tag up
 * when an item is chosen.
 */
#include "kit/text_field_menu.h"

#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "kit/popup_menu.h"
#include "ui/window.h"

namespace kit {

namespace {

// Items in the popup menu's JSON; each action item's tag is its index in `actions`.
nlohmann::json to_json(const std::vector<ui::MenuItem>& items,
                       std::vector<std::shared_ptr<const ui::Action>>& actions) {
    // Submenus append to the same `actions` list, which keeps tags unique across the whole menu:
    // Copy, then a submenu holding Paste, gives tags 0 and 1.
    nlohmann::json out = nlohmann::json::array();
    for (const ui::MenuItem& item : items) {
        switch (item.kind) {
        case ui::MenuItem::Kind::Separator:
            out.push_back({ { "separator", true } });
            break;
        case ui::MenuItem::Kind::Submenu:
            out.push_back({ { "label", item.label }, { "items", to_json(item.submenu, actions) } });
            break;
        case ui::MenuItem::Kind::Action:
            out.push_back({ { "label", item.label },
                            { "checked", item.checked },
                            { "disabled", item.action == nullptr },
                            { "tag", static_cast<int64_t>(actions.size()) },
                            { "key", "" },
                            { "modifiers", 0 } });
            // Pushed after the tag was read from the size, and even when null, so that later tags
            // still match their index.
            actions.push_back(item.action);
            break;
        }
    }
    return out;
}

} // namespace

void show_text_field_menu(velloc::TextFieldMenu menu, ui::Point<ui::Pixels> position, ui::Window& window,
                          ui::App& app) {
    // Shared with the callback, which runs after this function has returned.
    auto actions = std::make_shared<std::vector<std::shared_ptr<const ui::Action>>>();
    std::string json = to_json(menu, *actions).dump();
    // Read before the popup opens, so that a focus change made by the popup can't alter the
    // target.
    std::optional<ui::FocusId> field = window.focused_id();
    show_popup_menu(window, app, json, position, [actions, field](int64_t tag, ui::Window& w, ui::App&) {
        // The sign is tested first because a negative tag cast to size_t would become a huge
        // index.
        if (tag < 0 || static_cast<size_t>(tag) >= actions->size() || !(*actions)[static_cast<size_t>(tag)]) {
            return;
        }
        // From the element that had the focus when the menu opened: the field that asked.
        w.dispatch_action_from(field, *(*actions)[static_cast<size_t>(tag)]);
    });
}

} // namespace kit
