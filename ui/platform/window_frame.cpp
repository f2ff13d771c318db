/*
 * Answers which part of a client-drawn frame a point hits and reads window button layouts from
 * text. Hit testing tries the resize edges first and then asks the content. For the buttons,
 * read_gtk_decoration_layout yields a layout string of the kind parse_button_layout splits at the
 * colon into two lists. The functions keep no state between calls.
 */
#include "ui/platform/window_frame.h"

#include <algorithm>
#include <fstream>
#include <string>

namespace ui {

namespace {

// The result is a view into the text passed in, so it is valid only as long as that text;
// all-blank text gives an empty view.
std::string_view frame_trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::vector<WindowButton> frame_buttons_of(std::string_view side) {
    std::vector<WindowButton> buttons;
    while (!side.empty()) {
        size_t comma = side.find(',');
        std::string_view name = frame_trimmed(side.substr(0, comma));
        // Without a comma the whole rest was the name, and emptying the view ends the loop.
        side = comma == std::string_view::npos ? std::string_view {} : side.substr(comma + 1);
        std::optional<WindowButton> button;
        if (name == "minimize") {
            button = WindowButton::Minimize;
        } else if (name == "maximize") {
            button = WindowButton::Maximize;
        } else if (name == "close") {
            button = WindowButton::Close;
        }
        // A name repeated on one side counts once, at its first place.
        if (button && std::ranges::find(buttons, *button) == buttons.end()) {
            buttons.push_back(*button);
        }
    }
    return buttons;
}

} // namespace

std::optional<WindowHitArea> resize_area_at(Point<Pixels> point, Size<Pixels> size) {
    float x = point.x.value;
    float y = point.y.value;
    float width = size.width.value;
    float height = size.height.value;
    // The right and bottom limits are exclusive: in a window 800 wide, x = 799 can still resize
    // and x = 800 is outside.
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return std::nullopt;
    }
    bool left = x < resize_border_px;
    bool right = x >= width - resize_border_px;
    bool top = y < resize_border_px;
    bool bottom = y >= height - resize_border_px;
    // A corner reaches further along both edges than the band, so it is easy to catch.
    bool near_left = x < resize_corner_px;
    bool near_right = x >= width - resize_corner_px;
    bool near_top = y < resize_corner_px;
    bool near_bottom = y >= height - resize_corner_px;
    // Corners are tested before edges because their points also lie in an edge band. With a band
    // of 6 and a reach of 16, (10, 3) is the top left corner, (20, 3) is the top edge and (10, 10)
    // is neither. In a window so small that corners overlap, the first one tested wins.
    if ((top && near_left) || (left && near_top)) {
        return WindowHitArea::ResizeTopLeft;
    }
    if ((top && near_right) || (right && near_top)) {
        return WindowHitArea::ResizeTopRight;
    }
    if ((bottom && near_left) || (left && near_bottom)) {
        return WindowHitArea::ResizeBottomLeft;
    }
    if ((bottom && near_right) || (right && near_bottom)) {
        return WindowHitArea::ResizeBottomRight;
    }
    if (top) {
        return WindowHitArea::ResizeTop;
    }
    if (bottom) {
        return WindowHitArea::ResizeBottom;
    }
    if (left) {
        return WindowHitArea::ResizeLeft;
    }
    if (right) {
        return WindowHitArea::ResizeRight;
    }
    return std::nullopt;
}

WindowHitArea client_frame_hit_test(Point<Pixels> point, Size<Pixels> size, bool edges_resize,
                                    const std::function<WindowHitArea(Point<Pixels>)>& content) {
    // Edges come before the content, so a title bar or button drawn under the band does not take
    // the press there.
    if (edges_resize) {
        if (std::optional<WindowHitArea> edge = resize_area_at(point, size)) {
            return *edge;
        }
    }
    return content ? content(point) : WindowHitArea::Normal;
}

WindowButtonLayout parse_button_layout(std::string_view layout) {
    size_t colon = layout.find(':');
    WindowButtonLayout result;
    // Without a colon the position is npos and substr takes the whole text.
    result.left = frame_buttons_of(layout.substr(0, colon));
    result.right = colon == std::string_view::npos ? std::vector<WindowButton> {}
                                                   : frame_buttons_of(layout.substr(colon + 1));
    // A button named on both sides stays where it is named first.
    std::erase_if(result.right, [&](WindowButton button) {
        return std::ranges::find(result.left, button) != result.left.end();
    });
    return result;
}

// An empty result means the file could not be opened or does not set the key; a key set to nothing
// gives an empty string instead. When the key appears more than once, the last value wins.
std::optional<std::string> read_gtk_decoration_layout(const std::filesystem::path& settings_ini) {
    std::ifstream file(settings_ini);
    if (!file) {
        return std::nullopt;
    }
    std::optional<std::string> layout;
    bool in_settings = false;
    std::string line;
    while (std::getline(file, line)) {
        std::string_view text = frame_trimmed(line);
        if (text.starts_with('[')) {
            // A section header switches reading on or off, so the same key under another section
            // is ignored.
            in_settings = text == "[Settings]";
            continue;
        }
        size_t equals = text.find('=');
        if (!in_settings || equals == std::string_view::npos ||
            frame_trimmed(text.substr(0, equals)) != "gtk-decoration-layout") {
            continue;
        }
        std::string_view value = frame_trimmed(text.substr(equals + 1));
        // Only a matching pair of quotes is removed. The length check keeps a lone quote, which is
        // both first and last character, from being taken for a pair.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        // Copied into a string, because the view points into the line buffer that the next getline
        // overwrites.
        layout = std::string(value);
    }
    return layout;
}

} // namespace ui
