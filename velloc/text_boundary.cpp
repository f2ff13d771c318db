/*
 * Finds the word or line around a byte offset by classifying characters and growing a range both
 * ways. An offset is first moved onto a character start, then run_around compares neighbours with
 * the character there. ASCII word bytes are skipped in blocks of 16 where SSE2 is available, and a
 * scalar scan finishes the run under the same character budget. The two word_range_at functions
 * differ only in how they treat the end of the text. Malformed UTF-8 is stepped over in bounded
 * moves.
 */
#include "velloc/text_boundary.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include "base/utf8.h"

namespace velloc {

namespace {

// If the script lookup fails the answer is false, and a letter then joins ordinary words.
bool is_one_per_character_script(char32_t c) {
    UErrorCode status = U_ZERO_ERROR;
    UScriptCode script = uscript_getScript(static_cast<UChar32>(c), &status);
    return U_SUCCESS(status) &&
           (script == USCRIPT_HAN || script == USCRIPT_HIRAGANA || script == USCRIPT_KATAKANA);
}

// Clamped so that a sequence cut off by the end of the text stays inside it. The offset must be
// below the text size.
size_t next_char_len(std::string_view text, size_t at) {
    return std::min(base::utf8::char_len(text[at]), text.size() - at);
}

// Needs an offset above zero. In "é", offset 2 steps back to 0, whose two bytes end exactly at 2.
// When the character found does not end there, the byte before the offset is a stray one and is
// taken alone.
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

#if defined(__SSE2__)
// One bit per byte of the 16 at `p`: set for the ASCII word characters (letters, digits, "_").
// Bytes from 0x80 up compare as negative and so never match.
uint32_t ascii_word_mask16(const char* p) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i digit =
        _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
    // Setting this bit maps A to Z onto a to z and brings no other byte into that range. The
    // underscore becomes 0x7F, which is why it has its own test.
    __m128i folded = _mm_or_si128(v, _mm_set1_epi8(0x20));
    __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(folded, _mm_set1_epi8('a' - 1)),
                                   _mm_cmplt_epi8(folded, _mm_set1_epi8('z' + 1)));
    __m128i underscore = _mm_cmpeq_epi8(v, _mm_set1_epi8('_'));
    return uint32_t(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(digit, letter), underscore)));
}
#endif

// Skips whole blocks of ASCII word bytes after `end`, at most `budget` characters; the
// character by character scan takes over where a block holds anything else.
void skip_ascii_word_forward(std::string_view text, size_t& end, size_t& budget) {
#if defined(__SSE2__)
    // Each matched byte is one character, so the run length is taken from both position and
    // budget. A full block needs 16 left in each.
    while (budget >= 16 && text.size() - end >= 16) {
        uint32_t mask = ascii_word_mask16(text.data() + end);
        // Bit 0 is the first byte, so the trailing ones count the leading word bytes: "abc " at
        // the front of a block gives 3.
        size_t run = size_t(std::countr_one(mask & 0xFFFFU));
        end += run;
        budget -= run;
        if (run < 16) {
            return;
        }
    }
#else
    (void)text;
    (void)end;
    (void)budget;
#endif
}

// The same backwards from `start`.
void skip_ascii_word_backward(std::string_view text, size_t& start, size_t& budget) {
#if defined(__SSE2__)
    while (budget >= 16 && start >= 16) {
        uint32_t mask = ascii_word_mask16(text.data() + start - 16);
        // The top bit is the byte just before the start. The cast to 16 bits matters, because the
        // upper half of the 32-bit mask is zero and would end the count at once.
        size_t run = size_t(std::countl_one(uint16_t(mask)));
        start -= run;
        budget -= run;
        if (run < 16) {
            return;
        }
    }
#else
    (void)text;
    (void)start;
    (void)budget;
#endif
}

// The run around the character starting at `at` (which lies inside the text).
ByteRange run_around(std::string_view text, size_t at) {
    CharType kind = CharType::from(char_at(text, at));
    size_t end = at + next_char_len(text, at);
    if (kind == CharType::Newline || kind == CharType::Other) {
        return { at, end };
    }
    size_t start = at;
    // Each side has its own budget, so a run holds at most 128 + 1 + 128 = 257 characters.
    size_t back_budget = text_boundary::word_scan_chars;
    size_t ahead_budget = text_boundary::word_scan_chars;
    if (kind == CharType::Word) {
        skip_ascii_word_backward(text, start, back_budget);
        skip_ascii_word_forward(text, end, ahead_budget);
    }
    // Continues with whatever budget the block skip left. A partial block may have stopped at a
    // non-ASCII letter that still belongs to the word.
    for (size_t n = 0; n < back_budget && start > 0; ++n) {
        size_t previous = previous_char_start(text, start);
        if (CharType::from(char_at(text, previous)) != kind) {
            break;
        }
        start = previous;
    }
    for (size_t n = 0; n < ahead_budget && end < text.size(); ++n) {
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
    // Must agree with ascii_word_mask16, or results would depend on whether the block skip ran.
    if (c < 0x80) {
        bool ascii_word = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        return { ascii_word ? Word : Other };
    }
    if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE)) {
        return { Whitespace };
    }
    uint32_t category = U_GET_GC_MASK(static_cast<UChar32>(c));
    // Only decimal digits count among numbers, so a superscript two is Other. Han and kana fall
    // through to Other, which makes run_around return them singly; Hangul stays Word.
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
    // An offset equal to the text size is left alone, since there is no byte to inspect.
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
    // The search starts before the offset, so a break belongs to the line it ends. In "ab\ncd",
    // offset 2 gives 0 to 2 and offset 4 gives 3 to 5. Offset 0 is handled apart because
    // subtracting one would wrap.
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
        // In "aé", which has three bytes, any offset from 3 up becomes 1.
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
