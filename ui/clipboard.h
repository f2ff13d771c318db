#pragma once

// A clipboard entry. Only plain text crosses the clipboard today.

#include <optional>
#include <string>

namespace ui {

struct ClipboardItem {
    std::string text_value;

    static ClipboardItem plain(std::string text) { return { std::move(text) }; }
    std::optional<std::string> text() const { return text_value; }
    bool operator==(const ClipboardItem&) const = default;
};

} // namespace ui
