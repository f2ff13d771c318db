#pragma once

// The text field's default key bindings, registered as one batch in the key context "Input".

namespace ui {
class App;
}

namespace velloc::input {

void init_key_bindings(ui::App& app);

} // namespace velloc::input
