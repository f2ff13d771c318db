#pragma once

// Installs the widget layer into the application, once, on the main thread, before the first
// window opens: the theme (kept when the host installed one), the interaction state, the
// reduce-motion flag from the desktop, a fresh focus-trap registry and every default key
// binding of the layer, the text field's and the rich-text view's included.

namespace ui {
class App;
}

namespace velloc {

void init(ui::App& app);

} // namespace velloc
