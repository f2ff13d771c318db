#include "velloc/input/text_boundary.h"

#include <algorithm>
#include <memory>
#include <string>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utext.h>

#include "base/error.h"
#include "base/utf8.h"
#include "velloc/text_boundary.h"

namespace velloc {

namespace text_boundary {

namespace {

// Word segmentation looks a few characters past a boundary; a segment that ends this close to
// the end of a window of text is measured again with a wider window.
constexpr size_t lookahead_bytes = 64;
constexpr size_t first_window_bytes = 192;

// One word iterator for the main thread; creating one loads ICU's rules.
icu::BreakIterator& word_iterator() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !it) {
            base::fatal("ICU word break iterator is unavailable");
        }
        return it;
    }();
    return *iterator;
}

icu::BreakIterator& character_iterator() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !it) {
            base::fatal("ICU character break iterator is unavailable");
        }
        return it;
    }();
    return *iterator;
}

bool all_white_space(std::string_view segment) {
    size_t i = 0;
    while (i < segment.size()) {
        size_t len = std::min(base::utf8::char_len(segment[i]), segment.size() - i);
        if (!is_white_space(base::utf8::decode(segment.substr(i, len)))) {
            return false;
        }
        i += len;
    }
    return true;
}

bool is_regional_indicator(char32_t c) {
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

// Characters ICU segments with a dictionary (Han, kana, Hangul, and the scripts of Thai, Lao,
// Khmer and Myanmar): where a run of them breaks depends on the whole run, so a window of text
// must never cut one.
bool is_dictionary_char(char32_t c) {
    if (c < 0x0E00) {
        return false;
    }
    auto cp = static_cast<UChar32>(c);
    if (u_getIntPropertyValue(cp, UCHAR_LINE_BREAK) == U_LB_COMPLEX_CONTEXT) {
        return true;
    }
    UErrorCode status = U_ZERO_ERROR;
    UScriptCode script = uscript_getScript(cp, &status);
    return script == USCRIPT_HAN || script == USCRIPT_HIRAGANA || script == USCRIPT_KATAKANA ||
           script == USCRIPT_HANGUL || c == 0x30FC || c == 0xFF70 || c == 0xFF9E || c == 0xFF9F;
}

// Whether a window of text may start (or end) at `pos`: a grapheme boundary that cuts no run of
// dictionary characters. Regional indicators pair up from the start of their run, however long.
bool is_window_edge(const rope::Rope& text, size_t pos) {
    if (pos == 0 || pos >= text.len()) {
        return true;
    }
    std::optional<char32_t> at = text.chars_at(pos).next();
    auto back = text.reversed_chars_at(pos);
    std::optional<char32_t> before = back.next();
    if (!at || !before) {
        return true;
    }
    if (is_dictionary_char(*at) && is_dictionary_char(*before)) {
        return false;
    }
    if (is_regional_indicator(*at) && is_regional_indicator(*before)) {
        size_t run = 1;
        while (auto c = back.next()) {
            if (!is_regional_indicator(*c)) {
                break;
            }
            ++run;
        }
        return run % 2 == 0;
    }
    // Other clusters are short: a little context either side settles them.
    constexpr size_t context_bytes = 64;
    size_t start = text.clip_offset(pos > context_bytes ? pos - context_bytes : 0, rope::Bias::Left);
    size_t end = text.clip_offset(std::min(text.len(), pos + context_bytes), rope::Bias::Right);
    std::string slice = text.to_string({ start, end });
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, slice.data(), static_cast<int64_t>(slice.size()), &status);
    if (U_FAILURE(status)) {
        return true;
    }
    icu::BreakIterator& it = character_iterator();
    it.setText(utext, status);
    bool boundary = U_FAILURE(status) || it.isBoundary(static_cast<int32_t>(pos - start));
    utext_close(utext);
    return boundary;
}

// The nearest offset at or before (after) `pos` where a window of text may start (end).
size_t window_edge_before(const rope::Rope& text, size_t pos) {
    while (!is_window_edge(text, pos)) {
        pos = text.clip_offset(pos - 1, rope::Bias::Left);
    }
    return pos;
}

size_t window_edge_after(const rope::Rope& text, size_t pos) {
    while (!is_window_edge(text, pos)) {
        pos = text.clip_offset(pos + 1, rope::Bias::Right);
    }
    return pos;
}

