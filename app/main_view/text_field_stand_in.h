#pragma once

// A stand-in for the text-field state object until the real text fields land: it holds the
// whole text, a placeholder, a focus handle, the options the main view sets (link highlighter,
// auto-grow rows) and emits the same events (enter, text changed, focus gained, focus lost).
// `set_value` replaces the text without an event, as the real field's loading does; `type_text`
// and `press_enter` are how tests (and, for now, the drawing) feed it. To be replaced by the
// text-field state object, keeping these names.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ui/app.h"

namespace quenza {

struct InputEvent {
    struct Enter {
        bool secondary { false };
        bool shift { false };
    };
    struct TextChanged {};
    struct FocusGained {};
    struct FocusLost {};
    std::variant<Enter, TextChanged, FocusGained, FocusLost> kind;
};

enum class FieldMode { SingleLine, MultiLine };

struct ByteRange {
    size_t start { 0 };
    size_t end { 0 };
    bool operator==(const ByteRange&) const = default;
};

class TextFieldStandIn {
public:
    static TextFieldStandIn create(FieldMode mode, ui::Window& window, ui::Context<TextFieldStandIn>& cx);

    TextFieldStandIn& placeholder(std::string text) {
        m_placeholder = std::move(text);
        return *this;
    }
    TextFieldStandIn& auto_grow(int min_rows, int max_rows) {
        m_rows = { min_rows, max_rows };
        return *this;
    }
    void set_link_highlighter(std::function<std::vector<ByteRange>(std::string_view)> ranges,
                              std::uint32_t rgba) {
        m_link_ranges = std::move(ranges);
        m_link_colour = rgba;
    }

    const std::string& value() const { return m_text; }
    const std::string& placeholder_text() const { return m_placeholder; }
    FieldMode mode() const { return m_mode; }
    const ui::FocusHandle& focus_handle() const { return m_focus; }
    std::optional<std::pair<int, int>> rows() const { return m_rows; }
    bool has_link_highlighter() const { return static_cast<bool>(m_link_ranges); }
    std::uint32_t link_colour() const { return m_link_colour; }
    // The active selection, as byte offsets.
    ByteRange selection() const { return m_selection; }

    // Replaces the whole text without a change event and forgets the field's undo history.
    void set_value(std::string text, ui::Context<TextFieldStandIn>& cx);
    void focus(ui::Window& window) const { m_focus.focus(window); }
    void select_all() { m_selection = { 0, m_text.size() }; }
    // Places the caret (or a selection) at byte offsets clamped to the text.
    void set_selection(ByteRange range, ui::Context<TextFieldStandIn>& cx);
    // Removes `range` and reports the change; the caret lands at its start.
    void erase(ByteRange range, ui::Context<TextFieldStandIn>& cx);

    // What typing does: the text changes and subscribers hear of it.
    void type_text(std::string_view text, ui::Context<TextFieldStandIn>& cx);
    void replace_all(std::string text, ui::Context<TextFieldStandIn>& cx);
    void press_enter(ui::Context<TextFieldStandIn>& cx, bool secondary = false, bool shift = false);

private:
    TextFieldStandIn(FieldMode mode, ui::FocusHandle focus) : m_mode(mode), m_focus(std::move(focus)) {}

    FieldMode m_mode;
    ui::FocusHandle m_focus;
    std::string m_text;
    std::string m_placeholder;
    ByteRange m_selection;
    std::optional<std::pair<int, int>> m_rows;
    std::function<std::vector<ByteRange>(std::string_view)> m_link_ranges;
    std::uint32_t m_link_colour { 0 };
    std::vector<ui::Subscription> m_subscriptions;
};

} // namespace quenza
