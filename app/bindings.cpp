/*
 * Builds two tables as plain values: keystrokes mapped to boxed actions within a context, and menu
 * items mapped to actions. Both functions register the actions first, then construct each action
 * afresh through `make`, so no action object is shared between the tables or between calls. A
 * keystroke may appear more than once when its contexts keep the uses apart, and several
 * keystrokes may lead to one action.
 */
#include "app/bindings.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/actions.h"
#include "app/settings/actions.h"
#include "velloc/input/actions.h"

namespace quenza::app {

namespace {

// Used for the first menu's title and in its About, Hide and Quit items, so those labels change
// together.
constexpr const char* app_name = "The Quenza";

// Default-constructs the action, so it suits the ones that need no data; an action with a target,
// such as RenameProject, would come out with project 0.
template<typename A> ui::BoxedAction make() {
    return std::make_unique<A>();
}

} // namespace

std::vector<ui::KeyBinding> default_bindings() {
    using namespace actions;
    register_all();
    // Bare letters, space and backspace are bound under this predicate: without `!Input`, typing
    // an "s" in a text field inside the list would also match ToggleStarted.
    constexpr const char* list = "TaskList && !Input";
    std::vector<ui::KeyBinding> bindings;
    auto bind = [&](std::string_view keystroke, ui::BoxedAction action,
                    std::optional<std::string_view> context) {
        bindings.emplace_back(keystroke, std::move(action), context);
    };
    bind("cmd-n", make<NewTask>(), "Quenza");
    bind("cmd-k", make<Complete>(), "Quenza");
    // Shares cmd-enter with OpenTaskLink below; the contexts "Input" and `!Input` tell the two
    // apart.
    bind("cmd-enter", make<Save>(), "Input");
    bind("escape", make<Cancel>(), "Quenza");
    bind("enter", make<EditTask>(), list);
    bind("cmd-enter", make<OpenTaskLink>(), list);
    bind("space", make<NewTask>(), list);
    bind("s", make<ToggleStarted>(), list);
    bind("f", make<ToggleFlagged>(), list);
    bind("p", make<PingNow>(), list);
    bind("o", make<MoveNow>(), list);
    bind("e", make<MoveNext>(), list);
    bind("backspace", make<DeleteTask>(), list);
    bind("cmd-backspace", make<DeleteTask>(), list);
    bind("delete", make<DeleteTask>(), list);
    // The text-field action types are bound here for the list, outside an input, so this key and
    // the Edit menu's Undo item dispatch the same type.
    bind("cmd-z", make<velloc::input::Undo>(), list);
    bind("cmd-shift-z", make<velloc::input::Redo>(), list);
    bind("cmd-a", make<velloc::input::SelectAll>(), "Quenza");
    bind("shift-down", make<ExtendNext>(), list);
    bind("shift-up", make<ExtendPrevious>(), list);
    bind("cmd-shift-down", make<UnionNext>(), list);
    bind("cmd-shift-up", make<UnionPrevious>(), list);
    bind("cmd-up", make<MoveUp>(), list);
    // Ctrl+Alt with an arrow switches workspaces on most Linux desktops (GNOME, Xfce, Cinnamon,
    // MATE, openbox): tabs step with Ctrl+Page Up/Down as in browsers and GTK notebooks, views
    // with Shift added, which desktops leave free too.
    bind("cmd-pageup", make<PreviousTab>(), "Quenza");
    bind("cmd-pagedown", make<NextTab>(), "Quenza");
    bind("cmd-shift-pageup", make<PreviousScope>(), "Quenza");
    bind("cmd-shift-pagedown", make<NextScope>(), "Quenza");
    bind("cmd-down", make<MoveDown>(), list);
    bind("down", make<Next>(), list);
    bind("up", make<Previous>(), list);
    bind("alt-up", make<First>(), list);
    bind("alt-down", make<Last>(), list);
    // Tab steps through tasks like the down arrow, but under the wider "Quenza" context, so it is
    // not tied to the list predicate.
    bind("tab", make<Next>(), "Quenza");
    bind("shift-tab", make<Previous>(), "Quenza");
    // Quit and Hide name no context, unlike the other bindings: their handlers sit on the app, not
    // on the main view's root.
    bind("cmd-q", make<Quit>(), std::nullopt);
    bind("cmd-w", make<Close>(), "Quenza");
    bind("cmd-h", make<Hide>(), std::nullopt);
    return bindings;
}

// The result is a snapshot: `started` is read while the items are built, so changing the check
// mark takes a new call.
std::vector<ui::Menu> menus(bool started) {
    using namespace actions;
    using ui::MenuItem;
    // Needed here too, so that the menus do not depend on the key bindings having been built
    // first.
    register_all();
    std::vector<ui::Menu> result;
    result.push_back(
        { app_name,
          {
              MenuItem::action_item(fmt::format("About {}", app_name), make<settings::AboutTheQuenza>()),
              MenuItem::action_item("Check for Updates\u2026", make<settings::CheckForUpdates>()),
              MenuItem::separator(),
              MenuItem::action_item("Settings\u2026", make<settings::OpenSettings>()),
              MenuItem::separator(),
              MenuItem::action_item(fmt::format("Hide {}", app_name), make<Hide>()),
              MenuItem::separator(),
              MenuItem::action_item(fmt::format("Quit {}", app_name), make<Quit>()),
          } });
    result.push_back({ "File",
                       {
                           MenuItem::action_item("New Task", make<NewTask>()),
                           MenuItem::action_item("Close Window", make<Close>()),
                       } });
    result.push_back({ "Edit",
                       {
                           MenuItem::action_item("Undo", make<velloc::input::Undo>()),
                           MenuItem::action_item("Redo", make<velloc::input::Redo>()),
                           MenuItem::separator(),
                           MenuItem::action_item("Cut", make<velloc::input::Cut>()),
                           MenuItem::action_item("Copy", make<velloc::input::Copy>()),
                           MenuItem::action_item("Paste", make<velloc::input::Paste>()),
                           MenuItem::action_item("Select All", make<velloc::input::SelectAll>()),
                       } });
    result.push_back({ "Task",
                       {
                           MenuItem::action_item("Complete / Uncomplete", make<Complete>()),
                           MenuItem::action_item("Started", make<ToggleStarted>(), started),
                           MenuItem::action_item("Move to Now", make<MoveNow>()),
                           MenuItem::action_item("Move to Next", make<MoveNext>()),
                           MenuItem::separator(),
                           MenuItem::action_item("Move Up", make<MoveUp>()),
                           MenuItem::action_item("Move Down", make<MoveDown>()),
                           MenuItem::separator(),
                           MenuItem::action_item("Edit Title", make<EditTask>()),
                           MenuItem::action_item("Delete", make<DeleteTask>()),
                       } });
    return result;
}

} // namespace quenza::app
