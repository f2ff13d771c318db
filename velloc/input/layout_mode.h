#pragma once

// The layout and language state of a text field: the plain layout (single-line fields and text
// areas), the auto-grow layout of a text area (a row count between a minimum and a maximum, no
// indentation) and the code-editor layout with its language configuration, indentation unit,
// auto-close and auto-indent switches and remembered auto-closed pairs. The display map and
// highlighter plug in here when the layout side of the field arrives.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velloc/input/auto_closed_pairs.h"
#include "velloc/input/inline_tokens.h"
#include "velloc/input/input_highlighter.h"
#include "velloc/input/language_config.h"

namespace velloc {

class DisplayMap;

struct TabSize {
    uint32_t width { 2 };
    bool hard_tabs { false };

    // One indentation level.
    SharedString to_string() const;
    // The width of a line's leading spaces and tabs (a tab counts the full width).
    size_t indent_count(std::string_view line) const;
};

class LayoutMode {
public:
    enum class Kind { Plain, AutoGrow, CodeEditor };

    static LayoutMode plain() { return LayoutMode(); }
    static LayoutMode auto_grow(size_t min_rows, size_t max_rows);
    static LayoutMode code_editor(std::shared_ptr<const LanguageConfig> language, TabSize tab_size);
    // A code editor whose configuration is looked up in the registry by name on every use.
    static LayoutMode code_editor(std::string_view language_name,
                                  std::shared_ptr<const LanguageSettings> languages, TabSize tab_size);

    Kind kind() const { return m_kind; }
    bool is_code_editor() const { return m_kind == Kind::CodeEditor; }
    bool is_auto_grow() const { return m_kind == Kind::AutoGrow; }
    const TabSize& tab_size() const { return m_tab_size; }
    size_t rows() const { return m_rows; }
    size_t min_rows() const { return m_min_rows; }
    size_t max_rows() const { return m_max_rows; }

    // Code-editor layouts only; none elsewhere.
    std::shared_ptr<const LanguageConfig> language_config() const;
    bool auto_close() const { return is_code_editor() && m_auto_close; }
    bool auto_indent() const { return is_code_editor() && m_auto_indent; }
    void set_auto_close(bool on) { m_auto_close = on; }
    void set_auto_indent(bool on) { m_auto_indent = on; }
    void set_syntax_context_provider(SyntaxContextProvider provider) { m_syntax = std::move(provider); }
    // The code editor's gutter: line numbers, indent guides and fold chevrons.
    bool shows_line_numbers() const { return is_code_editor() && m_line_numbers; }
    bool shows_indent_guides() const { return is_code_editor() && m_indent_guides; }
    bool folding() const { return is_code_editor() && m_folding; }
    void set_line_numbers(bool on) { m_line_numbers = on; }
    void set_indent_guides(bool on) { m_indent_guides = on; }
    void set_folding(bool on) { m_folding = on; }
    SyntaxContext syntax_context_at(const rope::Rope& text, size_t offset) const;

    const AutoClosedPairs& auto_closed_pairs() const;
    void set_auto_closed_pairs(AutoClosedPairs pairs);
    void track_auto_closed_pair(AutoClosedPair pair);
    void adjust_auto_closed_pair(ByteRange range, size_t new_len);

    // The code editor's highlighter: made lazily by the first factory given, fed every edit.
    void ensure_highlighter_factory(HighlighterFactory factory);
    void set_language_name(std::string name) { m_language_name = std::move(name); }
    const std::string& language_name() const { return m_language_name; }
    void update_highlighter(const HighlighterEdit& edit);
    InputHighlighter* highlighter() const { return m_highlighter ? m_highlighter->get() : nullptr; }

    // The row count from the number of wrapped rows; the auto-grow layout clamps it.
    void update_auto_grow(size_t wrapped_rows);
    // The same from a display map's wrap rows, counted only as far as the auto-grow layout's
    // maximum: the lines below it need not be wrapped for that.
    void update_auto_grow(const DisplayMap& map);

private:
    Kind m_kind { Kind::Plain };
    TabSize m_tab_size;
    size_t m_rows { 1 };
    size_t m_min_rows { 1 };
    size_t m_max_rows { 1 };
    std::shared_ptr<const LanguageConfig> m_language;
    std::shared_ptr<const LanguageSettings> m_languages;
    bool m_auto_close { true };
    bool m_auto_indent { true };
    bool m_line_numbers { true };
    bool m_indent_guides { true };
    bool m_folding { false };
    AutoClosedPairs m_pairs;
    SyntaxContextProvider m_syntax;
    std::string m_language_name;
    std::shared_ptr<HighlighterFactory> m_factory;
    // Shared so copies of the layout see one highlighter.
    std::shared_ptr<std::unique_ptr<InputHighlighter>> m_highlighter {
        std::make_shared<std::unique_ptr<InputHighlighter>>()
    };
};

} // namespace velloc
