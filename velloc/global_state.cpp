/*
 * Keeps the time of the last touch and the text-selection flag in one app-wide global; writers
 * create it on demand, while the touch query leaves it absent.
 */
#include "velloc/global_state.h"

#include <chrono>

#include "ui/app.h"

namespace velloc {

GlobalState& GlobalState::init(ui::App& app) {
    return app.default_global<GlobalState>();
}

void GlobalState::note_touch(ui::App& app) {
    init(app).last_touch = app.now();
}

bool GlobalState::is_touch_press(ui::App& app) {
    const GlobalState* state = app.try_global<GlobalState>();
    if (!state || !state->last_touch) {
        return false;
    }
    // The cast truncates: 999 ms counts as 0 and is still touch, 1000 ms is not.
    auto whole_seconds = std::chrono::duration_cast<std::chrono::seconds>(app.now() - *state->last_touch);
    return whole_seconds.count() == 0;
}

void GlobalState::suppress_text_selection_now(ui::App& app) {
    init(app).suppress_text_selection = true;
}

} // namespace velloc
