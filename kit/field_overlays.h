#pragma once

// The kit's overlays of text fields, installed into the widget layer at start-up: a field's
// search panel while its search is open and, for a code editor, the completion and code-action
// menus and the hover popover. Each field gets its own panel and menu state, kept while the
// field lives. Main thread only.

#include <memory>
#include <optional>

#include "ui/entity.h"

namespace velloc {
class InputBaseState;
class TextViewState;
} // namespace velloc

namespace kit {

class SearchPanel;

void install_field_overlays(ui::App& app);

// The search panel the kit keeps for `field`, once it has been shown.
std::optional<ui::Entity<SearchPanel>> search_panel_of(const ui::Entity<velloc::InputBaseState>& field,
                                                       ui::App& app);
// The rich-text view the kit shows this field's hovers in, once one was shown.
std::optional<ui::Entity<velloc::TextViewState>>
hover_view_of(const ui::Entity<velloc::InputBaseState>& field, ui::App& app);

} // namespace kit
