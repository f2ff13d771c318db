#pragma once

// The widget layer's own actions: the "ui::" actions shared by overlays and lists, the
// "number_input::" stepping actions and the "root::" focus cycling. Each registers itself by
// name before `main`; `Confirm` carries a flag and so is never built from JSON. Widgets that
// react to an action handle it in the bubble phase.

#include <string_view>

#include "ui/action.h"
#include "velloc/input/actions.h"

namespace velloc {

// Selection moves are the text field's own actions; the layer binds them by these names.
using selection::SelectDown;
using selection::SelectLeft;
using selection::SelectRight;
using selection::SelectUp;

#define VELLOC_ACTION(Type, Name)                                                                            \
    struct Type : ui::ActionBase<Type> {                                                                     \
        static constexpr std::string_view action_name = Name;                                                \
    };

VELLOC_ACTION(Cancel, "ui::Cancel")
VELLOC_ACTION(SelectFirst, "ui::SelectFirst")
VELLOC_ACTION(SelectLast, "ui::SelectLast")
VELLOC_ACTION(SelectPageUp, "ui::SelectPageUp")
VELLOC_ACTION(SelectPageDown, "ui::SelectPageDown")
VELLOC_ACTION(SelectPrevColumn, "ui::SelectPrevColumn")
VELLOC_ACTION(SelectNextColumn, "ui::SelectNextColumn")
VELLOC_ACTION(Increment, "number_input::Increment")
VELLOC_ACTION(Decrement, "number_input::Decrement")
VELLOC_ACTION(Tab, "root::Tab")
VELLOC_ACTION(TabPrev, "root::TabPrev")

#undef VELLOC_ACTION

// Confirm or choose the highlighted item; `secondary` for the secondary confirm key.
struct Confirm : ui::ActionBase<Confirm> {
    static constexpr std::string_view action_name = "ui::Confirm";
    bool secondary { false };

    Confirm() = default;
    explicit Confirm(bool is_secondary) : secondary(is_secondary) {}
    bool operator==(const Confirm&) const = default;
};

// Makes sure every action type above is in the registry, even when no code constructed it yet
// (bindings and menus may name them first).
void register_actions();

} // namespace velloc
