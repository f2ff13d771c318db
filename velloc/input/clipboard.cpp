// Cut, copy and paste: one plain-text clipboard item holding the selected texts in text order,
// joined by line feeds; pasted text is shared out one line per cursor when the counts match.

#include <algorithm>

#include "velloc/input/input_state.h"

namespace velloc {

// Bare cursors have empty ranges and are left out, so an empty result means there is nothing to
// copy or cut.
std::vector<std::string> InputBaseState::selected_texts() const {
    std::vector<const CursorSelection*> selected;
    for (const auto& selection : selections.all()) {
        if (!selection.is_empty()) {
            selected.push_back(&selection);
        }
    }
    // Pointers are sorted rather than the selections themselves, so the field's own list keeps its
    // order; cursor movement treats the first entry there as the active one.
    std::stable_sort(selected.begin(), selected.end(),
                     [](const auto* a, const auto* b) { return a->range.start < b->range.start; });
    std::vector<std::string> texts;
    texts.reserve(selected.size());
    for (const auto* selection : selected) {
        texts.push_back(text_in(selection->range));
    }
    return texts;
}

void InputBaseState::copy(ui::Window&, Cx& cx) {
    std::vector<std::string> texts = selected_texts();
    // A masked field does not give its text to the clipboard, and with nothing selected the
    // clipboard keeps what it held.
    if (texts.empty() || masked) {
        return;
    }
    std::string joined;
    for (size_t i = 0; i < texts.size(); ++i) {
        // The separator goes between texts and not after the last: three one-line selections give
        // two line feeds, which `insert_clipboard` splits back into three lines.
        if (i > 0) {
            joined.push_back('\n');
        }
        joined += texts[i];
    }
    cx.app().write_to_clipboard(ui::ClipboardItem::plain(std::move(joined)));
}

void InputBaseState::cut(ui::Window& window, Cx& cx) {
    // The same test as in `copy`, so that text `copy` would refuse to store is not deleted here
    // either.
    if (selected_texts().empty() || masked) {
        return;
    }
    // Must come before the replacement below, which takes the selected text away.
    copy(window, cx);
    history.next_edit_kind = edit_kind_other;
    programmatic_edit = true;
    replace_text_in_range(std::nullopt, "", window, cx);
    programmatic_edit = false;
}

void InputBaseState::paste(ui::Window& window, Cx& cx) {
    if (disabled || read_only) {
        return;
    }
    // The platform's clipboard answers at once; a platform that cannot would defer here.
    if (std::optional<ui::ClipboardItem> item = cx.app().read_from_clipboard()) {
        insert_clipboard(*item, window, cx);
    }
}

void InputBaseState::insert_clipboard(const ui::ClipboardItem& item, ui::Window& window, Cx& cx) {
    std::optional<std::string> text = item.text();
    // Without this return an empty item would replace the selected text with nothing.
    if (!text || text->empty()) {
        return;
    }
    history.next_edit_kind = edit_kind_other;
    if (is_single_line()) {
        // Line feeds are dropped, not turned into spaces: "a\nb" is inserted as "ab".
        std::erase(*text, '\n');
        programmatic_edit = true;
        replace_text_in_range(std::nullopt, *text, window, cx);
        programmatic_edit = false;
        scroll_to_with_padding(cursor_offset(), cx);
        return;
    }
    if (selections.size() > 1) {
        // Merging comes before the counts are compared, since overlapping selections would count
        // separately and yield edits with overlapping ranges.
        selections.merge_overlapping();
    }
    std::vector<std::string_view> lines;
    std::string_view rest = *text;
    for (;;) {
        size_t at = rest.find('\n');
        // The pieces are views into `text`, which has to stay unchanged while they are in use. A
        // trailing line feed yields a last empty piece, so "a\n" counts as two lines.
        lines.push_back(rest.substr(0, at));
        if (at == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(at + 1);
    }
    if (selections.size() > 1 && lines.size() == selections.size()) {
        std::vector<CursorSelection> ordered = selections.all();
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const auto& a, const auto& b) { return a.range.start < b.range.start; });
        std::vector<TextEdit> edits;
        for (size_t i = 0; i < ordered.size(); ++i) {
            edits.push_back({ ordered[i].range, std::string(lines[i]) });
        }
        replace_text_in_ranges(std::move(edits), window, cx);
    } else {
        programmatic_edit = true;
        replace_text_in_range(std::nullopt, *text, window, cx);
        programmatic_edit = false;
    }
    scroll_to_with_padding(cursor_offset(), cx);
}

void InputBaseState::show_character_palette(ui::Window& window, Cx&) {
    window.show_character_palette();
}

} // namespace velloc
