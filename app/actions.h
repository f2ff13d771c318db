#pragma once

// The application's actions, "quenza::" and the type name: what its key bindings, menus and
// popups dispatch. Thirty-one carry no data and build from any JSON value; the ones with data
// (and PurgeTrash) refuse to be built from JSON, since a popup's targets are captured when it
// opens. The handlers live on the main view's root element (Quit and Hide on the app).

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "ui/action.h"

namespace quenza::actions {

using TaskId = int64_t;
using ProjectId = int64_t;

#define QUENZA_PLAIN_ACTION(Type)                                                                            \
    struct Type : ui::ActionBase<Type> {                                                                     \
        static constexpr std::string_view action_name = "quenza::" #Type;                                    \
    }

QUENZA_PLAIN_ACTION(Quit);
QUENZA_PLAIN_ACTION(Hide);
QUENZA_PLAIN_ACTION(Close);
QUENZA_PLAIN_ACTION(NewTask);
QUENZA_PLAIN_ACTION(Save);
QUENZA_PLAIN_ACTION(Cancel);
QUENZA_PLAIN_ACTION(EditTask);
QUENZA_PLAIN_ACTION(OpenTaskLink);
QUENZA_PLAIN_ACTION(Complete);
QUENZA_PLAIN_ACTION(ToggleStarted);
QUENZA_PLAIN_ACTION(ToggleFlagged);
QUENZA_PLAIN_ACTION(PingNow);
QUENZA_PLAIN_ACTION(MoveNow);
QUENZA_PLAIN_ACTION(MoveNext);
QUENZA_PLAIN_ACTION(DeleteTask);
QUENZA_PLAIN_ACTION(MoveUp);
QUENZA_PLAIN_ACTION(MoveDown);
QUENZA_PLAIN_ACTION(Next);
QUENZA_PLAIN_ACTION(Previous);
QUENZA_PLAIN_ACTION(First);
QUENZA_PLAIN_ACTION(Last);
QUENZA_PLAIN_ACTION(ExtendNext);
QUENZA_PLAIN_ACTION(ExtendPrevious);
QUENZA_PLAIN_ACTION(UnionNext);
QUENZA_PLAIN_ACTION(UnionPrevious);
QUENZA_PLAIN_ACTION(NextTab);
QUENZA_PLAIN_ACTION(PreviousTab);
QUENZA_PLAIN_ACTION(NextScope);
QUENZA_PLAIN_ACTION(PreviousScope);
QUENZA_PLAIN_ACTION(RestoreTrash);

#undef QUENZA_PLAIN_ACTION

// Carries no data, yet is never built from JSON: purging asks for confirmation first.
struct PurgeTrash : ui::ActionBase<PurgeTrash> {
    static constexpr std::string_view action_name = "quenza::PurgeTrash";
    static base::Result<ui::BoxedAction> build(const nlohmann::json&) {
        return ui::cannot_build_from_json(action_name);
    }
};

struct RenameProject : ui::ActionBase<RenameProject> {
    static constexpr std::string_view action_name = "quenza::RenameProject";
    ProjectId project { 0 };
    bool operator==(const RenameProject&) const = default;
};

struct DeleteProject : ui::ActionBase<DeleteProject> {
    static constexpr std::string_view action_name = "quenza::DeleteProject";
    ProjectId project { 0 };
    bool operator==(const DeleteProject&) const = default;
};

struct AddSubproject : ui::ActionBase<AddSubproject> {
    static constexpr std::string_view action_name = "quenza::AddSubproject";
    ProjectId project { 0 };
    bool operator==(const AddSubproject&) const = default;
};

struct MoveSubproject : ui::ActionBase<MoveSubproject> {
    static constexpr std::string_view action_name = "quenza::MoveSubproject";
    static constexpr std::string_view documentation =
        "Moves a project to the end of a root's subprojects, or back to the top level.";
    ProjectId project { 0 };
    // None: back to the top level.
    std::optional<ProjectId> root;
    bool operator==(const MoveSubproject&) const = default;
};

struct MoveProject : ui::ActionBase<MoveProject> {
    static constexpr std::string_view action_name = "quenza::MoveProject";
    // None: no project.
    std::optional<ProjectId> project;
    bool operator==(const MoveProject&) const = default;
};

struct TaskMenuCommand {
    enum class Kind {
        ToggleStarted,
        ToggleFlagged,
        PingNow,
        PingTomorrow,
        PingNextWeek,
        ClearPings,
        MoveNow,
        MoveNext,
        MoveToProject,
        Complete,
        Delete,
        Edit,
    };
    Kind kind { Kind::ToggleStarted };
    // MoveToProject only; none is "No Project".
    std::optional<ProjectId> project;
    bool operator==(const TaskMenuCommand&) const = default;
};

struct TaskMenuAction : ui::ActionBase<TaskMenuAction> {
    static constexpr std::string_view action_name = "quenza::TaskMenuAction";
    static constexpr std::string_view documentation =
        "A popup targets the rows it opened for, not whichever selection exists\n"
        "when AppKit later dispatches its action (after tracking has ended).";
    // The row the popup opened on, and the rows the command applies to, in display order.
    TaskId task { 0 };
    std::vector<TaskId> tasks;
    TaskMenuCommand command;
    bool operator==(const TaskMenuAction&) const = default;
};

struct TrashItem {
    enum class Kind { Task, Project };
    Kind kind { Kind::Task };
    int64_t id { 0 };
    bool operator==(const TrashItem&) const = default;
};

struct TrashMenuAction : ui::ActionBase<TrashMenuAction> {
    static constexpr std::string_view action_name = "quenza::TrashMenuAction";
    // True restores, false deletes permanently.
    bool restore { true };
    std::vector<TrashItem> items;
    TrashItem item;
    bool operator==(const TrashMenuAction&) const = default;
};

// Registers every type above by name; the binding tables call it before they name actions.
void register_all();

} // namespace quenza::actions
