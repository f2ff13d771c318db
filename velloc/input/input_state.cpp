/*
 * Builds a text field's state and handles its settings, focus, caret blink, inline tokens and
 * Escape. Construction picks the mode and wires the listeners; the builders then pass the object
 * along by move, and later calls change it in place and ask for a repaint through `cx.notify()`.
 * Work that concerns a code editor goes through `m_hooks`, which is set in every mode, so callers
 * need no null check. Whole-text changes made here, the clamp on blur and the clearing on Escape,
 * go through `replace_text_in_range` with `programmatic_edit` raised for just that call.
 */
#include "velloc/input/input_state.h"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include <re2/re2.h>

#include "base/utf8.h"
#include "velloc/input/editor/editor_hooks.h"

namespace velloc {

namespace {

// Removes the touch selection, its handle drag and its edit menu; whether one was on screen.
bool hide_touch_selection(InputBaseState& state, InputBaseState::Cx& cx) {
    // Read before the resets, because the caller needs to know what was on screen when the call
    // began. Escape counts as used up only if this is true.
    bool shown = state.touch_selection().has_value();
    if (state.touch_selection_range || state.edge_drag || state.edit_menu_visible) {
        state.touch_selection_range.reset();
        state.edge_drag.reset();
        state.edit_menu_visible = false;
        cx.notify();
    }
    return shown;
}

} // namespace

// The listeners registered here capture no `this`: they receive the state as an argument or hold
// handles of their own. That matters because the builders move the finished object, which would
// leave a captured pointer dangling. `lsp` stays null outside the editor mode.
InputBaseState::InputBaseState(ui::Window& window, Cx& cx, FieldMode mode)
    : focus_handle(cx.app().new_focus_handle()),
      blink_cursor(cx.app().new_entity<BlinkCursor>([] { return BlinkCursor(); })), m_mode(mode),
      m_hooks(mode == FieldMode::Editor ? make_editor_hooks() : std::make_unique<InputModeKind>()) {
    focus_handle.tab_stop(true);
    if (mode == FieldMode::Editor) {
        lsp = std::make_unique<Lsp>();
    }

    // Typing in this field keeps its caret solid, whichever action handles the key.
    subscriptions.push_back(
        cx.app().intercept_keystrokes([blink = blink_cursor.downgrade(), handle = focus_handle](
                                          const ui::KeyDownEvent&, ui::Window& w, ui::App& app) {
            // The interceptor hears keystrokes for the whole application, so it must check the
            // focus itself. It holds the blink entity weakly, and the discarded result covers the
            // case where that entity is already gone.
            if (w.is_focused(handle)) {
                (void)blink.update(app, [](BlinkCursor& b, ui::Context<BlinkCursor>& bcx) { b.pause(bcx); });
            }
            // The keystroke is only observed here; it must travel on to whichever handler acts on
            // it.
            return ui::Propagation::Continue;
        }));
    // The blink has its own entity, so its changes would not repaint the field unless they were
    // passed on as the field's own notification.
    subscriptions.push_back(
        cx.observe(blink_cursor, [](InputBaseState&, const auto&, Cx& cx) { cx.notify(); }));
    subscriptions.push_back(cx.observe_window_activation(
        window, [](InputBaseState& self, ui::Window& w, Cx& cx) { self.on_window_activation(w, cx); }));
    subscriptions.push_back(cx.on_focus(
        focus_handle, window, [](InputBaseState& self, ui::Window& w, Cx& cx) { self.on_focus(w, cx); }));
    subscriptions.push_back(cx.on_blur(
        focus_handle, window, [](InputBaseState& self, ui::Window& w, Cx& cx) { self.on_blur(w, cx); }));
}

// The empty tag argument serves only to choose the overload, and with it the mode; the constructor
// that takes a `FieldMode` is private.
InputBaseState InputBaseState::make(ui::Window& window, Cx& cx, InputMode) {
    return InputBaseState(window, cx, FieldMode::Input);
}

InputBaseState InputBaseState::make(ui::Window& window, Cx& cx, TextareaMode) {
    return InputBaseState(window, cx, FieldMode::Textarea);
}

InputBaseState InputBaseState::make(ui::Window& window, Cx& cx, EditorMode) {
    return InputBaseState(window, cx, FieldMode::Editor);
}

// Like the other builders, this one can be called only on a temporary and hands the same state on
// by move, so calls chain and the result must be used.
InputBaseState InputBaseState::placeholder(std::string_view text) && {
    placeholder_text = SharedString(text);
    return std::move(*this);
}

InputBaseState InputBaseState::auto_grow(size_t min_rows, size_t max_rows) && {
    layout_mode = LayoutMode::auto_grow(min_rows, max_rows);
    return std::move(*this);
}

InputBaseState InputBaseState::validate(InputValidator check) && {
    validator = std::move(check);
    return std::move(*this);
}

// An expression that does not compile is dropped without an error, and a pattern set earlier stays
// in place. `Quiet` keeps RE2 from logging the failure.
InputBaseState InputBaseState::pattern(std::string_view regex) && {
    auto compiled = std::make_shared<re2::RE2>(regex, re2::RE2::Quiet);
    if (compiled->ok()) {
        validation_pattern = std::move(compiled);
    }
    return std::move(*this);
}

InputBaseState InputBaseState::mask(MaskPattern value) && {
    mask_pattern = value;
    return std::move(*this);
}

// This replaces the whole layout mode, as `auto_grow` does, so the last of these builders called
// wins. It leaves `m_mode` as it was.
InputBaseState InputBaseState::language(std::shared_ptr<const LanguageConfig> config, TabSize tab_size) && {
    layout_mode = LayoutMode::code_editor(std::move(config), tab_size);
    return std::move(*this);
}

InputBaseState InputBaseState::language(std::string_view name, TabSize tab_size,
                                        std::shared_ptr<const LanguageSettings> languages) && {
    layout_mode = LayoutMode::code_editor(name, std::move(languages), tab_size);
    return std::move(*this);
}

InputBaseState InputBaseState::number(NumberStep step) && {
    number_step = step;
    return std::move(*this);
}

InputBaseState InputBaseState::clean_on_escape() && {
    escape_cleans = true;
    return std::move(*this);
}

InputBaseState InputBaseState::content_type(std::string_view type) && {
    text_content_type = std::string(type);
    return std::move(*this);
}

void InputBaseState::set_loading(bool value, Cx& cx) {
    loading = value;
    cx.notify();
}

void InputBaseState::set_disabled(bool value, Cx& cx) {
    if (disabled == value) {
        return;
    }
    // Only turning the flag on closes the menu and the inline suggestion; enabling the field again
    // does not bring them back.
    if (value) {
        m_hooks->hide_context_menu(*this, cx);
        m_hooks->clear_inline_completion(*this, cx);
    }
    disabled = value;
    cx.notify();
}

void InputBaseState::set_readonly(bool value, Cx& cx) {
    if (read_only == value) {
        return;
    }
    // Replacing writes to the text, so the search drops its replace mode, while the search itself
    // may stay open in a read-only field.
    if (value) {
        search.replace_mode = false;
        m_hooks->hide_context_menu(*this, cx);
        m_hooks->clear_inline_completion(*this, cx);
    }
    read_only = value;
    cx.notify();
}

void InputBaseState::toggle_masked(Cx& cx) {
    masked = !masked;
    cx.notify();
}

void InputBaseState::set_text_align(TextAlign align, Cx& cx) {
    if (text_align != align) {
        text_align = align;
        cx.notify();
    }
}

// --- Focus and blink ---

void InputBaseState::focus(ui::Window& window, Cx& cx) {
    // A field that gains the focus starts its blink from the focus listener; starting it here
    // too would invert the caret twice and hide it.
    if (window.is_focused(focus_handle)) {
        blink_cursor.update(cx.app(), [](BlinkCursor& b, ui::Context<BlinkCursor>& bcx) { b.start(bcx); });
        return;
    }
    window.focus(focus_handle);
}

void InputBaseState::pause_blink_cursor(Cx& cx) {
    blink_cursor.update(cx.app(), [](BlinkCursor& b, ui::Context<BlinkCursor>& bcx) { b.pause(bcx); });
}

// The blink phase alone does not decide: a disabled field or one in an inactive window shows no
// caret even while it holds the focus.
bool InputBaseState::is_caret_visible(const ui::Window& window, const ui::App& app) const {
    return window.is_focused(focus_handle) && !disabled && window.is_window_active() &&
           blink_cursor.read(app).is_showing();
}

void InputBaseState::on_focus(ui::Window&, Cx& cx) {
    blink_cursor.update(cx.app(), [](BlinkCursor& b, ui::Context<BlinkCursor>& bcx) { b.start(bcx); });
    cx.emit(InputEvent::focus());
}

void InputBaseState::on_blur(ui::Window& window, Cx& cx) {
    // Typing after the field regains the focus must not join the undo step that was open before it
    // left.
    history.break_transaction_coalescing();
    hovered_diagnostic.reset();
    hide_touch_selection(*this, cx);
    blink_cursor.update(cx.app(), [](BlinkCursor& b, ui::Context<BlinkCursor>& bcx) { b.stop(bcx); });
    // The clamp comes before the blur event, so a subscriber that reads the value on blur gets the
    // clamped number.
    if (is_single_line()) {
        clamp_number(window, cx);
    }
    cx.emit(InputEvent::blur());
    cx.notify();
}

void InputBaseState::clamp_number(ui::Window& window, Cx& cx) {
    if (!mask_pattern.is_number() || (!number_step.min && !number_step.max)) {
        return;
    }
    std::string plain = unmask_value();
    // from_chars takes no leading plus sign.
    std::string_view digits = plain;
    // "+5" is read as 5. A lone "+" and "+-5" keep their sign, so that parsing fails and the text
    // is left alone; stripping the latter would turn it into -5.
    if (digits.starts_with('+') && digits.size() > 1 && digits[1] != '-') {
        digits.remove_prefix(1);
    }
    double value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole text has to be a number: for "12x" parsing stops after "12", the end does not
    // match, and nothing is rewritten.
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) {
        return;
    }
    // With a minimum of 0 and a maximum of 100, "250" becomes 100 and "-3" becomes 0. A value such
    // as "007" is in range, so its spelling is kept. If both limits were crossed, the minimum
    // would win.
    double clamped = value;
    if (number_step.min && value < *number_step.min) {
        clamped = *number_step.min;
    } else if (number_step.max && value > *number_step.max) {
        clamped = *number_step.max;
    }
    if (clamped == value) {
        return;
    }
    // The shortest decimal text that reads back to the same number, never with an exponent.
    char buffer[400];
    // The largest double needs 309 digits in fixed notation and the tiniest ones also stay below
    // 400 characters, so the conversion cannot run out of room.
    auto written = std::to_chars(buffer, buffer + sizeof buffer, clamped, std::chars_format::fixed);
    std::string text(buffer, written.ptr);
    // The field's own validation outranks the limits: if it rejects the bound, the out-of-range
    // text stays.
    if (!is_valid_input(text, cx)) {
        return;
    }
    // `replace_text_in_range` counts in UTF-16 units, so the byte length of the rope would be
    // wrong for text beyond ASCII.
    auto len = static_cast<uint32_t>(m_text.len_utf16());
    programmatic_edit = true;
    replace_text_in_range(ui::Utf16Range { 0, len }, text, window, cx);
    programmatic_edit = false;
}

