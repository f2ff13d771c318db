// Go to definition in a code editor: the action at the cursor (applied only while cursor, text
// and focus are as they were), the command-key underline over a symbol and its click, and the
// jump itself: to the host's show-document handler, to the system opener for web addresses, or
// to the target range in this field's own text.

#include "ui/window.h"
#include "velloc/input/editor/lsp/positions.h"
#include "velloc/input/input_state.h"

namespace velloc {

bool is_external_target(std::string_view uri) {
    size_t colon = uri.find(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    std::string_view scheme = uri.substr(0, colon);
    return scheme == "http" || scheme == "https";
}

// Sends the request now and jumps later: the provider's task is awaited in a coroutine stored in
// lsp->definition_task, and the first link goes to go_to_definition. Without a provider the action
// does nothing.
void InputBaseState::on_action_go_to_definition(ui::Window& window, Cx& cx) {
    size_t offset = cursor_offset();
    if (!lsp || !lsp->definition_provider) {
        return;
    }
    // Kept with the offset so that the answer can be checked against the state it was asked for.
    rope::Rope snapshot = m_text;
    ProviderTask<std::vector<lsp::LocationLink>> asked =
        lsp->definition_provider->definitions(snapshot, offset, window, cx.app());
    // Losing the focus cancels the request at once: the answer would jump in a field the user left.
    // The task owns this subscription, so it is dropped after the notification, not inside it.
    ui::Subscription focus_lost = cx.on_blur(focus_handle, window, [](InputBaseState&, ui::Window&, Cx& cx) {
        cx.defer([](InputBaseState& s, Cx&) {
            // Deferred work runs later, so the language features are looked up again instead of
            // assumed present.
            if (s.lsp) {
                s.lsp->definition_task = {};
            }
        });
    });
    lsp->definition_task = cx.spawn_async([asked = std::move(asked), focus_lost = std::move(focus_lost),
                                           snapshot = std::move(snapshot), offset, focus = focus_handle,
                                           handle = window.handle()](ui::WeakEntity<InputBaseState> weak,
                                                                     ui::App& app) mutable -> ui::Task<void> {
        base::Result<std::vector<lsp::LocationLink>> links = co_await std::move(asked);
        // A failed request and an answer without links end alike, leaving cursor and selection
        // untouched.
        if (!links || links->empty()) {
            co_return;
        }
        (void)handle.update(app, [&](ui::Window& w, ui::App& app) {
            (void)weak.update(app, [&](InputBaseState& s, Cx& cx) {
                // If the cursor stood at 40 when asked and is at 52 when the answer comes, the
                // jump is dropped. The same goes for edited text, whose positions may no longer
                // match the link, and for lost focus.
                if (s.cursor_offset() != offset || !(s.m_text == snapshot) || !w.is_focused(focus)) {
                    return;
                }
                lsp::LocationLink first = links->front();
                s.go_to_definition(first, w, cx);
            });
        });
    });
}

// Destinations are tried in order: the host's handler, which may decline by returning false, then
// the system opener, then this field's text. The action and the command-click both end here.
void InputBaseState::go_to_definition(const lsp::LocationLink& link, ui::Window& window, Cx& cx) {
    bool external = is_external_target(link.target_uri);
    if (lsp && lsp->show_document_handler) {
        lsp::ShowDocumentParams params { link.target_uri, external, true, link.target_selection_range };
        // The local copy of the pointer keeps the handler alive through the call, even if the host
        // replaces or removes it from inside.
        std::shared_ptr<ShowDocumentHandler> handler = lsp->show_document_handler;
        if ((*handler)(params, window, cx.app())) {
            return;
        }
    }
    if (external) {
        cx.app().open_url(link.target_uri);
        return;
    }
    // Any other target lies in this field's own text; positions past it clamp to its end.
    size_t start = lsp::position_to_offset(m_text, link.target_selection_range.start);
    size_t end = lsp::position_to_offset(m_text, link.target_selection_range.end);
    // The cursor goes to the start first, so that the following selection runs from there to the
    // end of the target.
    move_to_with_affinity(start, false, cx);
    select_to_with_affinity(end, false, cx);
}

// Shares lsp->hover_task with the hover popover, so a request started here cancels a waiting
// popover request, and the other way round.
void InputBaseState::handle_hover_definition(size_t offset, ui::Window& window, Cx& cx) {
    if (!lsp || !lsp->definition_provider) {
        return;
    }
    // Moves inside the underlined range keep the present answer instead of asking again at each
    // pointer event. The end is exclusive: a range of 10 to 15 covers offsets 10 to 14.
    if (hover_definition.contains(offset)) {
        return;
    }
    ProviderTask<std::vector<lsp::LocationLink>> asked =
        lsp->definition_provider->definitions(m_text, offset, window, cx.app());
    // The word at request time serves when the answer names no origin range. Off a word it is
    // empty, such as 7 to 7, and contains no offset.
    ByteRange word = RopeExt::word_range(m_text, offset).value_or(ByteRange { offset, offset });
    lsp->hover_task =
        cx.spawn_async([asked = std::move(asked), word](ui::WeakEntity<InputBaseState> weak,
                                                        ui::App& app) mutable -> ui::Task<void> {
            base::Result<std::vector<lsp::LocationLink>> links = co_await std::move(asked);
            // A failure leaves the present underline as it is, whereas a successful but empty
            // answer clears it.
            if (!links) {
                co_return;
            }
            (void)weak.update(app, [&](InputBaseState& s, Cx& cx) {
                if (links->empty()) {
                    s.hover_definition.clear();
                } else {
                    ByteRange range = word;
                    if (const auto& origin = links->front().origin_selection_range) {
                        range = lsp::range_to_bytes(s.m_text, *origin).value_or(word);
                    }
                    // The text may have shrunk since the request. Clamping the end first and then
                    // the start to that end keeps start <= end <= length: 20 to 26 in a text of 22
                    // bytes becomes 20 to 22, and in one of 10 bytes 10 to 10.
                    range.end = std::min(range.end, s.m_text.len());
                    range.start = std::min(range.start, range.end);
                    s.hover_definition.update(range.start, range.end, std::move(*links));
                }
                cx.notify();
            });
        });
}

// Returns true when the click was used to follow a link; false leaves it to the caller. It makes
// no request itself and relies on the links an earlier hover stored.
bool InputBaseState::handle_click_hover_definition(const ui::MouseDownEvent& event, size_t offset,
                                                   ui::Window& window, Cx& cx) {
    if (!event.modifiers.platform || is_multi_cursor_chord(event.modifiers)) {
        return false;
    }
    if (hover_definition.links->empty() || !hover_definition.contains(offset)) {
        return false;
    }
    // Copied because go_to_definition can run host code, which might clear the hover state and
    // free the list this link lives in.
    lsp::LocationLink first = hover_definition.links->front();
    go_to_definition(first, window, cx);
    return true;
}

// Gives the underlined range a pointer area, or none before the first layout, without links, or
// when either end has no position in the layout.
std::optional<ui::Hitbox> InputBaseState::hover_definition_hitbox(ui::ElementContext& ecx) const {
    if (hover_definition.links->empty() || !last_layout || !input_bounds) {
        return std::nullopt;
    }
    auto start = line_and_position_for_offset(hover_definition.range.start);
    auto end = line_and_position_for_offset(hover_definition.range.end);
    if (!start || !end) {
        return std::nullopt;
    }
    float line_height = last_layout->line_height;
    ui::Point<ui::Pixels> origin = input_bounds->origin;
    // Positions are relative to the input's origin. With origin (100, 50), start (30, 0), end (78,
    // 0) and a line height of 20, the box lies at (130, 50) and measures 48 by 20.
    return ecx.insert_hitbox(
        { { ui::px(origin.x.value + start->point.x.value), ui::px(origin.y.value + start->point.y.value) },
          { ui::px(end->point.x.value - start->point.x.value),
            ui::px(end->point.y.value - start->point.y.value + line_height) } });
}

} // namespace velloc
