// Typing with auto-closed pairs: which closer a typed opener gets, when a typed closer steps over
// one already there, and the text tests these decisions share with Backspace and Enter.

#include <algorithm>

#include "base/utf8.h"
#include "velloc/input/input_state.h"

namespace velloc {

namespace {

bool excluded(const ClosingPair& pair, SyntaxContext context) {
    return std::find(pair.not_in.begin(), pair.not_in.end(), context) != pair.not_in.end();
}

} // namespace

// Counts the backslashes directly before the offset; an odd count means escaped. Two backslashes
// before a quote escape each other, so the quote is not escaped, while a third one escapes it.
bool InputBaseState::is_escaped_at(size_t offset) const {
    size_t count = 0;
    for (auto chars = m_text.reversed_chars_at(std::min(offset, m_text.len())); auto c = chars.next();) {
        if (*c != U'\\') {
            break;
        }
        ++count;
    }
    return count % 2 == 1;
}

// The length test comes first so that the subtraction cannot wrap below zero. An empty text
// matches at any character boundary, which one-character openers rely on in `auto_close_target`.
bool InputBaseState::text_before_matches(size_t offset, std::string_view text) const {
    if (offset < text.size() || offset > m_text.len() || !m_text.is_char_boundary(offset - text.size())) {
        return false;
    }
    return m_text.to_string({ offset - text.size(), offset }) == text;
}

bool InputBaseState::text_after_matches(size_t offset, std::string_view text) const {
    size_t end = offset + text.size();
    if (end > m_text.len() || !m_text.is_char_boundary(offset) || !m_text.is_char_boundary(end)) {
        return false;
    }
    return m_text.to_string({ offset, end }) == text;
}

// Returns the closer for a single typed character that is not in the text yet. Pairs are tried in
// order, and a pair that fails a test gives way to the next.
std::optional<std::string> InputBaseState::auto_close_target(std::string_view typed) const {
    auto language = layout_mode.language_config();
    if (!layout_mode.auto_close() || !language || typed.empty() ||
        base::utf8::char_len(typed[0]) != typed.size()) {
        return std::nullopt;
    }
    size_t caret = selections.active().head();
    // A closer is added at the end of the text, before white space or before a listed character,
    // so typing an opener in front of a word leaves the word alone.
    if (auto next = RopeExt::char_at(m_text, caret)) {
        std::string next_text;
        base::utf8::append(next_text, *next);
        if (!is_white_space(*next) && language->auto_close_before.find(next_text) == std::string::npos) {
            return std::nullopt;
        }
    }
    for (const ClosingPair& pair : language->closing_pairs()) {
        if (!pair.open.ends_with(typed)) {
            continue;
        }
        // The part of the opener that must already be there. For a three-quote opener typed at
        // caret 5, two quotes must stand before it and the opener starts at 3.
        std::string_view head = std::string_view(pair.open).substr(0, pair.open.size() - typed.size());
        if (!text_before_matches(caret, head)) {
            continue;
        }
        size_t start = caret - head.size();
        // With equal opener and closer the typed character may be closing something. After a
        // backslash, a letter, a digit or an underscore it gets no partner, so the apostrophe in
        // "don't" stays single.
        if (pair.open == pair.close) {
            if (is_escaped_at(start)) {
                continue;
            }
            auto previous = m_text.reversed_chars_at(start).next();
            if (previous && (is_alphanumeric(*previous) || *previous == U'_')) {
                continue;
            }
        }
        // Either source of syntax context can rule the pair out at the opener's start.
        if (excluded(pair, m_hooks->editing_syntax_context(*this, start)) ||
            excluded(pair, layout_mode.syntax_context_at(m_text, start))) {
            continue;
        }
        return std::string(pair.close);
    }
    return std::nullopt;
}

// Returns the caret position after the closer character already there, or nothing if the character
// should be inserted.
std::optional<size_t> InputBaseState::skip_over_target(std::string_view typed) const {
    auto language = layout_mode.language_config();
    if (!layout_mode.auto_close() || !language || typed.empty() ||
        base::utf8::char_len(typed[0]) != typed.size()) {
        return std::nullopt;
    }
    size_t caret = selections.active().head();
    SyntaxContext context = layout_mode.syntax_context_at(m_text, caret);
    for (const ClosingPair& pair : language->closing_pairs()) {
        std::string_view close = pair.close;
        for (size_t n = 0; n < close.size(); n += base::utf8::char_len(close[n])) {
            std::string_view rest = close.substr(n);
            if (!rest.starts_with(typed) || !text_before_matches(caret, close.substr(0, n)) ||
                !text_after_matches(caret, rest)) {
                continue;
            }
            size_t start = caret - n;
            bool remembered = layout_mode.auto_closed_pairs().contains_closer(start, 0, close.size());
            // A remembered auto-closed pair may be stepped over in any context. Otherwise an
            // excluded context refuses it, except for equal quotes inside a string, where the
            // caret stands just before the closing quote.
            if (!remembered && excluded(pair, context) &&
                !(context == SyntaxContext::String && pair.open == pair.close)) {
                continue;
            }
            if (!is_escaped_at(start)) {
                return caret + typed.size();
            }
        }
    }
    return std::nullopt;
}

// Gives the range that removes opener and closer together: with "(" before cursor 5 and ")" after
// it, 4..6. An escaped opener is refused even for a remembered pair; a remembered pair skips the
// syntax test.
std::optional<ByteRange> InputBaseState::backspace_pair_range(size_t cursor, const ClosingPair& pair) const {
    if (pair.open.empty() || pair.close.empty() || !text_before_matches(cursor, pair.open) ||
        !text_after_matches(cursor, pair.close)) {
        return std::nullopt;
    }
    size_t start = cursor - pair.open.size();
    ByteRange range { start, cursor + pair.close.size() };
    if (is_escaped_at(start)) {
        return std::nullopt;
    }
    AutoClosedPair remembered { { start, cursor }, { cursor, range.end } };
    if (layout_mode.auto_closed_pairs().contains(remembered)) {
        return range;
    }
    if (excluded(pair, layout_mode.syntax_context_at(m_text, start))) {
        return std::nullopt;
    }
    return range;
}

} // namespace velloc
