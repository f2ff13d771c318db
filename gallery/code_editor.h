#pragma once

// The gallery's code-editor field. Text fields and rich text each have a type named
// `velloc::SharedString` (a shared pointer to a string in one, a sliceable string class in the
// other), so the field is built in a source of its own that never sees the rich-text headers.

#include "ui/elements/element.h"
#include "ui/elements/view.h"

namespace ui {
class App;
class Window;
} // namespace ui

namespace quenza::gallery {

// A code-editor field holding a short sample, with the kit's demo language provider.
ui::AnyView code_editor(ui::Window& window, ui::App& app);

} // namespace quenza::gallery
