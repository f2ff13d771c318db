/*
 * Builds a keystroke-to-action list for each widget family and registers it with the app. Every
 * `init` follows one path: `table` boxes newly allocated actions, then `bind` attaches the
 * family's context name and hands the whole batch over in one `bind_keys` call. The context string
 * is the only link here between a batch and its widget, so it must match the context the widget
 * uses.
 */
#include "velloc/key_bindings.h"

#include <memory>
#include <vector>

#include "ui/app.h"
#include "velloc/actions.h"
#include "velloc/input/actions.h"

namespace velloc {
namespace {

// One row on its way from `table` to `bind`; the keystroke is a borrowed pointer, not a copy.
struct Binding {
    const char* keystroke;
    ui::BoxedAction action;
};

// One batch in one key context, in table order.
void bind(ui::App& app, const char* context, std::vector<Binding> table) {
    std::vector<ui::KeyBinding> batch;
    batch.reserve(table.size());
    // A non-const reference lets the action be moved out; the table is a by-value parameter and
    // dies with the call.
    for (Binding& binding : table) {
        batch.emplace_back(binding.keystroke, std::move(binding.action), context);
    }
    app.bind_keys(std::move(batch));
}

// Rows carry raw pointers because the elements of an initializer_list are const: a boxed action
// could not be moved out of one. Each pointer is boxed exactly once.
std::vector<Binding> table(std::initializer_list<std::pair<const char*, ui::Action*>> rows) {
    std::vector<Binding> out;
    for (auto [keystroke, action] : rows) {
        out.push_back({ keystroke, ui::BoxedAction(action) });
    }
    return out;
}

} // namespace

namespace dialog {
void init(ui::App& app) {
    bind(app, "Dialog", table({ { "escape", new Cancel() }, { "enter", new Confirm(false) } }));
}
} // namespace dialog

namespace popover {
void init(ui::App& app) {
    bind(app, "Popover",
         table({ { "escape", new Cancel() },
                 { "enter", new Confirm(false) },
                 { "space", new Confirm(false) } }));
}
} // namespace popover

namespace sheet {
void init(ui::App& app) {
    bind(app, "Sheet", table({ { "escape", new Cancel() } }));
}
} // namespace sheet

namespace combobox {
// Enter and secondary-enter send the same action type and differ only in its flag, false against
// true.
void init(ui::App& app) {
    bind(app, "Combobox",
         table({ { "up", new SelectUp() },
                 { "down", new SelectDown() },
                 { "enter", new Confirm(false) },
                 { "secondary-enter", new Confirm(true) },
                 { "escape", new Cancel() } }));
}
} // namespace combobox

namespace color_picker {
void init(ui::App& app) {
    bind(app, "ColorPicker", table({ { "enter", new Confirm(false) }, { "escape", new Cancel() } }));
}
} // namespace color_picker

namespace select {
// The same rows as Combobox, held separately: a change to one does not reach the other.
void init(ui::App& app) {
    bind(app, "Select",
         table({ { "up", new SelectUp() },
                 { "down", new SelectDown() },
                 { "enter", new Confirm(false) },
                 { "secondary-enter", new Confirm(true) },
                 { "escape", new Cancel() } }));
}
} // namespace select

namespace number_input {
void init(ui::App& app) {
    bind(app, "NumberInput", table({ { "up", new Increment() }, { "down", new Decrement() } }));
}
} // namespace number_input

namespace time_field {
// Backspace and delete both send `input::Delete`, so a handler cannot tell from the action which
// was pressed. Tab and shift-tab get their own actions here, apart from the ones Root binds to
// them.
void init(ui::App& app) {
    bind(app, "TimeField",
         table({ { "up", new Increment() },
                 { "down", new Decrement() },
                 { "left", new SelectLeft() },
                 { "right", new SelectRight() },
                 { "tab", new SelectNextColumn() },
                 { "shift-tab", new SelectPrevColumn() },
                 { "backspace", new input::Delete() },
                 { "delete", new input::Delete() } }));
}
} // namespace time_field

namespace tree {
void init(ui::App& app) {
    bind(app, "Tree",
         table({ { "up", new SelectUp() },
                 { "down", new SelectDown() },
                 { "left", new SelectLeft() },
                 { "right", new SelectRight() } }));
}
} // namespace tree

namespace root {
void init(ui::App& app) {
    bind(app, "Root",
         table({ { "tab", new Tab() }, { "shift-tab", new TabPrev() }, { "cmd-c", new input::Copy() } }));
}
} // namespace root

} // namespace velloc
