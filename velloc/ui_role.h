#pragma once

// The widget layer's roles as the framework's accessibility tree names them, for the
// components that put their role on the element they draw.

#include "ui/elements/accessibility.h"
#include "velloc/accessibility.h"

namespace velloc {

ui::Role to_ui_role(Role role);

} // namespace velloc