std::string InputBaseState::unmask_value() const {
    return mask_pattern.unmask(m_text.to_string());
}

void InputBaseState::on_window_activation(ui::Window& window, Cx& cx) {
    // Losing activation needs no step here, since `is_caret_visible` already hides the caret in an
    // inactive window. On return the blink is started again.
    if (window.is_window_active() && window.is_focused(focus_handle)) {
        blink_cursor.update(cx.app(), [](BlinkCursor& b, ui::Context<BlinkCursor>& bcx) { b.start(bcx); });
    }
}

// --- Tokens and presentation ---

bool InputBaseState::tokens_in_force() const {
    // Tokens go out of force without being discarded: the store remains and counts again once the
    // masking or plain-text presentation ends.
    return !masked && !token_presentation.plain_text && !mask_pattern.is_in_force();
}

void InputBaseState::install_tokens(InputContent content) {
    // Token ranges are positions in the content's own text, so they hold only if the field ended
    // up with exactly that text. The text must therefore be set before this call; otherwise the
    // old tokens are dropped and none replace them.
    bool keep = !mask_pattern.is_in_force() && !content.tokens.empty() && m_text == content.text.view();
    inline_tokens = keep ? std::make_unique<InlineTokenStore>(std::move(content.tokens)) : nullptr;
}

