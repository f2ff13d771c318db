#include "velloc/text/format/math_spans.h"

#include "velloc/text/format/byte_scan.h"

#include <utility>

namespace velloc::markdown {

namespace {

size_t run_length(const char* text, size_t size, size_t at) {
    size_t n = 0;
    while (at + n < size && text[at + n] == '$') {
        ++n;
    }
    return n;
}

} // namespace

std::optional<MathPiece> MathSpans::next() {
    if (m_math) {
        return std::exchange(m_math, std::nullopt);
    }
    // Locals rather than members in the loops: texts of many short spans make many calls.
    const char* text = m_text.data();
    size_t size = m_text.size();
    size_t at = m_at;
    while (at < size) {
        size_t i = at;
        if (text[i] != '$') {
            ++at;
            continue;
        }
        size_t n = run_length(text, size, i);
        if (n > 2) {
            at += n;
            continue;
        }
        size_t close = std::string_view::npos;
        for (size_t j = i + n; j < size;) {
            char c = text[j];
            if (c != '$') {
                if (n == 1 && (c == '\n' || c == '\r')) {
                    break;
                }
                ++j;
                continue;
            }
            size_t m = run_length(text, size, j);
            if (m == n && j > i + n) {
                close = j;
                break;
            }
            j += m;
        }
        if (close == std::string_view::npos) {
            at += n;
            continue;
        }
        MathPiece math { i, close + n, uint8_t(n) };
        m_at = close + n;
        size_t plain_start = std::exchange(m_plain_start, m_at);
        if (plain_start < i) {
            m_math = math;
            return MathPiece { plain_start, i, 0 };
        }
        return math;
    }
    m_at = at;
    if (m_plain_start < size) {
        return MathPiece { std::exchange(m_plain_start, size), size, 0 };
    }
    return std::nullopt;
}

namespace {

// A byte that may start Markdown; ":" and "w" only with "://" and "www." after them.
bool may_trigger(char c) {
    return c == '!' || c == '&' || c == '*' || c == '<' || c == '[' || c == '\\' || c == '_' || c == '`' ||
           c == '~' || c == ':' || c == 'w';
}

bool triggers_at(std::string_view slice, size_t i) {
    char c = slice[i];
    if (c == ':') {
        return slice.substr(i).starts_with("://");
    }
    if (c == 'w') {
        return slice.substr(i).starts_with("www.");
    }
    return may_trigger(c);
}

} // namespace

bool has_reparse_trigger(std::string_view slice) {
    // Whole texts are scanned: a closer look only when a candidate byte is in them.
    if (!has_any_byte<'!', '&', '*', '<', '[', '\\', '_', '`', '~', ':', 'w'>(slice)) {
        return false;
    }
    for (size_t i = 0; i < slice.size(); ++i) {
        if (triggers_at(slice, i)) {
            return true;
        }
    }
    return false;
}

} // namespace velloc::markdown
