#pragma once

// The widget kit's overlays of a text field, which the widget layer cannot build itself: the
// search panel shown while a field's search session has its panel open, and, for a code editor,
// the completion menu, the code-action menu and the hover popover. The kit installs one
// implementation at start-up; the kit's text-field wrappers ask it for a field's overlays every
// frame. Without an installed implementation a field shows none. Main thread only.

#include <memory>
#include <vector>

#include "ui/elements/element.h"
#include "ui/entity.h"

namespace ui {
class App;
class Window;
} // namespace ui

namespace velloc {

class InputBaseState;

class FieldOverlays {
public:
    virtual ~FieldOverlays() = default;
    // The elements to place over the field's shell this frame (none when nothing shows). The
    // shell is positioned relatively, so an absolutely positioned element sits over the field.
    virtual std::vector<ui::AnyElement> overlays(const ui::Entity<InputBaseState>& field, ui::Window& window,
                                                 ui::App& app) = 0;
};

void set_field_overlays(std::shared_ptr<FieldOverlays> overlays, ui::App& app);
// The installed overlays; none before the kit installs them.
std::shared_ptr<FieldOverlays> field_overlays(ui::App& app);

} // namespace velloc
