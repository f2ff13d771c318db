// The popups of task rows, Archive rows, Trash rows and sidebar projects, and the commands
// their items run. A popup opens on the second frame after the request, so the pressed row is
// drawn marked first; a newer request or Escape supersedes it.

#include <chrono>

#include "app/actions.h"
#include "app/main_view/quenza.h"

namespace quenza {

namespace {

// Put before the title of a project that has a parent in the Project submenu, so the flat list of
// active projects still reads as two levels.
constexpr std::string_view em_space = "\u2003";

// Whole seconds since the epoch, with the fraction cut off; this is the unit that
// `next_ping_boundary` and `ping_at` are compared in.
std::int64_t unix_now(ui::App& app) {
    return std::chrono::duration_cast<std::chrono::seconds>(app.wall_now().time_since_epoch()).count();
}

// The registered actions have a trash item type of their own, so kind and id are carried over by
// hand. Every kind other than Task becomes Project.
actions::TrashItem registered_item(const TrashItem& item) {
    return { item.kind == TrashItem::Kind::Task ? actions::TrashItem::Kind::Task
                                                : actions::TrashItem::Kind::Project,
             item.id };
}

// Copies the chosen alternative field by field into a heap-allocated action that
// `dispatch_action_from` can route. The lambda's return type is spelled out because each branch
// returns a `unique_ptr` to a different class. The last `else` stands for DeleteProject, so a new
// alternative of `MenuAction` needs its own branch above it, here and in `run_menu_action`.
ui::BoxedAction registered_action(const MenuAction& chosen) {
    return std::visit(
        [](const auto& value) -> ui::BoxedAction {
            using A = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<A, TaskMenuAction>) {
                auto action = std::make_unique<actions::TaskMenuAction>();
                action->task = value.task;
                action->tasks = value.tasks;
                action->command = value.command;
                return action;
            } else if constexpr (std::is_same_v<A, TrashMenuAction>) {
                auto action = std::make_unique<actions::TrashMenuAction>();
                action->restore = value.restore;
                action->item = registered_item(value.item);
                for (const TrashItem& item : value.items) {
                    action->items.push_back(registered_item(item));
                }
                return action;
            } else if constexpr (std::is_same_v<A, MoveSubproject>) {
                auto action = std::make_unique<actions::MoveSubproject>();
                action->project = value.project;
                action->root = value.root;
                return action;
            } else if constexpr (std::is_same_v<A, RenameProject>) {
                auto action = std::make_unique<actions::RenameProject>();
                action->project = value.project;
                return action;
            } else if constexpr (std::is_same_v<A, AddSubproject>) {
                auto action = std::make_unique<actions::AddSubproject>();
                action->project = value.project;
                return action;
            } else {
                auto action = std::make_unique<actions::DeleteProject>();
                action->project = value.project;
                return action;
            }
        },
        chosen);
}

} // namespace

// Marks the target at once and puts the menu up two frames later. `menu_target` serves both as the
// mark and as the ticket that the delayed step checks before it shows anything.
void Quenza::show_context_menu(MenuTarget target, NativeMenu menu, ui::Point<float> position,
                               ui::Window& window, Cx& cx) {
    shown_menu.reset();
    // The number tells two requests for the same row apart, which the target alone could not do.
    std::uint64_t generation = ++menu_generation;
    menu_target = std::pair(target, generation);
    cx.notify();
    // Both frame callbacks capture the menu, and the inner one outlives this call, so it is held
    // by a shared pointer and moved out once, when it is encoded.
    auto shared_menu = std::make_shared<NativeMenu>(std::move(menu));
    // The callback of the first frame only asks for another frame and queues the real work for it.
    // The view is captured weakly, so a pending popup does not keep it alive.
    window.on_next_frame([weak = cx.weak_entity(), target, generation, shared_menu,
                          position](ui::Window& window, ui::App&) {
        window.refresh();
        window.on_next_frame([weak, target, generation, shared_menu, position](ui::Window&, ui::App& app) {
            (void)weak.update(app, [&](Quenza& self, Cx& cx) {
                // If row A asks with generation 4 and row B with 5 before A's popup opens, the
                // callback for 4 finds (B, 5) here and stops. After Escape `menu_target` is empty,
                // which is unequal to any pair, so that popup is dropped too.
                if (self.menu_target != std::pair(target, generation)) {
                    return;
                }
                ShownMenu shown;
                // `encode` is given `shown.actions` to fill alongside the JSON; `menu_closed`
                // later uses the tag of the chosen item as an index into that list, so the two
                // must stay together.
                shown.json = std::move(*shared_menu).encode(shown.actions);
                shown.position = position;
                shown.generation = generation;
                self.shown_menu = std::move(shown);
                cx.notify();
            });
        });
    });
}