void InputBaseState::install_token_presentation(InlineTokenPresentation presentation) {
    token_presentation = std::move(presentation);
}

InlineTokenContext InputBaseState::token_context(const InlineTokenSpan& span, float line_height,
                                                 float available_width) const {
    const CursorSelection& active = selections.active();
    // Both ranges are half-open, so touching is not overlapping: for a token at 4..8, a selection
    // of 6..10 selects it and one of 8..10 does not.
    bool selected = active.range.start < span.range.end && span.range.start < active.range.end;
    return { span.token, span.range, line_height, available_width, selected, disabled, read_only };
}

std::optional<std::pair<std::shared_ptr<TokenClickHandler>, InlineTokenClickEvent>>
InputBaseState::token_activation(size_t token_start, ui::Bounds<ui::Pixels> bounds,
                                 TokenActivationSource source) const {
    // Nothing is called here; the handler and its event are returned for the caller to run. The
    // shared pointer keeps the handler alive even if the call replaces the token presentation.
    if (disabled || !tokens_in_force() || !inline_tokens || inline_tokens->is_empty()) {
        return std::nullopt;
    }
    const auto& spans = inline_tokens->spans();
    auto span =
        std::find_if(spans.begin(), spans.end(), [&](const auto& s) { return s.range.start == token_start; });
    if (span == spans.end() || !token_presentation.click_handler) {
        return std::nullopt;
    }
    return std::pair { token_presentation.click_handler,
                       InlineTokenClickEvent { bounds, span->token, span->range, std::move(source) } };
}

