#pragma once

// The mode hooks of a code-editor field: language features follow its edits.

#include <memory>

#include "velloc/input/input_state.h"

namespace velloc {

std::unique_ptr<InputModeKind> make_editor_hooks();

} // namespace velloc