// Takes down the popup of this generation and, if an item was chosen, queues its action. A close
// reported for an older popup fails the generation check and leaves the current one alone.
void Quenza::menu_closed(std::uint64_t generation, std::optional<std::int64_t> tag, ui::Window& window,
                         Cx& cx) {
    if (!shown_menu || shown_menu->generation != generation) {
        return;
    }
    // Moved out before the reset, because the action list is still needed below to look up the
    // tag.
    ShownMenu menu = std::move(*shown_menu);
    shown_menu.reset();
    // The row mark goes only if it belongs to this popup.
    if (menu_target && menu_target->second == generation) {
        menu_target.reset();
    }
    // With three actions the tags 0 to 2 run something; no tag, -1 or 3 just closes the menu. The
    // sign is tested before the cast, since a negative number would turn into a huge `size_t`.
    if (tag && *tag >= 0 && static_cast<size_t>(*tag) < menu.actions.size()) {
        // The chosen item runs as its registered action, the path menus and key bindings take;
        // the view runs it itself only where no drawn frame handles it.
        auto chosen = std::make_shared<MenuAction>(menu.actions[static_cast<size_t>(*tag)]);
        // Runs after the current update has ended, so the window is reached again through its
        // handle and the view through a weak reference. The focus id is taken now, and the action
        // is dispatched from the list even if the focus moves in the meantime.
        cx.app().defer([handle = window.handle(), chosen, from = list_focus.id(),
                        weak = cx.weak_entity()](ui::App& app) {
            (void)handle.update(app, [&](ui::Window& window, ui::App& app) {
                ui::BoxedAction action = registered_action(*chosen);
                if (!window.dispatch_action_from(from, *action)) {
                    (void)weak.update(
                        app, [&](Quenza& view, Cx& cx) { view.run_menu_action(*chosen, window, cx); });
                }
            });
        });
    }
    window.refresh();
    cx.notify();
}

// The direct route for a chosen item, used when dispatching the registered action returns false.
// As in `registered_action`, the final `else` means DeleteProject.
void Quenza::run_menu_action(const MenuAction& action, ui::Window& window, Cx& cx) {
    std::visit(
        [&](const auto& value) {
            using A = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<A, TaskMenuAction>) {
                task_menu_action(value, window, cx);
            } else if constexpr (std::is_same_v<A, TrashMenuAction>) {
                trash_menu_action(value, window, cx);
            } else if constexpr (std::is_same_v<A, RenameProject>) {
                rename_project_action(value.project, window, cx);
            } else if constexpr (std::is_same_v<A, AddSubproject>) {
                add_subproject_action(value.project, window, cx);
            } else if constexpr (std::is_same_v<A, MoveSubproject>) {
                move_subproject_action(value.project, value.root, cx);
            } else {
                delete_project_action(value.project, window, cx);
            }
        },
        action);
}

// Fixes the targets while the menu is being built. With A and B selected, a click on B gives both
// as targets, while a click on C gives C alone and leaves the selection as it is. A selection
// changed later does not alter an item already built.
TaskMenuAction Quenza::task_menu_command(TaskId clicked, TaskMenuCommand command) const {
    std::vector<TaskId> targets;
    if (std::ranges::find(selected_tasks, clicked) != selected_tasks.end()) {
        targets = selected_task_ids();
    } else {
        targets = { clicked };
    }
    return TaskMenuAction { std::move(command), std::move(targets), clicked };
}

