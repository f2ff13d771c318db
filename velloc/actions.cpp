/*
 * Names the registration variable of each action type and discards its value, since the mention
 * alone makes the template exist for that type.
 */
#include "velloc/actions.h"

namespace velloc {

// An action type added to the header needs its own line here, even one borrowed from the text
// field.
void register_actions() {
    (void)ui::action_registered<Cancel>;
    (void)ui::action_registered<Confirm>;
    (void)ui::action_registered<SelectUp>;
    (void)ui::action_registered<SelectDown>;
    (void)ui::action_registered<SelectLeft>;
    (void)ui::action_registered<SelectRight>;
    (void)ui::action_registered<SelectFirst>;
    (void)ui::action_registered<SelectLast>;
    (void)ui::action_registered<SelectPageUp>;
    (void)ui::action_registered<SelectPageDown>;
    (void)ui::action_registered<SelectPrevColumn>;
    (void)ui::action_registered<SelectNextColumn>;
    (void)ui::action_registered<Increment>;
    (void)ui::action_registered<Decrement>;
    (void)ui::action_registered<Tab>;
    (void)ui::action_registered<TabPrev>;
}

} // namespace velloc
