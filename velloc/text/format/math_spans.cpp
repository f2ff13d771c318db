#include "velloc/text/format/math_spans.h"

#include <utility>

namespace velloc::markdown {

std::optional<MathPiece> MathSpans::next() {
    if (m_math) {
        return std::exchange(m_math, std::nullopt);
    }
    auto run_length = [&](size_t at) {
        size_t n = 0;
        while (at + n < m_text.size() && m_text[at + n] == '$') {
            ++n;
        }
        return n;
    };
    while (m_at < m_text.size()) {
        size_t i = m_at;
        if (m_text[i] != '$') {
            ++m_at;
            continue;
        }
        size_t n = run_length(i);
        if (n > 2) {
            m_at += n;
            continue;
        }
        size_t close = std::string_view::npos;
        for (size_t j = i + n; j < m_text.size();) {
            if ((m_text[j] == '\n' || m_text[j] == '\r') && n == 1) {
                break;
            }
            if (m_text[j] != '$') {
                ++j;
                continue;
            }
            size_t m = run_length(j);
            if (m == n && j > i + n) {
                close = j;
                break;
            }
            j += m;
        }
        if (close == std::string_view::npos) {
            m_at += n;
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
    if (m_plain_start < m_text.size()) {
        return MathPiece { std::exchange(m_plain_start, m_text.size()), m_text.size(), 0 };
    }
    return std::nullopt;
}

bool has_reparse_trigger(std::string_view slice) {
    for (size_t i = 0; i < slice.size(); ++i) {
        switch (slice[i]) {
        case '!':
        case '&':
        case '*':
        case '<':
        case '[':
        case '\\':
        case '_':
        case '`':
        case '~':
            return true;
        case ':':
            if (slice.substr(i).starts_with("://")) {
                return true;
            }
            break;
        case 'w':
            if (slice.substr(i).starts_with("www.")) {
                return true;
            }
            break;
        default:
            break;
        }
    }
    return false;
}

} // namespace velloc::markdown
