#include "ui/text/line_wrapper.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "ui/text/advance_table.h"
#include "ui/text/segmenter.h"
#include "ui/text/text_system.h"

namespace ui {

namespace {

// Tab stops every eight spaces, as Pango places them when the row is shaped.
constexpr float spaces_per_tab = 8;

// One indivisible piece of the line: a grapheme or an element.
struct Unit {
    size_t ix { 0 };
    float width { 0 };
    bool break_before { false };
    bool is_space { false };
    bool is_tab { false };
};

// The code point at `offset` and its length; an invalid byte is U+FFFD, one byte long.
std::pair<char32_t, size_t> decode_utf8(std::string_view text, size_t offset) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(offset);
    if (lead < 0x80) {
        return { lead, 1 };
    }
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || offset + length > text.size()) {
        return { 0xFFFD, 1 };
    }
    char32_t code = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(offset + i) & 0xC0) != 0x80) {
            return { 0xFFFD, 1 };
        }
        code = (code << 6) | (byte(offset + i) & 0x3F);
    }
    return { code, length };
}

} // namespace

LineWrapper::LineWrapper(TextSystem& text_system, FontId font, Pixels font_size)
    : m_text_system(&text_system), m_font(font), m_font_size(font_size),
      m_advances(&text_system.advance_table(font, font_size.value)) {}

float LineWrapper::advance(char32_t character) {
    if (character < 128) {
        float& slot = m_advances->ascii[character];
        if (std::isnan(slot)) {
            slot = m_text_system->measure_advance(m_font, m_font_size.value, character);
        }
        return slot;
    }
    auto [it, inserted] = m_advances->others.try_emplace(character, 0.0f);
    if (inserted) {
        it->second = m_text_system->measure_advance(m_font, m_font_size.value, character);
    }
    return it->second;
}

std::vector<LineWrapper::Boundary> LineWrapper::wrap_line(std::span<const LineFragment> fragments,
                                                          Pixels wrap_width,
                                                          std::optional<std::string_view> continues_indent) {
    Segmenter& segmenter = m_text_system->segmenter();
    std::vector<Unit> units;
    std::vector<size_t> graphemes;
    std::vector<size_t> breaks;
    std::string joined;
    size_t offset = 0;

    // Consecutive text fragments are one stretch of text for the break rules.
    for (size_t f = 0; f < fragments.size();) {
        const LineFragment& fragment = fragments[f];
        if (fragment.kind == LineFragment::Kind::Element) {
            units.push_back(Unit { .ix = offset, .width = fragment.width.value, .break_before = offset > 0 });
            offset += fragment.len;
            ++f;
            continue;
        }
        std::string_view text = fragment.text;
        size_t next = f + 1;
        if (next < fragments.size() && fragments[next].kind == LineFragment::Kind::Text) {
            joined.clear();
            for (; f < fragments.size() && fragments[f].kind == LineFragment::Kind::Text; ++f) {
                joined += fragments[f].text;
            }
            text = joined;
        } else {
            f = next;
        }
        if (text.empty()) {
            continue;
        }
        segmenter.grapheme_starts(text, graphemes);
        segmenter.line_breaks(text, breaks);
        size_t b = 0;
        for (size_t g = 0; g < graphemes.size(); ++g) {
            size_t start = graphemes[g];
            size_t end = g + 1 < graphemes.size() ? graphemes[g + 1] : text.size();
            while (b < breaks.size() && breaks[b] < start) {
                ++b;
            }
            Unit unit { .ix = offset + start };
            // After an element a row may always start; inside text, where UAX #14 allows.
            unit.break_before = start == 0 ? offset > 0 : (b < breaks.size() && breaks[b] == start);
            for (size_t i = start; i < end;) {
                auto [code, length] = decode_utf8(text, i);
                unit.width += advance(code);
                i += length;
            }
            unit.is_tab = end - start == 1 && text[start] == '\t';
            unit.is_space = unit.is_tab || (end - start == 1 && text[start] == ' ');
            units.push_back(unit);
        }
        offset += text.size();
    }
    size_t line_len = offset;

    float tab_width = advance(' ') * spaces_per_tab;
    auto width_at = [&](const Unit& unit, float x, float row_origin) {
        if (!unit.is_tab) {
            return unit.width;
        }
        if (tab_width <= 0) {
            return 0.0f;
        }
        float column = x - row_origin;
        return (std::floor(column / tab_width) + 1) * tab_width - column;
    };

    // Continuation rows repeat the line's indentation when it takes less than half a row.
    uint32_t indent_chars = 0;
    float indent_width = 0;
    if (continues_indent) {
        for (char c : *continues_indent) {
            Unit unit { .width = advance(char32_t(c)), .is_space = true, .is_tab = c == '\t' };
            indent_width += width_at(unit, indent_width, 0);
            ++indent_chars;
        }
    } else {
        for (const auto& unit : units) {
            if (!unit.is_space) {
                break;
            }
            indent_width += width_at(unit, indent_width, 0);
            ++indent_chars;
        }
    }
    if (!(indent_width < wrap_width.value * 0.5f)) {
        indent_chars = 0;
        indent_width = 0;
    }

    std::vector<Boundary> boundaries;
    size_t row_start = 0;
    float row_origin = continues_indent ? indent_width : 0;
    float x = row_origin;
    constexpr size_t no_break = SIZE_MAX;
    size_t last_break = no_break;
    for (size_t i = 0; i < units.size(); ++i) {
        const Unit& unit = units[i];
        bool inside = unit.ix > row_start && unit.ix < line_len;
        if (unit.break_before && inside) {
            last_break = i;
        }
        float width = width_at(unit, x, row_origin);
        // Spaces hang past the edge; anything else that does not fit starts a new row, at
        // the last break opportunity of this row or, in a word wider than the row, here.
        if (!unit.is_space && inside && x + width > wrap_width.value) {
            size_t row_first = last_break == no_break ? i : last_break;
            row_start = units[row_first].ix;
            boundaries.push_back(Boundary { row_start, indent_chars });
            row_origin = indent_width;
            x = indent_width;
            last_break = no_break;
            i = row_first - 1; // walk the carried units again on the new row
            continue;
        }
        x += width;
    }
    return boundaries;
}

} // namespace ui
