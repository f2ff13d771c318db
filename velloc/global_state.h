#pragma once

// The widget layer's interaction state, one per application: whether the current press came
// from touch, whether a control already claimed the press (so the window text selection
// must not start), the stack of rich-text views being prepainted or painted, and the paint
// order counter of those views. Text fields, rich-text views, kit buttons and the window
// text selection read and write it. Main thread only.

#include <cstdint>
#include <optional>
#include <vector>

#include "ui/entity.h"
#include "ui/task.h"

namespace ui {
class App;
}

namespace velloc {

struct GlobalState {
    // Innermost last.
    std::vector<ui::AnyEntity> text_view_stack;
    uint32_t next_text_view_order { 1 };
    std::optional<ui::Instant> last_touch;
    bool suppress_text_selection { false };

    // The global, installed empty first when absent.
    static GlobalState& init(ui::App& app);
    static void note_touch(ui::App& app);
    // A touch was seen less than one whole second ago.
    static bool is_touch_press(ui::App& app);
    // A control claimed the current press.
    static void suppress_text_selection_now(ui::App& app);
};

} // namespace velloc
