// Re-wrapping one long line from the rows an edit touched. Wrapping is greedy: a row's end
// depends only on where it starts and on the text up to the first piece that overflowed it,
// which lies in the next row. So rows that end two rows above the edit keep their ends, and
// once a new row starts where an old one did (past the edit, in unchanged text) every later
// row is the old one moved by the edit's length. The line is read in pieces from the rope, so
// a 10 MB paragraph is never copied for one typed character.

#include <algorithm>

#include "rope/sum_tree/cursor.h"
#include "ui/text/line_wrapper.h"
#include "velloc/input/display_map/text_wrapper.h"

namespace velloc {

namespace {

// Bytes past a piece's end, and past an edit, that the break rules and grapheme clusters may
// look across: boundaries this close to either are not trusted.
constexpr size_t rewrap_context = 64;
constexpr size_t first_piece = 4096;
// Shorter lines are wrapped whole: cheap, and no bookkeeping to get wrong.
constexpr size_t rewrap_min_rows = 4;

bool is_utf8_continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The line's leading spaces and tabs; none when a mark could join the last of them.
std::optional<std::string> leading_indent(const rope::Rope& text, size_t line_start, size_t line_len) {
    std::string head = text.to_string({ line_start, line_start + std::min<size_t>(line_len, 256) });
    size_t n = 0;
    while (n < head.size() && (head[n] == ' ' || head[n] == '\t')) {
        ++n;
    }
    if (n == head.size() || static_cast<unsigned char>(head[n]) >= 0x80) {
        return std::nullopt;
    }
    return head.substr(0, n);
}

} // namespace

bool TextWrapper::rewrap_within_line(const rope::Rope& text, size_t line, ByteRange range,
                                     size_t inserted_len, ui::LineWrapper& wrapper) {
    std::optional<LineEntry> entry = line_entry(line);
    if (!entry || entry->item->wrap_rows.size() < rewrap_min_rows) {
        return false;
    }
    const LineItem& old_item = *entry->item;
    const WrapRowList& old_rows = old_item.wrap_rows;
    const size_t line_start = entry->start_offset;
    const size_t new_len = old_item.len + inserted_len - (range.end - range.start);
    const size_t edit_start = range.start - line_start;
    const size_t edit_end = edit_start + inserted_len;
    const auto delta =
        static_cast<std::int64_t>(inserted_len) - static_cast<std::int64_t>(range.end - range.start);

    auto old_indent = leading_indent(m_text, line_start, old_item.len);
    auto new_indent = leading_indent(text, line_start, new_len);
    if (!old_indent || !new_indent || *old_indent != *new_indent || edit_start <= old_indent->size()) {
        return false;
    }

    // The row holding the edit's start, and the row two above it where wrapping starts again.
    size_t lo = 0;
    size_t hi = old_rows.size();
    while (hi - lo > 1) {
        size_t mid = (lo + hi) / 2;
        (old_rows[mid].start <= edit_start ? lo : hi) = mid;
    }
    const size_t restart = lo >= 2 ? lo - 2 : 0;
    auto old_row_starting = [&](size_t offset) -> std::optional<size_t> {
        size_t a = 0;
        size_t b = old_rows.size();
        while (a < b) {
            size_t mid = (a + b) / 2;
            if (old_rows[mid].start < offset) {
                a = mid + 1;
            } else {
                b = mid;
            }
        }
        return a < old_rows.size() && old_rows[a].start == offset ? std::optional(a) : std::nullopt;
    };

    // The new rows go straight into one list sized for the old count: a long line has a
    // hundred thousand rows, and growing the list step by step costs more than the wrapping.
    LineItem item;
    item.len = new_len;
    item.wrap_rows.reserve(old_rows.size() + 16);
    item.wrap_rows.set_single(old_rows[0]);
    size_t row_start = 0;
    auto start_row = [&](size_t start) {
        if (start == 0) {
            return;
        }
        if (row_start == 0) {
            item.wrap_rows.set_single({ 0, start });
        } else {
            item.wrap_rows.push_back({ row_start, start });
        }
        row_start = start;
    };
    for (size_t i = 1; i <= restart; ++i) {
        start_row(old_rows[i].start);
    }
    size_t pos = old_rows[restart].start;
    size_t piece = first_piece;
    std::optional<size_t> met;
    std::vector<size_t> found;
    while (!met) {
        size_t end = std::min(new_len, pos + piece);
        // Never cut a character or an inline token in two.
        while (end < new_len &&
               is_utf8_continuation(text.to_string({ line_start + end, line_start + end + 1 })[0])) {
            ++end;
        }
        if (m_inline_metrics) {
            for (const InlineMetric& metric : *m_inline_metrics) {
                if (metric.range.start < line_start + end && line_start + end < metric.range.end) {
                    end = metric.range.end - line_start;
                }
            }
        }
        std::string chunk = text.to_string({ line_start + pos, line_start + end });
        found.clear();
        uint32_t unused = 0;
        std::optional<std::string_view> continues;
        if (m_wrapping_indent && pos > 0) {
            continues = std::string_view(*new_indent);
        }
        wrap_pieces(wrapper, chunk, line_start + pos, 0, found, unused, continues);
        const bool to_line_end = end == new_len;
        size_t accepted = 0;
        for (size_t i = 0; i < found.size(); ++i) {
            // A row's end is trusted once the next row ended well inside the piece.
            bool trusted =
                to_line_end || (i + 1 < found.size() && found[i + 1] + rewrap_context <= chunk.size());
            if (!trusted) {
                break;
            }
            size_t boundary = pos + found[i];
            ++accepted;
            if (boundary > edit_end + rewrap_context) {
                auto old_boundary = static_cast<size_t>(static_cast<std::int64_t>(boundary) - delta);
                if (auto index = old_row_starting(old_boundary)) {
                    met = index;
                    break;
                }
            }
            start_row(boundary);
        }
        if (met || to_line_end) {
            break;
        }
        if (accepted == 0) {
            piece *= 2;
            continue;
        }
        pos = row_start;
        piece = first_piece;
    }
    if (met) {
        // Every later row is an old one moved by the edit: copied in one pass.
        auto moved = [&](size_t i) {
            return static_cast<size_t>(static_cast<std::int64_t>(old_rows[i].start) + delta);
        };
        start_row(moved(*met));
        size_t last = old_rows.size() - 1;
        if (*met < last) {
            item.wrap_rows.append_shifted(old_rows, *met, last, delta);
            row_start = moved(last);
        }
    }
    if (row_start == 0) {
        item.wrap_rows.set_single({ 0, new_len });
    } else {
        item.wrap_rows.push_back({ row_start, new_len });
    }
    item.wrap_indent = item.wrap_rows.size() > 1 ? old_item.wrap_indent : 0;

    auto cursor = lines().cursor<BufferRows>();
    auto tree = cursor.slice(BufferRows { line }, sum_tree::Bias::Right);
    tree.push(std::move(item));
    cursor.seek_forward(BufferRows { line + 1 }, sum_tree::Bias::Right);
    tree.append(cursor.suffix());
    m_lines = std::move(tree);
    return true;
}

} // namespace velloc
