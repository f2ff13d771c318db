/*
 * Maps each widget role to the framework role of the same name.
 */
#include "velloc/ui_role.h"

namespace velloc {

ui::Role to_ui_role(Role role) {
    switch (role) {
    case Role::None:
        return ui::Role::None;
    case Role::Button:
        return ui::Role::Button;
    case Role::Dialog:
        return ui::Role::Dialog;
    case Role::AlertDialog:
        return ui::Role::AlertDialog;
    case Role::ProgressIndicator:
        return ui::Role::ProgressIndicator;
    case Role::CheckBox:
        return ui::Role::CheckBox;
    case Role::ListItem:
        return ui::Role::ListItem;
    case Role::Link:
        return ui::Role::Link;
    case Role::Alert:
        return ui::Role::Alert;
    }
    // Reached only by a value outside the listed roles. Leaving out a default case lets compilers
    // warn when a new role is not mapped.
    return ui::Role::None;
}

} // namespace velloc
