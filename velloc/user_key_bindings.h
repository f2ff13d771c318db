#pragma once

// Key bindings from outside the program (a user's key map file), as JSON:
//     [{"context": "Dialog", "bindings": {"ctrl-enter": "ui::Confirm", "q": ["ui::Cancel", null]}}]
// An action is its name, or its name and the JSON it is built from. Every entry that names an
// unknown action, a bad keystroke or a bad context is refused with a message naming it; the
// rest are bound as one batch after the defaults, which stay in place. Nothing here aborts.

#include <string_view>
#include <vector>

#include "base/error.h"

namespace ui {
class App;
}

namespace velloc {

// The refusals, in file order; empty when everything was bound.
std::vector<base::Error> load_user_key_bindings(ui::App& app, std::string_view json_text);

} // namespace velloc
