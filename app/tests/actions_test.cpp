/*
 * Checks the app's actions, key bindings and menus as plain data, without opening a window or
 * running an app. Action types are looked up by name in the process-wide registry, which has to be
 * filled by `register_all` first. Key bindings go into a keymap local to the test, and
 * `first_action` asks it what a keystroke would do for a given chain of focus contexts. Menus are
 * built directly for both values of the started flag and inspected by position.
 */
#include "app/actions.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "app/bindings.h"
#include "ui/key_context.h"

namespace quenza::app {
namespace {

using namespace actions;

TEST(ActionsTest, EveryActionIsRegisteredAndOnlyDataLessOnesBuildFromJson) {
    register_all();
    // Names are listed without their "quenza::" prefix, which the loops below add.
    const char* plain[] = {
        "Quit",          "Hide",         "Close",       "NewTask",       "Save",           "Cancel",
        "EditTask",      "OpenTaskLink", "Complete",    "ToggleStarted", "ToggleFlagged",  "PingNow",
        "MoveNow",       "MoveNext",     "DeleteTask",  "MoveUp",        "MoveDown",       "Next",
        "Previous",      "First",        "Last",        "ExtendNext",    "ExtendPrevious", "UnionNext",
        "UnionPrevious", "NextTab",      "PreviousTab", "NextScope",     "PreviousScope",  "RestoreTrash"
    };
    const char* refused[] = { "PurgeTrash",     "RenameProject", "DeleteProject",  "AddSubproject",
                              "MoveSubproject", "MoveProject",   "TaskMenuAction", "TrashMenuAction" };
    auto& registry = ui::ActionRegistry::global();
    for (const char* type : plain) {
        std::string name = std::string("quenza::") + type;
        // An action without data has nothing to read from the value, so null, a number and an
        // unrelated object must all be accepted.
        for (const char* value : { "null", "42", "{\"anything\": [1, 2]}" }) {
            auto built = registry.build_from_text(name, value);
            // Fatal, because the next line dereferences the result.
            ASSERT_TRUE(built) << name;
            EXPECT_EQ((*built)->name(), name);
        }
    }
    // These actions need data, such as the project they apply to, so an empty object must be
    // refused instead of yielding an action with a default target.
    for (const char* type : refused) {
        std::string name = std::string("quenza::") + type;
        auto built = registry.build_from_text(name, "{}");
        ASSERT_FALSE(built) << name;
        // Matching the whole message shows that the type is registered and refuses JSON, as
        // opposed to the name merely being unknown.
        EXPECT_EQ(built.error().message(), name + " cannot be built from JSON");
    }
    EXPECT_EQ(registry.find("quenza::MoveSubproject")->documentation,
              "Moves a project to the end of a root's subprojects, or back to the top level.");
    EXPECT_TRUE(registry.find("quenza::TaskMenuAction")
                    ->documentation->starts_with(
                        "A popup targets the rows it opened for, not whichever selection exists\n"));
    // Documentation is optional, and an action without any must report none.
    EXPECT_FALSE(registry.find("quenza::NewTask")->documentation);
}

TEST(ActionsTest, EqualityComparesEveryField) {
    MoveSubproject to_top;
    to_top.project = 3;
    MoveSubproject to_root = to_top;
    // The two now agree on project 3 and differ only in `root`, so comparing the project alone
    // would wrongly call them equal.
    to_root.root = 1;
    EXPECT_FALSE(to_top.equals(to_root));
    // The clone is a separate object, so this passes only if values are compared and not
    // addresses.
    EXPECT_TRUE(to_root.equals(*to_root.boxed_clone()));

    TaskMenuAction first;
    first.task = 1;
    first.tasks = { 1, 2 };
    TaskMenuAction reordered = first;
    // Same tasks in another order: the list is compared as a sequence, not as a set.
    reordered.tasks = { 2, 1 };
    EXPECT_FALSE(first.equals(reordered));
    TaskMenuAction moved = first;
    moved.command = { TaskMenuCommand::Kind::MoveToProject, std::nullopt };
    TaskMenuAction moved_to_project = moved;
    // Both commands are of kind MoveToProject and differ only in the nested project, none against
    // 5, so comparing the kind is not enough.
    moved_to_project.command.project = 5;
    EXPECT_FALSE(moved.equals(moved_to_project));
    // Neither action has fields to tell them apart, so the comparison must also look at the type.
    EXPECT_FALSE(NewTask().equals(Save()));
    EXPECT_TRUE(NewTask().equals(NewTask()));
}

// What a keystroke dispatches first on a focus path, by the keymap's own lookup.
std::string first_action(const ui::Keymap& keymap, std::string_view keystroke,
                         std::vector<std::string_view> contexts) {
    // Holds the parsed contexts that `stack` points into. It is filled completely before any
    // address is taken, because a later `push_back` could move the elements and leave those
    // pointers dangling.
    std::vector<ui::KeyContext> parsed;
    for (auto context : contexts) {
        parsed.push_back(*ui::KeyContext::parse(context));
    }
    std::vector<const ui::KeyContext*> stack;
    for (const auto& context : parsed) {
        stack.push_back(&context);
    }
    // Contexts run from the outermost to the focused one. The first binding returned is taken as
    // the winner, and an empty string stands for no binding at all. The keystroke is dereferenced
    // unchecked, so callers must pass one that parses.
    auto found = keymap.bindings_for_input(*ui::Keystroke::parse(keystroke), stack);
    return found.empty() ? "" : std::string(found.front()->action().name());
}

TEST(BindingsTest, KeysActOnTasksOnlyInTheListAndNotInTextFields) {
    ui::Keymap keymap;
    auto bindings = default_bindings();
    // Read before the bindings are moved into the keymap. Adding or removing a default binding
    // means updating this number.
    EXPECT_EQ(bindings.size(), 37u);
    keymap.add_bindings(std::move(bindings));
    const std::vector<std::string_view> list { "Quenza", "TaskList" };
    // A text field inside the list still has TaskList among its ancestors, so the list's
    // single-key bindings have to be ruled out by Input. Space gives NewTask on `list` but nothing
    // here, leaving it free for typing.
    const std::vector<std::string_view> field { "Quenza", "TaskList", "Input" };
    const std::vector<std::string_view> main { "Quenza" };
    // Has no Quenza context, so it shows which bindings reach beyond the main window: cmd-q and
    // cmd-h do, while cmd-w and cmd-n do not.
    const std::vector<std::string_view> other_window { "Settings" };
    struct Case {
        const char* keystroke;
        std::vector<std::string_view> path;
        const char* action;
    };
    // Many keys appear with more than one path, since the path decides the outcome: cmd-enter
    // opens the task's link on `list` but saves on `field`.
    const Case cases[] = {
        { "space", list, "quenza::NewTask" },
        { "space", field, "" },
        { "s", list, "quenza::ToggleStarted" },
        { "s", main, "" },
        { "enter", list, "quenza::EditTask" },
        { "enter", field, "" },
        { "cmd-enter", list, "quenza::OpenTaskLink" },
        { "cmd-enter", field, "quenza::Save" },
        { "backspace", list, "quenza::DeleteTask" },
        { "delete", list, "quenza::DeleteTask" },
        { "backspace", field, "" },
        { "cmd-z", list, "input::Undo" },
        { "cmd-shift-z", list, "input::Redo" },
        { "cmd-a", main, "input::SelectAll" },
        { "tab", main, "quenza::Next" },
        { "shift-tab", main, "quenza::Previous" },
        { "cmd-shift-pageup", main, "quenza::PreviousScope" },
        { "cmd-pagedown", main, "quenza::NextTab" },
        // The desktop's own workspace keys are left to it.
        { "alt-cmd-up", main, "" },
        { "alt-cmd-right", main, "" },
        { "alt-down", list, "quenza::Last" },
        { "escape", main, "quenza::Cancel" },
        { "cmd-q", other_window, "quenza::Quit" },
        { "cmd-h", other_window, "quenza::Hide" },
        { "cmd-w", main, "quenza::Close" },
        { "cmd-w", other_window, "" },
        { "cmd-n", other_window, "" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(first_action(keymap, c.keystroke, c.path), c.action) << c.keystroke;
    }
}

TEST(BindingsTest, MenusFollowTheStartedState) {
    for (bool started : { false, true }) {
        auto built = menus(started);
        // Fatal, because the checks below index up to the fourth menu.
        ASSERT_EQ(built.size(), 4u);
        EXPECT_EQ(built[0].name, "The Quenza");
        EXPECT_EQ(built[0].items[0].label, "About The Quenza");
        EXPECT_EQ(built[0].items.back().label, "Quit The Quenza");
        EXPECT_EQ(built[0].items.back().action->name(), "quenza::Quit");
        const auto& task = built[3];
        EXPECT_EQ(task.name, "Task");
        int checked = 0;
        for (const auto& item : task.items) {
            // Adds 1 for each ticked item. The total has to be 1 when started and 0 otherwise,
            // which catches a tick on some other item that checking "Started" alone would miss.
            checked += item.checked;
        }
        EXPECT_EQ(task.items[1].label, "Started");
        EXPECT_EQ(task.items[1].checked, started);
        EXPECT_EQ(checked, started ? 1 : 0);
        // Positions are part of what is checked here, so inserting an item ahead of Cut in this
        // menu, or ahead of Started in the Task menu, means changing the index.
        EXPECT_EQ(built[2].items[3].action->name(), "input::Cut");
    }
}

} // namespace
} // namespace quenza::app
