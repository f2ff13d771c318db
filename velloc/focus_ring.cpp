#include "velloc/focus_ring.h"

#include <unordered_map>

#include "ui/app.h"
#include "ui/window.h"
#include "velloc/theme.h"

namespace velloc {

namespace {

// Per window, the element that Tab last moved the focus to.
struct KeyboardFocus {
    std::unordered_map<ui::WindowId, ui::FocusId> reached;
};

} // namespace

void note_keyboard_focus(ui::Window& window, ui::App& app) {
    if (!app.has_global<KeyboardFocus>()) {
        app.set_global(KeyboardFocus {});
    }
    auto& reached = app.global<KeyboardFocus>().reached;
    if (auto focused = window.focused_id()) {
        reached[window.handle().window_id()] = *focused;
    } else {
        reached.erase(window.handle().window_id());
    }
}

bool shows_focus_ring(const ui::FocusHandle& focus, ui::Window& window, ui::App& app) {
    const KeyboardFocus* keyboard = app.try_global<KeyboardFocus>();
    if (!keyboard || !window.is_focused(focus)) {
        return false;
    }
    auto found = keyboard->reached.find(window.handle().window_id());
    return found != keyboard->reached.end() && found->second == focus.id();
}

std::vector<ui::BoxShadow> focus_ring(ui::App& app) {
    ui::Hsla ring = Theme::global(app).tokens.colors.focus_ring;
    // A thin gap in white keeps the ring apart from a fill of the same colour.
    ui::Hsla gap = ui::rgb(0xFFFFFF);
    return {
        ui::BoxShadow { .color = ring, .spread_radius = ui::px(3.5F) },
        ui::BoxShadow { .color = gap, .spread_radius = ui::px(1.5F) },
    };
}

} // namespace velloc
