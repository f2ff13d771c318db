/*
 * Ties the action types of the header to the registry of the ui layer by naming one
 * `ui::action_registered` variable for each type. At run time the function only evaluates those
 * flags, once; its use is that the references make the compiler instantiate each variable
 * template.
 */
#include "app/actions.h"

namespace quenza::actions {

// A new action type needs its own term here, or nothing in this function instantiates its
// registration. The value of the && chain is discarded: what counts is that each variable is
// named. Repeated calls do nothing more, since the static is initialized once.
void register_all() {
    // Instantiating the registration of each type runs it before main; naming them here keeps
    // this file, and so every registration, in the program.
    static const bool registered =
        ui::action_registered<Quit> && ui::action_registered<Hide> && ui::action_registered<Close> &&
        ui::action_registered<NewTask> && ui::action_registered<Save> && ui::action_registered<Cancel> &&
        ui::action_registered<EditTask> && ui::action_registered<OpenTaskLink> &&
        ui::action_registered<Complete> && ui::action_registered<ToggleStarted> &&
        ui::action_registered<ToggleFlagged> && ui::action_registered<PingNow> &&
        ui::action_registered<MoveNow> && ui::action_registered<MoveNext> &&
        ui::action_registered<DeleteTask> && ui::action_registered<MoveUp> &&
        ui::action_registered<MoveDown> && ui::action_registered<Next> && ui::action_registered<Previous> &&
        ui::action_registered<First> && ui::action_registered<Last> && ui::action_registered<ExtendNext> &&
        ui::action_registered<ExtendPrevious> && ui::action_registered<UnionNext> &&
        ui::action_registered<UnionPrevious> && ui::action_registered<NextTab> &&
        ui::action_registered<PreviousTab> && ui::action_registered<NextScope> &&
        ui::action_registered<PreviousScope> && ui::action_registered<RestoreTrash> &&
        ui::action_registered<PurgeTrash> && ui::action_registered<RenameProject> &&
        ui::action_registered<DeleteProject> && ui::action_registered<AddSubproject> &&
        ui::action_registered<MoveSubproject> && ui::action_registered<MoveProject> &&
        ui::action_registered<TaskMenuAction> && ui::action_registered<TrashMenuAction>;
    (void)registered;
}

} // namespace quenza::actions
