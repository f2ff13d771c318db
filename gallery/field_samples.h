#pragma once

// The gallery's text fields of the kinds the app's own windows don't show: a single-line field
// holding clickable inline tokens (chips), which a button disables; a narrow text area holding
// chips too, which wraps each chip as one piece and grows by a row as typing pushes one onto the
// next; and a searchable text area (Ctrl+F, Ctrl+Shift+F) that a button makes read-only. Main
// thread only.

#include <string>

#include "ui/context.h"
#include "ui/elements/element.h"
#include "velloc/input/input_state.h"

namespace quenza::gallery {

class FieldSamples {
public:
    FieldSamples(ui::Window& window, ui::Context<FieldSamples>& cx);
    ui::AnyElement render(ui::Window& window, ui::Context<FieldSamples>& cx);

    const ui::Entity<velloc::InputBaseState>& tokens() const { return m_tokens; }
    const ui::Entity<velloc::InputBaseState>& notes() const { return m_notes; }
    const ui::Entity<velloc::InputBaseState>& token_notes() const { return m_token_notes; }
    void chip_clicked(std::string label) { m_last_chip = std::move(label); }

private:
    ui::Entity<velloc::InputBaseState> m_tokens;
    ui::Entity<velloc::InputBaseState> m_notes;
    ui::Entity<velloc::InputBaseState> m_token_notes;
    std::string m_last_chip;
};

} // namespace quenza::gallery
