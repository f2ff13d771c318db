#pragma once

// Popup menus as data: an ordered tree of action items, submenus and separators. `encode`
// turns a menu into the JSON text that the menu bridge shows, plus the list of the items'
// actions, an item's tag being its index there. The main view's popups carry `MenuAction`
// values; choosing tag n runs the n-th action.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/actions.h"
#include "app/main_view/view_types.h"
#include "ui/keystroke.h"

namespace quenza {

// The command of a task popup: one type with the registered "quenza::TaskMenuAction".
using TaskMenuCommand = actions::TaskMenuCommand;

struct TaskMenuAction {
    TaskMenuCommand command;
    std::vector<TaskId> tasks;
    TaskId task { 0 };
    bool operator==(const TaskMenuAction&) const = default;
};

struct TrashMenuAction {
    TrashItem item;
    std::vector<TrashItem> items;
    bool restore { true };
    bool operator==(const TrashMenuAction&) const = default;
};

struct RenameProject {
    ProjectId project { 0 };
    bool operator==(const RenameProject&) const = default;
};
struct AddSubproject {
    ProjectId project { 0 };
    bool operator==(const AddSubproject&) const = default;
};
struct MoveSubproject {
    ProjectId project { 0 };
    std::optional<ProjectId> root;
    bool operator==(const MoveSubproject&) const = default;
};
struct DeleteProject {
    ProjectId project { 0 };
    bool operator==(const DeleteProject&) const = default;
};

using MenuAction = std::variant<TaskMenuAction, TrashMenuAction, RenameProject, AddSubproject, MoveSubproject,
                                DeleteProject>;

class NativeMenu {
public:
    NativeMenu menu_with_check(std::string label, bool checked, MenuAction action) &&;
    NativeMenu menu_with_disabled(std::string label, bool disabled, MenuAction action) &&;
    NativeMenu submenu(std::string label, NativeMenu menu) &&;
    NativeMenu separator() &&;
    // Sets the key equivalent shown on the last action item; texts are program constants.
    NativeMenu shortcut(std::string_view keystroke) &&;

    // The compact JSON array of the items; their actions are appended to `actions`.
    std::string encode(std::vector<MenuAction>& actions) &&;

    bool empty() const { return m_items.empty(); }

private:
    struct ActionItem {
        std::string label;
        MenuAction action;
        std::optional<ui::Keystroke> keystroke;
        bool checked { false };
        bool disabled { false };
    };
    struct Submenu {
        std::string label;
        std::shared_ptr<NativeMenu> menu;
    };
    struct Separator {};
    using Item = std::variant<ActionItem, Submenu, Separator>;

    std::vector<Item> m_items;
};

} // namespace quenza
