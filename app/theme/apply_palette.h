#pragma once

// Pushes the palette into the widget kit's theme so that the kit's own controls (buttons, text
// fields, tooltips, menus, dialogs) match the application's drawing. The interface is light
// only: a kit theme that followed the desktop into dark mode is put back into light mode first.
// Callers let the kit follow the system appearance, then call this. Main thread only.

#include "ui/app.h"

namespace quenza::theme {

void apply_palette(ui::App& app);

} // namespace quenza::theme
