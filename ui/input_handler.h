#pragma once

// Text input and IME composition for the focused element. The element registers an
// InputHandler each frame (Window::handle_input); the platform reaches it through the window's
// PlatformInputHandler. Ranges count UTF-16 code units of the element's text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ui/clipboard.h"
#include "ui/geometry/geometry.h"

namespace ui {

class App;
class Window;

struct Utf16Range {
    uint32_t start { 0 };
    uint32_t end { 0 };
    bool operator==(const Utf16Range&) const = default;
};

// A selection in UTF-16 units, and whether its head is at the start.
struct Utf16Selection {
    Utf16Range range;
    bool reversed { false };
    bool operator==(const Utf16Selection&) const = default;
};

class InputHandler {
public:
    virtual ~InputHandler() = default;
    virtual std::optional<Utf16Selection> selected_text_range(bool ignore_disabled, Window&, App&) = 0;
    virtual std::optional<Utf16Range> marked_text_range(Window&, App&) = 0;
    virtual std::optional<std::string> text_for_range(Utf16Range range, std::optional<Utf16Range>& adjusted,
                                                      Window&, App&) = 0;
    // Commits or types text. Without a range: the marked range, else the selections.
    virtual void replace_text_in_range(std::optional<Utf16Range> range, std::string_view text, Window&,
                                       App&) = 0;
    // Updates the composition; `selected` is relative to the marked text. Empty text ends it.
    virtual void replace_and_mark_text_in_range(std::optional<Utf16Range> range, std::string_view text,
                                                std::optional<Utf16Range> selected, Window&, App&) = 0;
    virtual void unmark_text(Window&, App&) = 0;
    virtual std::optional<Bounds<Pixels>> bounds_for_range(Utf16Range range, Window&, App&) = 0;
    virtual std::optional<uint32_t> character_index_for_point(Point<Pixels> point, Window&, App&) = 0;
    virtual void set_selected_text_range(Utf16Range, Window&, App&) {}
    virtual bool accepts_text_input(Window&, App&) { return true; }
};

// The platform's side: the same calls without contexts. Each call runs as one app update.
class PlatformInputHandler {
public:
    virtual ~PlatformInputHandler() = default;
    virtual std::optional<Utf16Selection> selected_text_range(bool ignore_disabled) = 0;
    virtual std::optional<Utf16Range> marked_text_range() = 0;
    virtual std::optional<std::string> text_for_range(Utf16Range range,
                                                      std::optional<Utf16Range>& adjusted) = 0;
    virtual void replace_text_in_range(std::optional<Utf16Range> range, std::string_view text) = 0;
    virtual void replace_and_mark_text_in_range(std::optional<Utf16Range> range, std::string_view text,
                                                std::optional<Utf16Range> selected) = 0;
    virtual void unmark_text() = 0;
    virtual std::optional<Bounds<Pixels>> bounds_for_range(Utf16Range range) = 0;
    virtual std::optional<uint32_t> character_index_for_point(Point<Pixels> point) = 0;
    virtual bool accepts_text_input() = 0;
};

} // namespace ui
