#pragma once

// Application menus as data: the app describes them with App::set_menus and the platform shows
// them. Item actions are dispatched to the focused element when chosen.

#include <memory>
#include <string>
#include <vector>

#include "ui/action.h"

namespace ui {

struct MenuItem {
    enum class Kind { Action, Separator, Submenu };
    Kind kind { Kind::Separator };
    std::string label;
    std::shared_ptr<const Action> action;
    bool checked { false };
    std::vector<MenuItem> submenu;

    static MenuItem separator() { return {}; }
    static MenuItem action_item(std::string label, BoxedAction action, bool checked = false) {
        return {
            Kind::Action, std::move(label), std::shared_ptr<const Action>(std::move(action)), checked, {}
        };
    }
    static MenuItem submenu_item(std::string label, std::vector<MenuItem> items) {
        return { Kind::Submenu, std::move(label), nullptr, false, std::move(items) };
    }
};

struct Menu {
    std::string name;
    std::vector<MenuItem> items;
};

} // namespace ui
