// Completion in a code editor: the trigger after typed text, the menu's request (one pending at
// a time, its answer applied only to a focused field), inserting a chosen item at its protocol
// range, and the inline suggestion that Tab accepts.

#include <algorithm>

#include "ui/window.h"
#include "velloc/input/editor/lsp/positions.h"
#include "velloc/input/input_state.h"

namespace velloc {

namespace {

// Asks a provider for completions as text is typed, and writes a chosen item or an inline
// suggestion into the field as an edit. The menu request lives in menu_task and its answer fills
// completion_items; the inline request waits out a delay in a task of its own. Both answers arrive
// later, so they are checked against the field's state at that time before anything is shown.
// insert_completion raises inserting_completion around its edit, which makes
// handle_completion_trigger return at once instead of opening the menu again.
std::string_view trimmed(std::string_view text) {
    size_t start = text.find_first_not_of(" \t\r\n\v\f");
    if (start == std::string_view::npos) {
        return {};
    }
    size_t end = text.find_last_not_of(" \t\r\n\v\f");
    return text.substr(start, end - start + 1);
}

// The protocol allows either a list object or a bare array; both are reduced to the array. The
// response is taken by value so that its items can be moved out.
std::vector<lsp::CompletionItem> items_of(lsp::CompletionResponse response) {
    if (auto* list = std::get_if<lsp::CompletionList>(&response)) {
        return std::move(list->items);
    }
    return std::move(std::get<std::vector<lsp::CompletionItem>>(response));
}

} // namespace

// Expects the typed text to be in m_text already and the cursor to stand behind it, while replaced
// is the range the text took the place of.
void InputBaseState::handle_completion_trigger(ByteRange replaced, std::string_view text, ui::Window& window,
                                               Cx& cx) {
    if (!lsp || !lsp->completion_provider || inserting_completion) {
        return;
    }
    std::shared_ptr<CompletionProvider> provider = lsp->completion_provider;
    // The old suggestion goes and a new one is scheduled before the trigger test, so text that
    // opens no menu can still get a suggestion.
    clear_inline_completion(cx);
    schedule_inline_completion(window, cx);
    if (!provider->is_completion_trigger(replaced.end, text, cx.app())) {
        return;
    }
    // An existing prefix keeps its start while the query grows. Typing "f" at 10 starts the prefix
    // there with the query "f"; a following "o" still reads from 10 and gives "fo".
    size_t start = completion_prefix ? completion_prefix->start : replaced.end;
    size_t cursor = cursor_offset();
    // A cursor moved back before the prefix, or a text now shorter than its start, leaves no valid
    // range to read the query from.
    if (cursor < start || start > m_text.len()) {
        return;
    }
    ByteRange snapped = range_from_utf16(range_to_utf16({ start, cursor }));
    std::string query(trimmed(m_text.to_string(snapped)));
    completion_prefix = CompletionPrefix { start, query };
    CompletionContext context { CompletionTriggerKind::TriggerCharacter, query };
    ProviderTask<lsp::CompletionResponse> asked =
        provider->completions(m_text, cursor, context, window, cx.app());
    // Code actions use the same task slot, so storing this request also displaces one of theirs.
    menu_task =
        cx.spawn_async([asked = std::move(asked), focus = focus_handle, handle = window.handle()](
                           ui::WeakEntity<InputBaseState> weak, ui::App& app) mutable -> ui::Task<void> {
            base::Result<lsp::CompletionResponse> answer = co_await std::move(asked);
            std::vector<lsp::CompletionItem> items;
            // A failed request leaves the list empty and so closes the menu, just like an answer
            // without items.
            if (answer) {
                items = items_of(std::move(*answer));
            }
            (void)handle.update(app, [&](ui::Window& w, ui::App& app) {
                (void)weak.update(app, [&](InputBaseState& s, Cx& cx) {
                    if (items.empty()) {
                        s.completion_menu_open = false;
                        s.completion_items.clear();
                        ++s.completion_version;
                        cx.notify();
                        return;
                    }
                    // An answer for a field that lost the focus opens nothing.
                    if (!w.is_focused(focus)) {
                        return;
                    }
                    s.completion_items = std::move(items);
                    s.completion_menu_open = true;
                    ++s.completion_version;
                    cx.notify();
                });
            });
        });
}

// The source of the text also decides the range: an item's text_edit brings its own and overrides
// the one passed in, while a bare label replaces the passed range, cut to the text's length. With
// 10 bytes of text, {4, 20} becomes {4, 10}.
void InputBaseState::insert_completion(const lsp::CompletionItem& item, ByteRange range, ui::Window& window,
                                       Cx& cx) {
    std::string text;
    std::optional<ByteRange> target;
    if (item.text_edit) {
        if (const auto* edit = std::get_if<lsp::TextEdit>(&*item.text_edit)) {
            text = edit->new_text;
            target = lsp::range_to_bytes(m_text, edit->range);
        } else {
            const auto& insert_replace = std::get<lsp::InsertReplaceEdit>(*item.text_edit);
            text = insert_replace.new_text;
            // Of the two ranges such an edit offers, the replacing one is used.
            target = lsp::range_to_bytes(m_text, insert_replace.replace);
        }
    } else if (item.insert_text) {
        text = *item.insert_text;
        size_t end = std::min(range.end, m_text.len());
        target = ByteRange { end, end };
    } else {
        text = item.label;
        size_t end = std::min(range.end, m_text.len());
        target = ByteRange { std::min(range.start, end), end };
    }
    // A range that ends before it starts is the provider's error: nothing is inserted.
    if (!target) {
        return;
    }
    // Both flags must be up before the edit, because the trigger can run as part of it, and down
    // afterwards, or later typing would stay suppressed.
    inserting_completion = true;
    suppress_completion_trigger = true;
    replace_text_in_range(range_to_utf16(*target), text, window, cx);
    inserting_completion = false;
    suppress_completion_trigger = false;
    focus(window, cx);
    pause_blink_cursor(cx);
}

// Closes the menu but leaves menu_task alone, so an answer still pending may open it again;
// hide_language_menus also gives up the request.
void InputBaseState::dismiss_completion_overlay(Cx& cx) {
    if (completion_menu_open) {
        completion_menu_open = false;
        cx.notify();
    }
}

void InputBaseState::hide_language_menus(Cx& cx) {
    // Tested before the flags are cleared, since afterwards it could not tell whether a menu had
    // been open.
    if (completion_menu_open || code_action_menu_open) {
        cx.notify();
    }
    completion_menu_open = false;
    code_action_menu_open = false;
    menu_task = {};
}

bool InputBaseState::accept_inline_completion(ui::Window& window, Cx& cx) {
    // Taken out before the edit, so that clearing the suggestion during the edit cannot destroy
    // the text being inserted. The result tells the caller whether there was one to accept.
    std::optional<lsp::InlineCompletionItem> item = std::exchange(inline_completion, std::nullopt);
    text_layout.inline_completion.reset();
    if (!item) {
        return false;
    }
    size_t cursor = cursor_offset();
    suppress_completion_trigger = true;
    replace_text_in_range(range_to_utf16({ cursor, cursor }), item->insert_text, window, cx);
    suppress_completion_trigger = false;
    return true;
}

void InputBaseState::clear_inline_completion(Cx& cx) {
    // The task is reset even if no suggestion is showing, because one may still be waiting for its
    // delay or its answer.
    inline_completion_task = {};
    if (inline_completion) {
        inline_completion.reset();
        text_layout.inline_completion.reset();
        cx.notify();
    }
}

void InputBaseState::schedule_inline_completion(ui::Window& window, Cx& cx) {
    std::shared_ptr<CompletionProvider> provider = lsp ? lsp->completion_provider : nullptr;
    if (!provider) {
        return;
    }
    ui::Duration delay = provider->inline_completion_debounce();
    size_t cursor = cursor_offset();
    // Cursor and text are captured now, so the provider is asked about the state at scheduling. A
    // newer call replaces the waiting task, which makes the delay restart with further typing.
    inline_completion_task =
        cx.spawn_async([provider, delay, cursor, snapshot = m_text, handle = window.handle()](
                           ui::WeakEntity<InputBaseState> weak, ui::App& app) -> ui::Task<void> {
            co_await app.timer(delay);
            // Checked after the delay and again after the answer, as the user can act during
            // either wait. A suggestion scheduled at 12 is dropped if the cursor has moved to 13
            // or a menu has opened.
            auto still_here = [&](const InputBaseState& s) {
                return s.cursor_offset() == cursor && !s.completion_menu_open && !s.code_action_menu_open;
            };
            // The request needs the window, so it is made inside the update and awaited outside.
            // It stays empty if the window or field is gone, or the check fails.
            std::optional<ProviderTask<std::vector<lsp::InlineCompletionItem>>> asked;
            (void)handle.update(app, [&](ui::Window& w, ui::App& app) {
                auto field = weak.upgrade();
                if (field && still_here(field->read(app))) {
                    asked.emplace(provider->inline_completion(
                        snapshot, cursor, { InlineCompletionTriggerKind::Automatic }, w, app));
                }
            });
            if (!asked) {
                co_return;
            }
            base::Result<std::vector<lsp::InlineCompletionItem>> answer = co_await std::move(*asked);
            if (!answer || answer->empty()) {
                co_return;
            }
            (void)weak.update(app, [&](InputBaseState& s, Cx& cx) {
                if (still_here(s)) {
                    // Only the first suggestion is kept; the others are discarded with the answer.
                    s.inline_completion = std::move(answer->front());
                    // The painter shows it as ghost text at the cursor.
                    s.text_layout.inline_completion = s.inline_completion->insert_text;
                    cx.notify();
                }
            });
        });
}

} // namespace velloc
