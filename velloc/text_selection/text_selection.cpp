/*
 * Gives outside code its operations on a window's text selection, each found through the window's
 * id, so nothing is kept here between calls. A call looks up the shared WindowSelectionState
 * entity and changes it inside `update`, or reads it when collecting text to copy. Handlers that
 * belong to participants run only after that access has ended, since they may go back to the state
 * or to a participant. A scope chosen before the state exists is parked in an app global instead.
 */
#include "velloc/text_selection/text_selection.h"

#include <algorithm>

#include "base/utf8.h"
#include "ui/app.h"
#include "velloc/text_selection/window_selection_state.h"

namespace velloc {

namespace {

using Cx = WindowSelectionState::Cx;

std::optional<ui::Entity<WindowSelectionState>> state_of(ui::Window& window, ui::App& app) {
    return WindowSelectionState::existing(window.handle().window_id(), app);
}

// Walks the text one code point at a time and stops at the first that is not white space. Empty
// text counts as blank, so a participant with nothing selected adds no empty line to a copy.
bool is_blank(std::string_view text) {
    while (!text.empty()) {
        // The clamp keeps a sequence cut off at the end in range: a lead byte announcing 3 bytes
        // with 1 left gives n = 1, where `remove_prefix(3)` would be undefined.
        size_t n = std::min(base::utf8::char_len(text.front()), text.size());
        char32_t c = base::utf8::decode(text.substr(0, n));
        bool space = (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
                     (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
                     c == 0x205F || c == 0x3000;
        if (!space) {
            return false;
        }
        text.remove_prefix(n);
    }
    return true;
}

} // namespace

std::string TextSelection::selected_text(ui::Window& window, ui::App& app) {
    std::optional<ui::Entity<WindowSelectionState>> state = state_of(window, app);
    if (!state) {
        return {};
    }
    std::vector<CopyItem> items = state->read(app).copy_items(app);
    std::string joined;
    bool first = true;
    for (CopyItem& item : items) {
        // Copy handlers read their participant, so they run outside any update of the window state.
        if (item.copy_handler && *item.copy_handler) {
            // The handler's answer replaces the collected text before the blank test, so a handler
            // returning only spaces drops its participant.
            item.text = (*item.copy_handler)(app);
        }
        if (is_blank(item.text)) {
            continue;
        }
        // The separator waits for a second text that is kept: "first", "   ", "third" gives
        // "first\nthird", with no empty line between.
        if (!first) {
            joined += '\n';
        }
        joined += item.text;
        first = false;
    }
    return joined;
}

void TextSelection::select_all(ui::Window& window, ui::App& app) {
    if (auto state = state_of(window, app)) {
        state->update(app, [](WindowSelectionState& s, Cx& cx) { s.select_all_touch(cx); });
    }
}

void TextSelection::end(ui::Window& window, ui::App& app) {
    if (auto state = state_of(window, app)) {
        state->update(app, [](WindowSelectionState& s, Cx& cx) { s.end(cx); });
    }
}

void TextSelection::clear(ui::Window& window, ui::App& app) {
    if (auto state = state_of(window, app)) {
        // `clear_state` hands the handlers back rather than running them, so they are called once
        // the update is over.
        dispatch_clear_handlers(
            state->update(app, [](WindowSelectionState& s, Cx& cx) { return s.clear_state(cx); }), app);
    }
}

void TextSelection::activate_scope(TextSelectionScopeId scope, ui::Window& window, ui::App& app) {
    auto state = state_of(window, app);
    if (!state) {
        // A later call for the same window replaces the parked scope, so the last one wins.
        app.default_global<PendingTextSelectionScopes>().scopes.insert_or_assign(window.handle().window_id(),
                                                                                 scope);
        return;
    }
    ClearHandlers handlers = state->update(app, [&](WindowSelectionState& s, Cx& cx) -> ClearHandlers {
        // Activating the scope that is already active must leave the selection as it is.
        if (s.m_active_scope == scope) {
            return {};
        }
        // The old selection is cleared before the scope changes, and snapshots are published after
        // it, so they reflect the new scope.
        ClearHandlers cleared = s.clear_state(cx);
        s.m_active_scope = scope;
        s.publish_snapshots(cx);
        return cleared;
    });
    dispatch_clear_handlers(handlers, app);
}

std::optional<TouchSelectionSnapshot> TextSelection::touch_selection(ui::Window& window, ui::App& app) {
    auto state = state_of(window, app);
    if (!state) {
        return std::nullopt;
    }
    return state->update(app, [](WindowSelectionState& s, Cx&) { return s.touch_selection(); });
}

void TextSelection::register_touch_ui(ui::Bounds<ui::Pixels> bounds, ui::Window& window, ui::App& app) {
    if (auto state = state_of(window, app)) {
        state->update(app, [&](WindowSelectionState& s, Cx&) { s.m_touch.hit_areas.push_back(bounds); });
    }
}

void TextSelection::close_edit_menu(ui::Window& window, ui::App& app) {
    if (auto state = state_of(window, app)) {
        state->update(app, [](WindowSelectionState& s, Cx& cx) {
            // Closing a menu that is already hidden reports no change.
            if (s.m_touch.visible) {
                s.m_touch.visible = false;
                s.touch_changed(cx);
            }
        });
    }
}

// The callback receives only the app, so an observer asks `touch_selection` for the current value.
ui::Subscription TextSelection::observe_touch_selection(ui::Window& window, ui::App& app,
                                                        std::function<void(ui::App&)> callback) {
    ui::Entity<WindowSelectionState> state = WindowSelectionState::acquire(window.handle().window_id(), app);
    // The observation keeps the state alive, so one made before the window's first frame is the
    // one the selection layer finds.
    return app.observe(state, [state, callback = std::move(callback)](const ui::Entity<WindowSelectionState>&,
                                                                      ui::App& app) {
        callback(app);
        return true;
    });
}

} // namespace velloc
