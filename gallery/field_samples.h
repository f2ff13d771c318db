#pragma once

// The gallery's text fields of the kinds the app's own windows don't show: a single-line field
// holding clickable inline tokens (chips), which a button disables, and a searchable text area
// (Ctrl+F, Ctrl+Shift+F) that a button makes read-only. Main thread only.

#include <string>

#include "ui/context.h"
#include "ui/elements/element.h"
#include "velloc/input/input_state.h"

namespace quenza::gallery {

class FieldSamples {
public:
    FieldSamples(ui::Window& window, ui::Context<FieldSamples>& cx);
    ui::AnyElement render(ui::Window& window, ui::Context<FieldSamples>& cx);

private:
    ui::Entity<velloc::InputBaseState> m_tokens;
    ui::Entity<velloc::InputBaseState> m_notes;
    std::string m_last_chip;
};

} // namespace quenza::gallery
