/*
 * Keeps a field's text and selection in step: after each edit the byte offsets are set to fit the
 * new text. Typing, erasing and replacing emit `TextChanged` and then notify, while `set_value`
 * and `set_selection` only notify, so loading text does not look like input to subscribers.
 */
#include "app/main_view/text_field_stand_in.h"

#include <algorithm>

namespace quenza {

TextFieldStandIn TextFieldStandIn::create(FieldMode mode, ui::Window& window,
                                          ui::Context<TextFieldStandIn>& cx) {
    TextFieldStandIn field(mode, cx.focus_handle());
    // The field holds its own focus subscriptions, so they last as long as it does.
    field.m_subscriptions.push_back(
        cx.on_focus(field.m_focus, window, [](TextFieldStandIn&, ui::Window&, auto& cx) {
            cx.emit(InputEvent { InputEvent::FocusGained {} });
        }));
    field.m_subscriptions.push_back(
        cx.on_blur(field.m_focus, window, [](TextFieldStandIn&, ui::Window&, auto& cx) {
            cx.emit(InputEvent { InputEvent::FocusLost {} });
        }));
    return field;
}

void TextFieldStandIn::set_value(std::string text, ui::Context<TextFieldStandIn>& cx) {
    m_text = std::move(text);
    // A single line gets the caret at its end, a multi-line text at its start.
    size_t caret = m_mode == FieldMode::SingleLine ? m_text.size() : 0;
    m_selection = { caret, caret };
    cx.notify();
}

void TextFieldStandIn::type_text(std::string_view text, ui::Context<TextFieldStandIn>& cx) {
    // Both ends are brought into the text, and the end is never before the start, so the length
    // cannot wrap below zero. Typing "x" over 1..3 of "abc" gives "ax" with the caret at 2.
    size_t start = std::min(m_selection.start, m_text.size());
    size_t end = std::min(std::max(m_selection.end, start), m_text.size());
    m_text.replace(start, end - start, text);
    m_selection = { start + text.size(), start + text.size() };
    cx.emit(InputEvent { InputEvent::TextChanged {} });
    cx.notify();
}

void TextFieldStandIn::set_selection(ByteRange range, ui::Context<TextFieldStandIn>& cx) {
    size_t start = std::min(range.start, m_text.size());
    m_selection = { start, std::clamp(range.end, start, m_text.size()) };
    cx.notify();
}

void TextFieldStandIn::erase(ByteRange range, ui::Context<TextFieldStandIn>& cx) {
    size_t start = std::min(range.start, m_text.size());
    size_t end = std::clamp(range.end, start, m_text.size());
    // An empty range changes nothing, so no event goes out and the selection stays.
    if (start == end) {
        return;
    }
    m_text.erase(start, end - start);
    m_selection = { start, start };
    cx.emit(InputEvent { InputEvent::TextChanged {} });
    cx.notify();
}

void TextFieldStandIn::replace_all(std::string text, ui::Context<TextFieldStandIn>& cx) {
    m_text = std::move(text);
    m_selection = { m_text.size(), m_text.size() };
    cx.emit(InputEvent { InputEvent::TextChanged {} });
    cx.notify();
}

void TextFieldStandIn::press_enter(ui::Context<TextFieldStandIn>& cx, bool secondary, bool shift) {
    cx.emit(InputEvent { InputEvent::Enter { secondary, shift } });
}

} // namespace quenza
