/*
 * Answers layout questions by kind: outside the code editor, the queries here return a neutral
 * value and the pair, factory and highlighter calls do nothing. A text change reaches this state
 * through separate calls, one shifting the remembered pairs and another feeding the highlighter,
 * and the row count is stored once wrapping is known. A factory has to be given before a
 * highlighter can be created.
 */
#include "velloc/input/layout_mode.h"

#include <algorithm>

#include "velloc/input/display_map/display_map.h"

namespace velloc {

SharedString TabSize::to_string() const {
    return SharedString(hard_tabs ? std::string("\t") : std::string(width, ' '));
}

// Counts columns, not characters, and stops at the first other character. With width 4, two spaces
// and a tab give 1 + 1 + 4 = 6; the tab is not shortened to the next tab stop.
size_t TabSize::indent_count(std::string_view line) const {
    size_t count = 0;
    for (char c : line) {
        if (c == ' ') {
            count += 1;
        } else if (c == '\t') {
            count += width;
        } else {
            break;
        }
    }
    return count;
}

LayoutMode LayoutMode::auto_grow(size_t min_rows, size_t max_rows) {
    LayoutMode mode;
    mode.m_kind = Kind::AutoGrow;
    mode.m_min_rows = min_rows;
    // Raising the maximum to the minimum keeps the bounds ordered, which std::clamp in
    // update_auto_grow requires: (5, 3) becomes 5 to 5.
    mode.m_max_rows = std::max(min_rows, max_rows);
    mode.m_rows = min_rows;
    return mode;
}

LayoutMode LayoutMode::code_editor(std::shared_ptr<const LanguageConfig> language, TabSize tab_size) {
    LayoutMode mode;
    mode.m_kind = Kind::CodeEditor;
    mode.m_language = std::move(language);
    mode.m_tab_size = tab_size;
    return mode;
}

LayoutMode LayoutMode::code_editor(std::string_view language_name,
                                   std::shared_ptr<const LanguageSettings> languages, TabSize tab_size) {
    LayoutMode mode;
    mode.m_kind = Kind::CodeEditor;
    mode.m_languages = std::move(languages);
    mode.m_language_name = std::string(language_name);
    mode.m_tab_size = tab_size;
    return mode;
}

std::shared_ptr<const LanguageConfig> LayoutMode::language_config() const {
    if (!is_code_editor()) {
        return nullptr;
    }
    // A registry takes precedence over a directly held configuration.
    if (m_languages) {
        return m_languages->config_for(m_language_name);
    }
    return m_language;
}

SyntaxContext LayoutMode::syntax_context_at(const rope::Rope& text, size_t offset) const {
    if (!is_code_editor()) {
        return SyntaxContext::Code;
    }
    // An explicitly set provider overrides the registry's. A missing or empty registry provider
    // falls through to plain code.
    if (m_syntax) {
        return m_syntax(text, offset);
    }
    if (m_languages) {
        if (auto provider = m_languages->syntax_context_for(m_language_name); provider && *provider) {
            return (*provider)(text, offset);
        }
    }
    return SyntaxContext::Code;
}

const AutoClosedPairs& LayoutMode::auto_closed_pairs() const {
    return is_code_editor() ? m_pairs : AutoClosedPairs::empty();
}

void LayoutMode::set_auto_closed_pairs(AutoClosedPairs pairs) {
    if (is_code_editor()) {
        m_pairs = std::move(pairs);
    }
}

void LayoutMode::track_auto_closed_pair(AutoClosedPair pair) {
    if (is_code_editor()) {
        m_pairs.push(pair);
    }
}

void LayoutMode::adjust_auto_closed_pair(ByteRange range, size_t new_len) {
    if (!is_code_editor()) {
        return;
    }
    // An inverted range counts as empty, since the unsigned subtraction would wrap. The difference
    // must be signed because edits can shrink the text: replacing 5 bytes with 2 passes -3.
    int64_t old_len = range.end < range.start ? 0 : static_cast<int64_t>(range.end - range.start);
    m_pairs.adjust(range, static_cast<int64_t>(new_len) - old_len);
}

void LayoutMode::update_auto_grow(size_t wrapped_rows) {
    m_rows = is_auto_grow() ? std::clamp(wrapped_rows, m_min_rows, m_max_rows) : wrapped_rows;
}

void LayoutMode::update_auto_grow(const DisplayMap& map) {
    update_auto_grow(is_auto_grow() ? map.wrap_row_count_up_to(m_max_rows) : map.wrap_row_count());
}

void LayoutMode::ensure_highlighter_factory(HighlighterFactory factory) {
    // The first factory stays; later ones are dropped.
    if (is_code_editor() && !m_factory) {
        m_factory = std::make_shared<HighlighterFactory>(std::move(factory));
    }
}

void LayoutMode::update_highlighter(const HighlighterEdit& edit) {
    // A call that is not an edit matters only until a highlighter exists. The outer pointer is set
    // by the member's initializer, so it is the inner one that tells whether there is a
    // highlighter.
    if (!is_code_editor() || (!edit.is_edit && *m_highlighter)) {
        return;
    }
    if (!*m_highlighter && m_factory && *m_factory) {
        *m_highlighter = (*m_factory)(m_language_name);
    }
    if (!*m_highlighter || !edit.before || !edit.after) {
        return;
    }
    InputEdit input_edit = replacement_input_edit(*edit.before, *edit.after, edit.range, edit.inserted_len);
    (*m_highlighter)->update(input_edit, *edit.after, m_folding);
}

// Offsets are clamped to the text they refer to, and each point is looked up in that same text:
// start and old end before the edit, new end after it. Replacing 4..6 with 3 bytes gives start 4,
// old end 6 and new end 7.
InputEdit replacement_input_edit(const rope::Rope& before, const rope::Rope& after, ByteRange range,
                                 size_t inserted_len) {
    InputEdit edit;
    edit.start_byte = std::min(range.start, before.len());
    // The start is already limited to the text's length, so the clamp bounds are ordered; an
    // inverted range becomes a pure insertion at the start.
    edit.old_end_byte = std::clamp(range.end, edit.start_byte, before.len());
    edit.new_end_byte = std::min(edit.start_byte + inserted_len, after.len());
    edit.start_point = before.offset_to_point(edit.start_byte);
    edit.old_end_point = before.offset_to_point(edit.old_end_byte);
    edit.new_end_point = after.offset_to_point(edit.new_end_byte);
    return edit;
}

} // namespace velloc
