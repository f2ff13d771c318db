#include "velloc/text_boundary.h"

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include "base/utf8.h"

namespace velloc {

namespace {

bool is_one_per_character_script(char32_t c) {
    UErrorCode status = U_ZERO_ERROR;
    UScriptCode script = uscript_getScript(static_cast<UChar32>(c), &status);
    return U_SUCCESS(status) &&
           (script == USCRIPT_HAN || script == USCRIPT_HIRAGANA || script == USCRIPT_KATAKANA);
}

size_t next_char_len(std::string_view text, size_t at) {
    return std::min(base::utf8::char_len(text[at]), text.size() - at);
}

size_t previous_char_start(std::string_view text, size_t at) {
    size_t start = at - 1;
    // A lead byte at most three bytes back; stray continuation bytes count one each.
    for (size_t back = 0; back < 3 && start > 0 && base::utf8::is_continuation(text[start]); ++back) {
        --start;
    }
    if (start + next_char_len(text, start) != at) {
        return at - 1;
    }
    return start;
}

char32_t char_at(std::string_view text, size_t at) {
    return base::utf8::decode(text.substr(at, next_char_len(text, at)));
}

// The run around the character starting at `at` (which lies inside the text).
ByteRange run_around(std::string_view text, size_t at) {
    CharType kind = CharType::from(char_at(text, at));
    size_t end = at + next_char_len(text, at);
    if (kind == CharType::Newline || kind == CharType::Other) {
        return { at, end };
    }
    size_t start = at;
    for (size_t n = 0; n < text_boundary::word_scan_chars && start > 0; ++n) {
        size_t previous = previous_char_start(text, start);
        if (CharType::from(char_at(text, previous)) != kind) {
            break;
        }
        start = previous;
    }
    for (size_t n = 0; n < text_boundary::word_scan_chars && end < text.size(); ++n) {
        if (CharType::from(char_at(text, end)) != kind) {
            break;
        }
        end += next_char_len(text, end);
    }
    return { start, end };
}

} // namespace

CharType CharType::from(char32_t c) {
    if (c == '_') {
        return { Word };
    }
    if (c == '\n' || c == '\r') {
        return { Newline };
    }
    if (c == '\t' || c == 0x0B || c == 0x0C || c == ' ') {
        return { Whitespace };
    }
    if (c < 0x80) {
        bool ascii_word = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        return { ascii_word ? Word : Other };
    }
    if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE)) {
        return { Whitespace };
    }
    uint32_t category = U_GET_GC_MASK(static_cast<UChar32>(c));
    if ((category & (U_GC_L_MASK | U_GC_M_MASK | U_GC_ND_MASK)) != 0 && !is_one_per_character_script(c)) {
        return { Word };
    }
    return { Other };
}

namespace text_boundary {

size_t clip_to_char_start(std::string_view text, size_t offset) {
    offset = std::min(offset, text.size());
    // Back to a lead byte, but never further than one character can reach.
    size_t moved = 0;
    while (offset > 0 && offset < text.size() && base::utf8::is_continuation(text[offset]) && moved < 3) {
        --offset;
        ++moved;
    }
    return offset;
}

std::optional<ByteRange> word_range_at(std::string_view text, size_t offset) {
    size_t at = clip_to_char_start(text, offset);
    if (at == text.size()) {
        return std::nullopt;
    }
    return run_around(text, at);
}

ByteRange line_range_at(std::string_view text, size_t offset) {
    size_t at = clip_to_char_start(text, offset);
    size_t start = at == 0 ? std::string_view::npos : text.rfind('\n', at - 1);
    start = start == std::string_view::npos ? 0 : start + 1;
    size_t end = text.find('\n', at);
    return { start, end == std::string_view::npos ? text.size() : end };
}

} // namespace text_boundary

namespace text::selection {

size_t clip_offset(std::string_view text, size_t offset) {
    if (text.empty()) {
        return 0;
    }
    if (offset >= text.size()) {
        return previous_char_start(text, text.size());
    }
    return text_boundary::clip_to_char_start(text, offset);
}

std::optional<ByteRange> word_range_at(std::string_view text, size_t offset) {
    if (text.empty()) {
        return std::nullopt;
    }
    return run_around(text, clip_offset(text, offset));
}

} // namespace text::selection

} // namespace velloc
