#include "velloc/input/layout_mode.h"

#include <algorithm>

#include <re2/re2.h>

namespace velloc {

SharedString TabSize::to_string() const {
    return make_shared_string(hard_tabs ? std::string("\t") : std::string(width, ' '));
}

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

std::vector<ClosingPair> LanguageConfig::closing_pairs() const {
    std::vector<ClosingPair> pairs;
    if (auto_closing_pairs) {
        for (const auto& pair : *auto_closing_pairs) {
            if (!pair.open.empty() && !pair.close.empty()) {
                pairs.push_back({ pair.open, pair.close, pair.not_in });
            }
        }
    } else {
        for (const auto& pair : brackets) {
            if (!pair.open.empty() && !pair.close.empty()) {
                pairs.push_back({ pair.open, pair.close, {} });
            }
        }
    }
    return pairs;
}

bool LanguageConfig::opens_indent(std::string_view line) const {
    if (increase_indent_pattern) {
        RE2 pattern(*increase_indent_pattern, RE2::Quiet);
        return pattern.ok() && RE2::PartialMatch(line, pattern);
    }
    size_t end = line.find_last_not_of(" \t\r\n\v\f");
    std::string_view trimmed = end == std::string_view::npos ? std::string_view() : line.substr(0, end + 1);
    return std::any_of(brackets.begin(), brackets.end(), [&](const BracketPair& pair) {
        return !pair.open.empty() && trimmed.ends_with(pair.open);
    });
}

bool LanguageConfig::closes_indent(std::string_view text) const {
    if (!decrease_indent_pattern) {
        return false;
    }
    RE2 pattern(*decrease_indent_pattern, RE2::Quiet);
    return pattern.ok() && RE2::PartialMatch(text, pattern);
}

LayoutMode LayoutMode::auto_grow(size_t min_rows, size_t max_rows) {
    LayoutMode mode;
    mode.m_kind = Kind::AutoGrow;
    mode.m_min_rows = min_rows;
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

std::shared_ptr<const LanguageConfig> LayoutMode::language_config() const {
    return is_code_editor() ? m_language : nullptr;
}

SyntaxContext LayoutMode::syntax_context_at(const rope::Rope& text, size_t offset) const {
    if (!is_code_editor() || !m_syntax) {
        return SyntaxContext::None;
    }
    return m_syntax(text, offset);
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
    int64_t old_len = range.end < range.start ? 0 : static_cast<int64_t>(range.end - range.start);
    m_pairs.adjust(range, static_cast<int64_t>(new_len) - old_len);
}

void LayoutMode::update_auto_grow(size_t wrapped_rows) {
    m_rows = is_auto_grow() ? std::clamp(wrapped_rows, m_min_rows, m_max_rows) : wrapped_rows;
}

void LayoutMode::ensure_highlighter_factory(HighlighterFactory factory) {
    if (is_code_editor() && !m_factory) {
        m_factory = std::make_shared<HighlighterFactory>(std::move(factory));
    }
}

void LayoutMode::update_highlighter(const HighlighterEdit& edit) {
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

InputEdit replacement_input_edit(const rope::Rope& before, const rope::Rope& after, ByteRange range,
                                 size_t inserted_len) {
    InputEdit edit;
    edit.start_byte = std::min(range.start, before.len());
    edit.old_end_byte = std::clamp(range.end, edit.start_byte, before.len());
    edit.new_end_byte = std::min(edit.start_byte + inserted_len, after.len());
    edit.start_point = before.offset_to_point(edit.start_byte);
    edit.old_end_point = before.offset_to_point(edit.old_end_byte);
    edit.new_end_point = after.offset_to_point(edit.new_end_byte);
    return edit;
}

} // namespace velloc
