#pragma once

// Builds the text fields' editor scrollbar from the overlay scrollbar; `velloc::init` registers it.

#include "ui/app.h"

namespace velloc {

void register_editor_scrollbar(ui::App& app);

} // namespace velloc