// Walks the word segments of `window` with ICU, first to last or last to first, until `take`
// returns true for one (given its start and end); answers what `take` answered.
template<typename F> bool walk_segments(std::string_view window, bool backwards, F take) {
    UErrorCode status = U_ZERO_ERROR;
    UText* text = utext_openUTF8(nullptr, window.data(), static_cast<int64_t>(window.size()), &status);
    if (U_FAILURE(status)) {
        return false;
    }
    icu::BreakIterator& it = word_iterator();
    it.setText(text, status);
    bool taken = false;
    if (!backwards) {
        for (int32_t a = it.first(), b = it.next(); b != icu::BreakIterator::DONE && !taken;
             a = b, b = it.next()) {
            taken = take(static_cast<size_t>(a), static_cast<size_t>(b));
        }
    } else {
        for (int32_t b = it.last(), a = it.previous(); a != icu::BreakIterator::DONE && !taken;
             b = a, a = it.previous()) {
            taken = take(static_cast<size_t>(a), static_cast<size_t>(b));
        }
    }
    utext_close(text);
    return taken;
}

} // namespace

CharClass char_class(char32_t c) {
    switch (CharType::from(c).value) {
    case CharType::Word:
        return CharClass::Word;
    case CharType::Whitespace:
        return CharClass::Whitespace;
    case CharType::Newline:
        return CharClass::LineBreak;
    case CharType::Other:
        break;
    }
    return CharClass::Other;
}

ByteRange word_range_from_chars(size_t q, char32_t c, const std::vector<char32_t>& before,
                                const std::vector<char32_t>& after) {
    CharClass cls = char_class(c);
    auto joins = [cls](char32_t next) {
        CharClass other = char_class(next);
        return (cls == CharClass::Word && other == CharClass::Word) ||
               (cls == CharClass::Whitespace && other == CharClass::Whitespace);
    };
    size_t start = q;
    for (char32_t b : before) {
        if (!joins(b)) {
            break;
        }
        start -= base::utf8::encoded_len(b);
    }
    size_t end = q + base::utf8::encoded_len(c);
    for (char32_t a : after) {
        if (!joins(a)) {
            break;
        }
        end += base::utf8::encoded_len(a);
    }
    return { start, end };
}