void InputBaseState::activate_selected_token(ui::Window& window, Cx& cx) {
    if (!inline_tokens || !last_layout || !input_bounds) {
        return;
    }
    const auto& spans = inline_tokens->spans();
    // The active selection must cover the token exactly; a caret inside it or a wider selection
    // activates nothing.
    auto span = std::find_if(spans.begin(), spans.end(),
                             [&](const auto& s) { return s.range == selections.active().range; });
    if (span == spans.end()) {
        return;
    }
    auto position = [&](size_t offset) -> std::optional<ui::Point<ui::Pixels>> {
        if (auto p = velloc::line_and_position_for_offset(*last_layout, offset)) {
            return p->point;
        }
        return std::nullopt;
    };
    auto start = position(span->range.start);
    auto end = position(span->range.end);
    // The position comes from the last layout, so a token with an end that this layout cannot
    // place is not activated.
    if (!start || !end) {
        return;
    }
    // From the scrolled origin the frame was painted at, as the chip's click reports them.
    ui::Point<ui::Pixels> origin = last_bounds ? last_bounds->origin : input_bounds->origin;
    // With the origin at (10, 5), a token from (20, 0) to (80, 0) and a line height of 18, the
    // bounds start at (30, 5) and measure 60 by 18. The line height is added because both
    // positions mark the top of a row.
    ui::Bounds<ui::Pixels> bounds { { ui::px(origin.x.value + start->x.value),
                                      ui::px(origin.y.value + start->y.value) },
                                    { ui::px(end->x.value - start->x.value),
                                      ui::px(end->y.value - start->y.value + last_layout->line_height) } };
    if (auto activation = token_activation(span->range.start, bounds, KeyboardActivation { bounds })) {
        (*activation->first)(activation->second, window, cx.app());
    }
}

