/*
 * Pure helpers between a caller's loose offsets, rows and positions and a rope that is asked only
 * about values already brought into range. Offsets are cut to the text's length and snapped to a
 * character boundary by clip_offset, and the point, position, word and replace helpers build on
 * it. Positions count characters by subtracting the character index at the line's start. The three
 * classifiers at the top answer ASCII directly and leave the rest to ICU, and word_range walks
 * outwards with is_word_char.
 */
#include "velloc/input/rope_ext.h"

#include <algorithm>

#include <unicode/uchar.h>

#include "base/utf8.h"

namespace velloc {

bool is_alphanumeric(char32_t c) {
    if (c < 0x80) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    }
    auto code = static_cast<UChar32>(c);
    // Alphabetic alone would miss digits of other scripts and signs such as ½, which carry a
    // numeric type instead.
    return u_hasBinaryProperty(code, UCHAR_ALPHABETIC) ||
           u_getIntPropertyValue(code, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool is_word_char(char32_t c) {
    return c == '_' || is_alphanumeric(c);
}

bool is_white_space(char32_t c) {
    if (c < 0x80) {
        // The range from tab to carriage return also takes in line feed, vertical tab and form
        // feed.
        return c == ' ' || (c >= '\t' && c <= '\r');
    }
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

size_t RopeExt::clip_offset(const rope::Rope& text, size_t offset, rope::Bias bias) {
    return text.clip_offset(std::min(offset, text.len()), bias);
}

rope::Rope RopeExt::slice_line(const rope::Rope& text, size_t row) {
    if (row >= text.line_count()) {
        return {};
    }
    return text.slice({ text.line_start(row), text.line_end_offset(row) });
}

size_t RopeExt::line_end_offset(const rope::Rope& text, size_t row) {
    return row >= text.line_count() ? text.len() : text.line_end_offset(row);
}

rope::Point RopeExt::offset_to_point(const rope::Rope& text, size_t offset) {
    return text.offset_to_point(clip_offset(text, offset, rope::Bias::Left));
}

ProtocolPosition RopeExt::offset_to_position(const rope::Rope& text, size_t offset) {
    rope::Point point = offset_to_point(text, offset);
    size_t start = text.line_start(point.row);
    // Both indices count from the start of the text, so their difference is the character within
    // the line. In "aé b", offset 3 lies after two characters and gives 2, and offset 2, inside é,
    // was clipped left to 1 and gives 1.
    size_t chars = text.offset_to_char_index(start + point.column) - text.offset_to_char_index(start);
    return { point.row, static_cast<uint32_t>(chars) };
}

size_t RopeExt::position_to_offset(const rope::Rope& text, ProtocolPosition position) {
    if (position.line >= text.line_count()) {
        return text.len();
    }
    size_t start = text.line_start(position.line);
    size_t end = text.line_end_offset(position.line);
    size_t first = text.offset_to_char_index(start);
    size_t line_chars = text.offset_to_char_index(end) - first;
    // A character past the line's end stops at that end instead of running into the next line.
    return text.char_index_to_offset(first + std::min<size_t>(position.character, line_chars));
}

size_t RopeExt::char_index_to_offset(const rope::Rope& text, size_t index) {
    return text.char_index_to_offset(index);
}

size_t RopeExt::offset_to_char_index(const rope::Rope& text, size_t offset) {
    // Clipping right counts a character that the offset cuts as passed: offset 2 in "aé" gives 2,
    // not 1.
    return text.offset_to_char_index(clip_offset(text, offset, rope::Bias::Right));
}

std::optional<char32_t> RopeExt::char_at(const rope::Rope& text, size_t offset) {
    // The length is tested first, so the boundary question is put only to offsets inside the text.
    if (offset >= text.len() || !text.is_char_boundary(offset)) {
        return std::nullopt;
    }
    return text.chars_at(offset).next();
}

// Grows both ways from the offset, so an offset just behind a word still finds it: in "ab cd",
// offset 2 is the space and gives 0 to 2. With no word character on either side there is no range.
std::optional<ByteRange> RopeExt::word_range(const rope::Rope& text, size_t offset) {
    if (offset >= text.len()) {
        return std::nullopt;
    }
    offset = clip_offset(text, offset, rope::Bias::Left);
    size_t start = offset;
    for (auto chars = text.reversed_chars_at(offset); auto c = chars.next();) {
        if (!is_word_char(*c)) {
            break;
        }
        start -= base::utf8::encoded_len(*c);
    }
    size_t end = offset;
    for (auto chars = text.chars_at(offset); auto c = chars.next();) {
        if (!is_word_char(*c)) {
            break;
        }
        end += base::utf8::encoded_len(*c);
    }
    if (start == end) {
        return std::nullopt;
    }
    return ByteRange { start, end };
}

void RopeExt::replace(rope::Rope& text, ByteRange range, std::string_view new_text) {
    size_t start = clip_offset(text, range.start, rope::Bias::Left);
    // A reversed range becomes an insertion at its start: 5 to 2 turns into 5 to 5.
    size_t end = std::max(start, clip_offset(text, range.end, rope::Bias::Right));
    text.replace({ start, end }, new_text);
}

void RopeExt::replace(rope::Rope& text, ByteRange range, const rope::Rope& new_text) {
    size_t start = clip_offset(text, range.start, rope::Bias::Left);
    size_t end = std::max(start, clip_offset(text, range.end, rope::Bias::Right));
    if (start == 0 && end == text.len()) {
        text = new_text;
        return;
    }
    // The result is put together in a rope of its own and assigned last, because both slices read
    // the old text.
    rope::Rope joined = text.slice({ 0, start });
    joined.append(new_text);
    joined.append(text.slice({ end, text.len() }));
    text = std::move(joined);
}

} // namespace velloc