namespace {

bool is_ascii_word(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool is_ascii_blank(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0x0B || c == 0x0C;
}

// Characters that may join letters or digits on both sides of them (UAX #29 MidLetter,
// MidNumLet, MidNum): whether they do depends on what follows, so ICU decides.
bool is_ascii_mid(unsigned char c) {
    return c == '.' || c == '\'' || c == ':' || c == ',' || c == ';';
}

// The common case of plain ASCII without ICU: white space, then a run of letters, digits and
// underscores that ends at white space or at punctuation that never joins, or one punctuation
// character. None where only the full rules can tell.
std::optional<size_t> ascii_next_word_end(std::string_view window, bool reaches_end) {
    size_t i = 0;
    while (i < window.size() && is_ascii_blank(static_cast<unsigned char>(window[i]))) {
        ++i;
    }
    if (i == window.size() || static_cast<unsigned char>(window[i]) >= 0x80) {
        return std::nullopt;
    }
    auto ends_cleanly = [&](size_t at) {
        if (at == window.size()) {
            return reaches_end;
        }
        auto c = static_cast<unsigned char>(window[at]);
        return c < 0x80 && !is_ascii_word(c) && !is_ascii_mid(c);
    };
    if (!is_ascii_word(static_cast<unsigned char>(window[i]))) {
        // Punctuation stands alone unless combining marks follow it.
        bool alone = i + 1 == window.size() ? reaches_end : static_cast<unsigned char>(window[i + 1]) < 0x80;
        return alone ? std::optional(i + 1) : std::nullopt;
    }
    size_t end = i;
    while (end < window.size() && is_ascii_word(static_cast<unsigned char>(window[end]))) {
        ++end;
    }
    return ends_cleanly(end) ? std::optional(end) : std::nullopt;
}

} // namespace

size_t next_word_end(const rope::Rope& text, size_t offset) {
    rope::ForwardReader reader(text);
    return next_word_end(text, offset, reader);
}

size_t next_word_end(const rope::Rope& text, size_t offset, rope::ForwardReader& reader) {
    size_t len = text.len();
    {
        constexpr size_t fast_window_bytes = 64;
        size_t end = std::min(len, offset + fast_window_bytes);
        std::string_view bytes = reader.bytes(offset, end);
        bool on_boundary = bytes.empty() || (static_cast<unsigned char>(bytes[0]) & 0xC0) != 0x80;
        if (on_boundary) {
            if (auto found = ascii_next_word_end(bytes, end == len)) {
                return offset + *found;
            }
        }
    }
    offset = text.clip_offset(offset, rope::Bias::Left);
    // Segmenting from the caret would split a flag or a run of Han or Thai where the whole text
    // does not: the window starts where the text may be cut, and segments end past the caret.
    size_t from = window_edge_before(text, offset);
    size_t caret = offset - from;
    for (size_t window = first_window_bytes;; window *= 4) {
        size_t end = text.clip_offset(std::min(len, offset + window), rope::Bias::Right);
        if (!is_window_edge(text, end)) {
            continue;
        }
        bool reaches_end = end == len;
        std::string slice = text.to_string({ from, end });
        std::optional<size_t> found;
        bool grow = false;
        walk_segments(slice, false, [&](size_t a, size_t b) {
            if (b <= caret) {
                return false;
            }
            if (!reaches_end && b + lookahead_bytes > slice.size()) {
                grow = true;
                return true;
            }
            a = std::max(a, caret);
            if (!all_white_space(std::string_view(slice).substr(a, b - a))) {
                found = from + b;
                return true;
            }
            return false;
        });
        if (found) {
            return *found;
        }
        if (!grow && reaches_end) {
            return len;
        }
    }
}

size_t previous_word_start(const rope::Rope& text, size_t offset) {
    offset = text.clip_offset(std::min(offset, text.len()), rope::Bias::Left);
    size_t to = window_edge_after(text, offset);
    for (size_t window = first_window_bytes;; window *= 4) {
        size_t start = text.clip_offset(offset > window ? offset - window : 0, rope::Bias::Left);
        // A window starting inside a flag pairs the wrong regional indicators, and one cutting a
        // run of Han or Thai segments it otherwise than the whole text would: widen it.
        if (!is_window_edge(text, start)) {
            continue;
        }
        bool reaches_start = start == 0;
        std::string slice = text.to_string({ start, to });
        size_t caret = offset - start;
        std::optional<size_t> found;
        bool grow = false;
        walk_segments(slice, true, [&](size_t a, size_t b) {
            if (a >= caret) {
                return false;
            }
            if (!reaches_start && a < lookahead_bytes) {
                grow = true;
                return true;
            }
            b = std::min(b, caret);
            if (!all_white_space(std::string_view(slice).substr(a, b - a))) {
                found = start + a;
                return true;
            }
            return false;
        });
        if (found) {
            return *found;
        }
        if (!grow && reaches_start) {
            return 0;
        }
    }
}

} // namespace text_boundary

std::optional<ByteRange> TextSelector::word_range(const rope::Rope& text, size_t offset) {
    size_t q = text.clip_offset(std::min(offset, text.len()), rope::Bias::Left);
    auto chars = text.chars_at(q);
    std::optional<char32_t> c = chars.next();
    if (!c) {
        return std::nullopt;
    }
    std::vector<char32_t> after;
    while (after.size() < text_boundary::click_scan_chars) {
        auto next = chars.next();
        if (!next) {
            break;
        }
        after.push_back(*next);
    }
    std::vector<char32_t> before;
    auto back = text.reversed_chars_at(q);
    while (before.size() < text_boundary::click_scan_chars) {
        auto prev = back.next();
        if (!prev) {
            break;
        }
        before.push_back(*prev);
    }
    return text_boundary::word_range_from_chars(q, *c, before, after);
}

ByteRange TextSelector::line_range(const rope::Rope& text, size_t offset) {
    size_t q = text.clip_offset(std::min(offset, text.len()), rope::Bias::Left);
    size_t row = RopeExt::offset_to_point(text, q).row;
    return { text.line_start(row), text.line_end_offset(row) };
}

} // namespace velloc
