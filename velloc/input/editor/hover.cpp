// The hover popover of a code editor: pointer moves over the text ask the hover provider (after a
// 150 ms rest while nothing is shown, at once when leaving a shown hover's range), the answer is
// tied to its range or the word under the pointer, and clearing drops both the popover and the
// definition underline. Command-key moves go to the definition hover instead.

#include <chrono>

#include "ui/window.h"
#include "velloc/input/editor/lsp/positions.h"
#include "velloc/input/input_state.h"

namespace velloc {

using namespace std::chrono_literals;

namespace {

constexpr auto first_hover_wait = 150ms;

} // namespace

void InputBaseState::handle_mouse_move(size_t offset, const ui::MouseMoveEvent& event, ui::Window& window,
                                       Cx& cx) {
    if (is_multi_cursor_chord(event.modifiers)) {
        clear_hover_state(cx);
        return;
    }
    if (event.modifiers.platform) {
        handle_hover_definition(offset, window, cx);
        return;
    }
    if (!hover_definition.links->empty()) {
        hover_definition.clear();
        cx.notify();
    }
    handle_hover_popover(offset, window, cx);
}

void InputBaseState::handle_hover_popover(size_t offset, ui::Window& window, Cx& cx) {
    if (selecting || !lsp || !lsp->hover_provider) {
        return;
    }
    if (hover && hover_range.start <= offset && offset < hover_range.end) {
        return;
    }
    rope::Rope snapshot = m_text;
    ByteRange word = RopeExt::word_range(m_text, offset).value_or(ByteRange { offset, offset });
    bool delay = !hover.has_value();
    lsp->hover_task = cx.spawn_async(
        [provider = lsp->hover_provider, snapshot = std::move(snapshot), offset, word, delay,
         handle = window.handle()](ui::WeakEntity<InputBaseState> weak, ui::App& app) -> ui::Task<void> {
            if (delay) {
                co_await app.timer(first_hover_wait);
            }
            std::optional<ProviderTask<std::optional<lsp::Hover>>> asked;
            (void)handle.update(app, [&](ui::Window& w, ui::App& app) {
                if (weak.upgrade()) {
                    asked.emplace(provider->hover(snapshot, offset, w, app));
                }
            });
            if (!asked) {
                co_return;
            }
            base::Result<std::optional<lsp::Hover>> answer = co_await std::move(*asked);
            if (!answer) {
                co_return;
            }
            (void)weak.update(app, [&](InputBaseState& s, Cx& cx) {
                if (!*answer) {
                    s.hover.reset();
                } else {
                    // Against the text of now: an edit since the request moves nothing out of range.
                    ByteRange range = word;
                    if ((*answer)->range) {
                        range = { lsp::position_to_offset(s.m_text, (*answer)->range->start),
                                  lsp::position_to_offset(s.m_text, (*answer)->range->end) };
                        range.end = std::max(range.start, range.end);
                    }
                    range.end = std::min(range.end, s.m_text.len());
                    range.start = std::min(range.start, range.end);
                    s.hover = std::move(**answer);
                    s.hover_range = range;
                }
                cx.notify();
            });
        });
}

void InputBaseState::clear_hover_state(Cx& cx) {
    // The diagnostic popover is the pointer's and the wheel's to hide, not this.
    bool shown = hover.has_value() || !hover_definition.links->empty();
    hover_definition.clear();
    hover.reset();
    if (lsp) {
        lsp->hover_task = {};
    }
    if (shown) {
        cx.notify();
    }
}

} // namespace velloc
