#pragma once

// Inline math in a text: a run of one or two "$" closed by a run of the same length (a single
// "$" span ends at a line end). `MathSpans` walks the pieces of a text's source in order, plain
// text and math spans alike, without making a node for each: the parser makes syntax-tree
// nodes of them, and the importer inline nodes straight away where nothing needs the nodes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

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

// Whether the source of a math span holds Markdown that a parse without math would read as
// more than text, so that the importer re-parses it.
bool has_reparse_trigger(std::string_view slice);

} // namespace velloc::markdown