void Quenza::show_task_menu(TaskId id, ui::Point<float> position, ui::Window& window, Cx& cx) {
    // The edit session ends before the task is looked up, so the checks and labels below come from
    // the store as it stands afterwards. An unknown id still ends the session and moves the focus,
    // but opens no menu.
    end_task_session();
    editing_task.reset();
    list_focus.focus(window);
    const Task* task = store.task(id);
    if (!task) {
        return;
    }
    using Kind = TaskMenuCommand::Kind;
    // Each item carries its own full command with targets; `project` is used by the Project
    // submenu alone.
    auto command = [&](Kind kind, std::optional<ProjectId> project = std::nullopt) -> MenuAction {
        return task_menu_command(id, TaskMenuCommand { kind, project });
    };
    bool clicked_selected = std::ranges::find(selected_tasks, id) != selected_tasks.end();
    // The default command is thrown away; the call is made for its target list, so the checks
    // below look at the same tasks that the items will act on.
    std::vector<TaskId> targets = task_menu_command(id, {}).tasks;
    // A click inside the selection shows the state of the selection as a whole, one outside it the
    // state of the clicked task.
    bool started = clicked_selected ? selection_started() : task->started;
    bool flagged = task->flagged;
    if (clicked_selected) {
        std::vector<TaskId> selected = selected_task_ids();
        // Checked only if every selected task is flagged; one that the store no longer has counts
        // as not flagged.
        flagged = std::ranges::all_of(selected, [&](TaskId t) {
            const Task* found = store.task(t);
            return found && found->flagged;
        });
    }
    // Both boundaries are worked out from one reading of the clock, so they cannot fall on
    // different sides of a change of day.
    std::int64_t now = unix_now(cx.app());
    std::optional<std::int64_t> tomorrow = store::next_ping_boundary(now, false);
    std::optional<std::int64_t> next_week = store::next_ping_boundary(now, true);
    auto all_targets = [&](auto predicate) {
        return std::ranges::all_of(targets, [&](TaskId t) {
            const Task* found = store.task(t);
            return found && predicate(*found);
        });
    };
    // Needs an exact match: a task whose `ping_at` is one second off the boundary, or which is
    // already pinged, leaves the item unchecked. Without a boundary the item is unchecked as well.
    auto waits_until = [&](std::optional<std::int64_t> boundary) {
        return boundary &&
               all_targets([&](const Task& t) { return !t.pinged && t.ping_at && *t.ping_at == *boundary; });
    };
    NativeMenu ping = NativeMenu {}
                          .menu_with_check("Now", all_targets([](const Task& t) { return t.pinged; }),
                                           command(Kind::PingNow))
                          .shortcut("p")
                          .menu_with_check("Tomorrow", waits_until(tomorrow), command(Kind::PingTomorrow))
                          .menu_with_check("Next week", waits_until(next_week), command(Kind::PingNextWeek))
                          .separator()
                          .menu_with_check("Clear", false, command(Kind::ClearPings));
    // The checks here and in the Project submenu follow the clicked task alone, though the
    // commands carry all targets.
    NativeMenu section = NativeMenu {}
                             .menu_with_check("Now", task->list == ListChoice::Now, command(Kind::MoveNow))
                             .shortcut("o")
                             .menu_with_check("Next", task->list == ListChoice::Next, command(Kind::MoveNext))
                             .shortcut("e");
    // "No Project" sends MoveToProject without a project id, which is how that command says that
    // the task should leave its project.
    NativeMenu projects = NativeMenu {}
                              .menu_with_check("No Project", !task->project_id, command(Kind::MoveToProject))
                              .separator();
    std::optional<ProjectId> task_project = task->project_id;
    for (const Project& project : store.active_projects()) {
        std::string label = store.parent(project.id) ? std::string(em_space) + project.title : project.title;
        // The builder works on a moved menu and hands it back, so the result has to be assigned
        // again in each round. A task without a project matches none of the ids.
        projects = std::move(projects).menu_with_check(std::move(label), task_project == project.id,
                                                       command(Kind::MoveToProject, project.id));
    }
    NativeMenu menu = NativeMenu {}
                          .menu_with_check("Started", started, command(Kind::ToggleStarted))
                          .shortcut("s")
                          .menu_with_check("Flagged", flagged, command(Kind::ToggleFlagged))
                          .shortcut("f")
                          .submenu("Ping", std::move(ping))
                          .separator()
                          .submenu("Section", std::move(section))
                          .submenu("Project", std::move(projects))
                          .separator()
                          .menu_with_check("Complete Task", false, command(Kind::Complete))
                          .shortcut("cmd-k")
                          .menu_with_check("Delete Task", false, command(Kind::Delete))
                          .shortcut("backspace");
    show_context_menu(MenuTarget::task(id), std::move(menu), position, window, cx);
}

