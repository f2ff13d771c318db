#pragma once

// Soft wrapping of one line at a width. The line is given as fragments: text, and fixed-
// width elements (inline tokens) that are never split. The answer is the byte offsets at
// which new rows start, each with the hanging indent (in characters) of the row it starts.
//
// Rows break at line-break opportunities (UAX #14, through ICU) and around elements; a
// word wider than a row is broken between graphemes. Spaces at the end of a row hang past
// the width rather than wrap. Characters are measured with per-character advances cached
// in the text system, so a wrapper is cheap to make and can be thrown away after a call.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "ui/geometry/geometry.h"
#include "ui/text/font.h"

namespace ui {

class TextSystem;
struct AdvanceTable;

struct LineFragment {
    enum class Kind { Text, Element };

    Kind kind { Kind::Text };
    std::string_view text;
    Pixels width;     // elements only
    size_t len { 0 }; // bytes the element stands for in the line

    static LineFragment text_fragment(std::string_view text) { return { Kind::Text, text, {}, text.size() }; }
    static LineFragment element(Pixels width, size_t len_utf8) {
        return { Kind::Element, {}, width, len_utf8 };
    }
};

class LineWrapper {
public:
    struct Boundary {
        size_t ix { 0 };            // byte index into the concatenated fragments
        uint32_t next_indent { 0 }; // leading spaces and tabs repeated on the row it starts

        bool operator==(const Boundary&) const = default;
    };

    // Boundaries are strictly increasing, lie strictly inside the line, on character and
    // grapheme boundaries, and never inside an element.
    // `continues_indent`: the fragments are the rest of a line from the start of one of its
    // continuation rows, and this is the line's leading white space; the first row is then
    // wrapped as that continuation row is, so a long line can be re-wrapped from any row.
    std::vector<Boundary> wrap_line(std::span<const LineFragment> fragments, Pixels wrap_width,
                                    std::optional<std::string_view> continues_indent = std::nullopt);

    FontId font_id() const { return m_font; }
    Pixels font_size() const { return m_font_size; }

private:
    friend class TextSystem;
    LineWrapper(TextSystem& text_system, FontId font, Pixels font_size);

    float advance(char32_t character);

    TextSystem* m_text_system { nullptr };
    FontId m_font;
    Pixels m_font_size;
    AdvanceTable* m_advances { nullptr };
};

} // namespace ui
