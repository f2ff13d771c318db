#pragma once

// Inline math in a text: a run of one or two "$" closed by a run of the same length (a single
// "$" span ends at a line end). `MathSpans` walks the pieces of a text's source in order, plain
// text and math spans alike, without making a node for each: the parser makes syntax-tree
// nodes of them, and the importer inline nodes straight away where nothing needs the nodes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace velloc::markdown {

struct MathPiece {
    // Byte range in the walked text; a math span's includes its dollar signs.
    size_t from { 0 };
    size_t to { 0 };
    // 0 for plain text, else the number of dollar signs on each side.
    uint8_t dollars { 0 };
};

class MathSpans {
public:
    explicit MathSpans(std::string_view text) : m_text(text) {}

    // The next piece, or none after the last; no piece is empty.
    std::optional<MathPiece> next();

private:
    std::string_view m_text;
    size_t m_at { 0 };
    size_t m_plain_start { 0 };
    std::optional<MathPiece> m_math;
};

namespace math_spans_detail {

inline size_t run_length(const char* text, size_t size, size_t at) {
    size_t n = 0;
    while (at + n < size && text[at + n] == '$') {
        ++n;
    }
    return n;
}

} // namespace math_spans_detail

// Inline: texts of many short spans make many calls, cheap only where the caller keeps the piece
// in registers.
inline std::optional<MathPiece> MathSpans::next() {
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
        size_t n = math_spans_detail::run_length(text, size, i);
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
            size_t m = math_spans_detail::run_length(text, size, j);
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

// Whether the source of a math span holds Markdown that a parse without math would read as
// more than text, so that the importer re-parses it.
bool has_reparse_trigger(std::string_view slice);

} // namespace velloc::markdown
