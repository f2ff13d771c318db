#pragma once

// What code outside the selection machinery does with a window's text selection: copy its text,
// clear it, end a drag, switch the active scope, and what the touch edit menu needs. Every
// operation does nothing (or answers nothing) when the window has no selection state yet, except
// `observe_touch_selection`, which makes one. Main thread only.

#include <functional>
#include <optional>
#include <string>

#include "ui/subscription.h"
#include "ui/window.h"
#include "velloc/text_selection/scope.h"
#include "velloc/touch_selection.h"

namespace velloc {

class TextSelection {
public:
    // The selected texts of the participants in document order, joined with "\n"; participants
    // with only white space are left out.
    static std::string selected_text(ui::Window& window, ui::App& app);
    static void select_all(ui::Window& window, ui::App& app);
    static void end(ui::Window& window, ui::App& app);
    static void clear(ui::Window& window, ui::App& app);
    static void activate_scope(TextSelectionScopeId scope, ui::Window& window, ui::App& app);

    static std::optional<TouchSelectionSnapshot> touch_selection(ui::Window& window, ui::App& app);
    // A press inside `bounds` (this frame) leaves the selection alone.
    static void register_touch_ui(ui::Bounds<ui::Pixels> bounds, ui::Window& window, ui::App& app);
    static void close_edit_menu(ui::Window& window, ui::App& app);
    static ui::Subscription observe_touch_selection(ui::Window& window, ui::App& app,
                                                    std::function<void(ui::App&)> callback);
};

} // namespace velloc