// Archive rows use the same commands and the same kind of target as task rows, so their items also
// end up in `task_menu_action`; just Edit and Delete are offered.
void Quenza::show_archive_menu(TaskId id, ui::Point<float> position, ui::Window& window, Cx& cx) {
    list_focus.focus(window);
    using Kind = TaskMenuCommand::Kind;
    NativeMenu menu = NativeMenu {}
                          .menu_with_check("Edit", false, task_menu_command(id, { Kind::Edit, {} }))
                          .shortcut("enter")
                          .separator()
                          .menu_with_check("Delete", false, task_menu_command(id, { Kind::Delete, {} }))
                          .shortcut("backspace");
    show_context_menu(MenuTarget::task(id), std::move(menu), position, window, cx);
}

void Quenza::show_trash_menu(TrashItem item, ui::Point<float> position, ui::Window& window, Cx& cx) {
    list_focus.focus(window);
    // The same rule as for tasks: a click inside the selection takes all of it, a click elsewhere
    // takes that one item. Either way the list has at least one entry, which `front()` below
    // relies on.
    std::vector<TrashItem> targets = std::ranges::find(selected_trash, item) != selected_trash.end()
                                         ? selected_trash
                                         : std::vector<TrashItem> { item };
    // Several items can mix tasks and projects, so the label names the kind only when there is a
    // single target.
    std::string restore_label = targets.size() > 1                              ? "Restore"
                                : targets.front().kind == TrashItem::Kind::Task ? "Restore Task"
                                                                                : "Restore Project";
    // Both items send the same action type; the last field selects between restoring (true) and
    // purging (false).
    NativeMenu menu =
        NativeMenu {}
            .menu_with_check(restore_label, false, TrashMenuAction { item, targets, true })
            .separator()
            .menu_with_check("Delete Permanently…", false, TrashMenuAction { item, targets, false });
    show_context_menu(MenuTarget::trash(item), std::move(menu), position, window, cx);
}

void Quenza::show_project_menu(ProjectId id, ui::Point<float> position, ui::Window& window, Cx& cx) {
    const Project* project = store.project(id);
    // Returns before the event is stopped, so a press on an unknown or deleted project goes on to
    // whatever else listens for it.
    if (!project || project->deleted) {
        return;
    }
    cx.stop_propagation();
    const Project* parent = store.parent(id);
    // Children make this project unfit to be a subproject, because they would then sit on a third
    // level.
    bool has_children =
        std::ranges::any_of(store.projects(), [&](const Project& p) { return p.parent_id == id; });
    NativeMenu roots =
        NativeMenu {}.menu_with_check("No Project", !parent, MoveSubproject { id, std::nullopt }).separator();
    for (const Project& root : store.active_projects()) {
        // Only top-level projects are offered as a parent, and never the project itself, which
        // keeps the tree two levels deep.
        if (root.parent_id || root.id == id) {
            continue;
        }
        // The roots stay listed but disabled, so the user sees that the move exists and is not
        // available for a project with subprojects.
        if (has_children) {
            roots = std::move(roots).menu_with_disabled(root.title, true, MoveSubproject { id, root.id });
        } else {
            roots = std::move(roots).menu_with_check(root.title, parent && parent->id == root.id,
                                                     MoveSubproject { id, root.id });
        }
    }
    NativeMenu menu = NativeMenu {}
                          .menu_with_check("Rename", false, RenameProject { id })
                          .separator()
                          .menu_with_disabled("Create Subproject", parent != nullptr, AddSubproject { id })
                          .submenu("Project", std::move(roots))
                          .separator()
                          .menu_with_check("Delete Project", false, DeleteProject { id });
    show_context_menu(MenuTarget::project(id), std::move(menu), position, window, cx);
}

