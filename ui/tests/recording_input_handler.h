/*
 * Stands in for a text field: inserted text is appended to the caller's string whatever range is
 * asked for, and no selection, marked text or position is kept.
 */
#pragma once

// A text input handler for tests: appends what the focused element is given to a string, and
// optionally runs a callback after each insertion.

#include <functional>
#include <string>

#include "ui/input_handler.h"

namespace ui::test {

class RecordingInputHandler : public InputHandler {
public:
    // The string is held by reference and must outlive the handler. Frame builders create a new
    // handler each time, and all of them can add to the same string.
    explicit RecordingInputHandler(std::string& text, std::function<void(Window&)> on_insert = {})
        : m_text(text), m_on_insert(std::move(on_insert)) {}
    std::optional<Utf16Selection> selected_text_range(bool, Window&, App&) override { return std::nullopt; }
    std::optional<Utf16Range> marked_text_range(Window&, App&) override { return std::nullopt; }
    std::optional<std::string> text_for_range(Utf16Range, std::optional<Utf16Range>&, Window&,
                                              App&) override {
        return m_text;
    }
    void replace_text_in_range(std::optional<Utf16Range>, std::string_view text, Window& window,
                               App&) override {
        m_text += text;
        // An empty std::function throws when called, hence the check. The callback comes last, so
        // it sees the new text.
        if (m_on_insert) {
            m_on_insert(window);
        }
    }
    // Text still being composed is dropped; only committed insertions are recorded.
    void replace_and_mark_text_in_range(std::optional<Utf16Range>, std::string_view,
                                        std::optional<Utf16Range>, Window&, App&) override {}
    void unmark_text(Window&, App&) override {}
    std::optional<Bounds<Pixels>> bounds_for_range(Utf16Range, Window&, App&) override {
        return std::nullopt;
    }
    std::optional<uint32_t> character_index_for_point(Point<Pixels>, Window&, App&) override {
        return std::nullopt;
    }

private:
    std::string& m_text;
    std::function<void(Window&)> m_on_insert;
};

} // namespace ui::test