InputPresentation InputBaseState::presentation() const {
    bool editor = m_mode == FieldMode::Editor;
    // The values are matched to the fields of `InputPresentation` by position. Six neighbouring
    // ones are bools, so a swap would compile unnoticed; the last two both follow the editor mode.
    return { mask_pattern.placeholder(),
             focus_handle,
             placeholder_text,
             disabled,
             read_only,
             loading,
             masked,
             editor,
             editor,
             text_align };
}

void InputBaseState::reset_highlighter(Cx& cx) {
    cx.notify();
}

InputBaseState InputBaseState::searchable_field(bool on) && {
    searchable = on;
    return std::move(*this);
}

void InputBaseState::after_text_changed() {
    if (m_mode == FieldMode::Editor) {
        // Reported diagnostics describe the text before the edit, so the set starts over on the
        // new text, and the hovered one goes with it.
        diagnostics.reset(m_text);
        hovered_diagnostic.reset();
    }
    if (search.active) {
        search.matcher.update(m_text);
    }
}

void InputBaseState::emit_change(Cx& cx) {
    // While this flag is clear, the text can change without subscribers hearing of it.
    if (emit_change_events) {
        cx.emit(InputEvent::change());
    }
}

// --- Escape ---

void InputBaseState::escape(const ui::Action& action, ui::Window& window, Cx& cx) {
    // Each press takes back one layer: an open menu gets the key first, then extra cursors, a
    // shown inline completion and the touch selection. Only when none of these used it can the key
    // clear the field or pass to the parent.
    if (m_mode == FieldMode::Editor) {
        if (m_hooks->handle_action_for_context_menu(*this, action, window, cx)) {
            return;
        }
        m_hooks->hide_context_menu(*this, cx);
    }
    if (selections.size() > 1) {
        history.break_transaction_coalescing();
        selections.remove_all_but_active();
        cx.notify();
        return;
    }
    if (m_mode == FieldMode::Editor) {
        // Remembered before the hook clears it, since afterwards there would be no telling whether
        // this press had removed something visible.
        bool shown = inline_completion.has_value();
        m_hooks->clear_inline_completion(*this, cx);
        if (shown) {
            return;
        }
    }
    if (hide_touch_selection(*this, cx)) {
        return;
    }
    // Ending a composition does not use up the key. Its history transaction is closed first, so
    // that the clearing below does not become part of it.
    if (marked_range) {
        marked_range.reset();
        history.commit_transaction();
    }
    if (!escape_cleans) {
        cx.propagate();
        return;
    }
    // Clearing applies to disabled and read-only fields too. Both flags are lifted just for the
    // edit, and every path from here must reach the lines that restore them.
    bool was_disabled = std::exchange(disabled, false);
    bool was_read_only = std::exchange(read_only, false);
    history.next_edit_kind = edit_kind_other;
    auto len = static_cast<uint32_t>(m_text.len_utf16());
    programmatic_edit = true;
    replace_text_in_range(ui::Utf16Range { 0, len }, "", window, cx);
    programmatic_edit = false;
    reset_highlighter(cx);
    disabled = was_disabled;
    read_only = was_read_only;
    // Offset 0 exists in every text, the empty one included, so the caret and the scroll position
    // are valid after the edit.
    set_cursor_to(0);
    scroll_to_with_padding(0, cx);
}

} // namespace velloc
