#pragma once

// The rich-text view's default key bindings: copy and select all in the key context "TextView".

namespace ui {
class App;
}

namespace velloc::text {

void init_key_bindings(ui::App& app);

} // namespace velloc::text
