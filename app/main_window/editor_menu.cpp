/*
 * Turns a text field's state into a popup menu, and the chosen entry back into an action on that
 * field. The menu's JSON and the list of actions are built side by side, and an entry's tag is its
 * index in that list. The popup's callback shares ownership of the list, so the actions are still
 * there when the answer comes.
 */
#include "app/main_window/editor_menu.h"

#include <memory>

#include <nlohmann/json.hpp>

#include "kit/popup_menu.h"
#include "ui/window.h"
#include "velloc/input/actions.h"

namespace quenza {

namespace {

// The command modifier's bit in the popup menu's key equivalents.
constexpr unsigned command_bit = 0x100000;

struct Item {
    const char* label;
    const char* key;
    bool enabled;
    ui::BoxedAction action;
};

} // namespace

EditorMenuFlags editor_menu_flags(const TextField& field) {
    return { field.disabled, field.read_only, field.masked, !field.selections.active().is_empty() };
}

std::string editor_menu(EditorMenuFlags flags, std::vector<ui::BoxedAction>& actions) {
    bool editable = !flags.disabled && !flags.read_only;
    // A masked field offers neither Cut nor Copy whatever is selected, while a read-only one with
    // a selection still offers Copy.
    bool copyable = !flags.masked && flags.has_selection;
    Item items[] = {
        { "Cut", "x", editable && copyable, std::make_unique<velloc::input::Cut>() },
        { "Copy", "c", copyable, std::make_unique<velloc::input::Copy>() },
        { "Paste", "v", editable, std::make_unique<velloc::input::Paste>() },
        { "Select All", "a", true, std::make_unique<velloc::input::SelectAll>() },
    };
    nlohmann::ordered_json menu = nlohmann::ordered_json::array();
    for (Item& item : items) {
        // The separator stands before Select All and carries no tag, so it uses up no index.
        if (&item == &items[3]) {
            menu.push_back({ { "separator", true } });
        }
        menu.push_back({ { "label", item.label },
                         { "checked", false },
                         { "disabled", !item.enabled },
                         { "tag", actions.size() },
                         { "key", item.key },
                         { "modifiers", command_bit } });
        // Follows the entry above, whose tag is the list's size before this push: 0 for Cut in an
        // empty list, 3 for Select All.
        actions.push_back(std::move(item.action));
    }
    return menu.dump();
}

void show_editor_menu(ui::Entity<TextField> field, ui::Window& window, ui::App&) {
    ui::Point<ui::Pixels> position = window.mouse_position();
    window.defer([field = std::move(field), position](ui::Window& window, ui::App& app) {
        auto actions = std::make_shared<std::vector<ui::BoxedAction>>();
        std::string json = editor_menu(editor_menu_flags(field.read(app)), *actions);
        ui::FocusId from = field.read(app).focus_handle.id();
        kit::show_popup_menu(window, app, json, position,
                             [actions, from](int64_t tag, ui::Window& window, ui::App&) {
                                 // A negative tag or one past the list runs nothing, but the
                                 // window is still refreshed.
                                 if (tag >= 0 && static_cast<size_t>(tag) < actions->size()) {
                                     window.dispatch_action_from(from, *(*actions)[static_cast<size_t>(tag)]);
                                 }
                                 window.refresh();
                             });
    });
}

} // namespace quenza
