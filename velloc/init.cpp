/*
 * Runs the setup of the widget layer in one fixed sequence: actions first, then the shared
 * globals, then each widget's own setup.
 */
#include "velloc/init.h"

#include "ui/app.h"
#include "velloc/actions.h"
#include "velloc/editor_scrollbar_factory.h"
#include "velloc/focus_trap.h"
#include "velloc/global_state.h"
#include "velloc/input/actions.h"
#include "velloc/key_bindings.h"
#include "velloc/reduce_motion.h"
#include "velloc/text/key_bindings.h"
#include "velloc/theme.h"

namespace velloc {

void init(ui::App& app) {
    register_actions();
    (void)Theme::global_mut(app);
    GlobalState::init(app);
    reduce_motion::apply_system_reduce_motion(app);
    dialog::init(app);
    // Unlike the default_global route of GlobalState, this overwrites a registry already there, so
    // earlier registrations are lost.
    app.set_global(FocusTrapManager {});
    popover::init(app);
    sheet::init(app);
    combobox::init(app);
    color_picker::init(app);
    select::init(app);
    number_input::init(app);
    time_field::init(app);
    input::state::init(app);
    register_editor_scrollbar(app);
    tree::init(app);
    text::init_key_bindings(app);
    root::init(app);
}

} // namespace velloc
