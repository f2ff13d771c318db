/*
 * Keeps selected text per window in one app-wide map keyed by window id, and builds the zero-size
 * layer that restarts the numbering of text views.
 */
#include "velloc/text/text_selection.h"

#include "ui/app.h"
#include "velloc/global_state.h"

namespace velloc {

// Reads through try_global, so asking never creates the store: no store and no entry both give an
// empty string.
std::string TextSelection::selected_text(ui::Window& window, ui::App& app) {
    const TextSelection* selection = app.try_global<TextSelection>();
    if (!selection) {
        return {};
    }
    auto it = selection->m_selected.find(window.handle().window_id());
    return it == selection->m_selected.end() ? std::string() : it->second;
}

void TextSelection::set_selected_text(ui::Window& window, ui::App& app, std::string text) {
    app.default_global<TextSelection>().m_selected[window.handle().window_id()] = std::move(text);
}

void TextSelection::clear(ui::Window& window, ui::App& app) {
    app.default_global<TextSelection>().m_selected.erase(window.handle().window_id());
}

ui::AnyElement TextSelectionLayer::into_element() && {
    // Reset in prepaint, since TextView::paint takes its numbers afterwards, starting at 1.
    return ui::into_any_element(
        ui::canvas([](ui::Bounds<ui::Pixels>,
                      ui::ElementContext& cx) { GlobalState::init(cx.app()).next_text_view_order = 1; },
                   [](ui::Bounds<ui::Pixels>, ui::ElementContext&) {})
            .absolute()
            .size(ui::px(0)));
}

} // namespace velloc