// Checks the action against the list as it is now, since tasks may have gone or the view may have
// changed after the menu was built. The clicked task must be among the targets and all of them
// must be visible; otherwise nothing runs, not even for those still shown.
void Quenza::task_menu_action(const TaskMenuAction& action, ui::Window& window, Cx& cx) {
    std::vector<const Task*> visible = visible_tasks();
    auto is_visible = [&](TaskId id) {
        return std::ranges::any_of(visible, [&](const Task* t) { return t->id == id; });
    };
    if (action.tasks.empty() || std::ranges::find(action.tasks, action.task) == action.tasks.end() ||
        !std::ranges::all_of(action.tasks, is_visible)) {
        cx.notify();
        return;
    }
    // The commands called below take no task list, so the targets are handed over as the
    // selection, with the clicked task as cursor and anchor.
    selected_tasks = action.tasks;
    cursor = action.task;
    anchor = action.task;
    list_focus.focus(window);
    using Kind = TaskMenuCommand::Kind;
    // Finds the targets in `focused_tasks` by comparing each task's `sid` with the second part of
    // the key. It changes entries that exist and adds none.
    auto mark_kept = [&](bool kept) {
        for (auto& [key, ping_kept] : focused_tasks) {
            for (TaskId id : action.tasks) {
                const Task* task = store.task(id);
                if (task && task->sid == key.second) {
                    ping_kept = kept;
                }
            }
        }
    };
    switch (action.command.kind) {
    case Kind::ToggleStarted:
        toggle_started(window, cx);
        break;
    case Kind::ToggleFlagged:
        toggle_flagged(window, cx);
        break;
    case Kind::MoveNow:
        move_now(window, cx);
        break;
    case Kind::MoveNext:
        move_next(window, cx);
        break;
    case Kind::MoveToProject:
        move_project_action(action.command.project, window, cx);
        break;
    case Kind::Delete:
        delete_tasks(window, cx);
        break;
    // One call for all targets: `toggle` gets the first selected task, and the selection set above
    // holds the others.
    case Kind::Complete: {
        std::optional<TaskId> first = selected_tasks.empty() ? cursor : std::optional(selected_tasks.front());
        if (first) {
            toggle(*first, window, cx);
        }
        break;
    }
    case Kind::Edit:
        if (cursor) {
            begin_edit(*cursor, window, cx);
        }
        break;
    case Kind::PingNow:
    case Kind::PingTomorrow:
    case Kind::PingNextWeek: {
        sync_task_focus(window.is_window_active(), cx);
        // Stays empty for PingNow. The other two work out the boundary again instead of using the
        // one from the menu, so a popup left open past midnight counts from the moment the item is
        // chosen.
        std::optional<std::int64_t> at;
        if (action.command.kind != Kind::PingNow) {
            at = store::next_ping_boundary(unix_now(cx.app()), action.command.kind == Kind::PingNextWeek);
        }
        flush_sessions();
        // The flags change only after the store reports success, so a failed write leaves them as
        // they were.
        if (report(store.ping_many(action.tasks, at), cx)) {
            mark_kept(action.command.kind == Kind::PingNow);
        }
        break;
    }
    case Kind::ClearPings:
        flush_sessions();
        if (report(store.clear_pings_many(action.tasks), cx)) {
            mark_kept(false);
        }
        break;
    }
    cx.notify();
}

// The same test as for tasks, plus the view: an action that arrives after the user has left Trash,
// or after one of its items has gone from the list, does nothing but redraw.
void Quenza::trash_menu_action(const TrashMenuAction& action, ui::Window& window, Cx& cx) {
    std::vector<TrashItem> visible = visible_trash_items();
    auto is_visible = [&](const TrashItem& item) {
        return std::ranges::find(visible, item) != visible.end();
    };
    if (list_kind.kind == ListKind::Trash && !action.items.empty() &&
        std::ranges::find(action.items, action.item) != action.items.end() &&
        std::ranges::all_of(action.items, is_visible)) {
        // `restore_trash` and `purge_trash` take no items, so the targets have to become the
        // selection before either is called.
        selected_trash = action.items;
        trash_anchor = action.item;
        trash_cursor = action.item;
        list_focus.focus(window);
        if (action.restore) {
            restore_trash(window, cx);
        } else {
            purge_trash(window, cx);
        }
    }
    cx.notify();
}

} // namespace quenza
