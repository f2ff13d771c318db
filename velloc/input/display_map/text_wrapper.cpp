/*
 * Breaks buffer lines into wrap rows, keeps them in a summed tree, and converts between offsets,
 * rows and lines by seeking in it. Edits and changed settings end in `update`, which builds new
 * line items through `push_lines`, `wrap_line` and `wrap_pieces` and splices them between the
 * untouched parts of the old tree. Queries first call `wrap_through_line` or `wrap_through_row`,
 * so that the part they read holds no estimates, and then seek through `lines()`. Const queries
 * can therefore replace the tree and move `m_estimated_from`. The tree must describe `m_text`, so
 * `update` reads old positions from `m_text` before it stores the new text.
 */
#include "velloc/input/display_map/text_wrapper.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "rope/sum_tree/cursor.h"
#include "ui/text/line_wrapper.h"
#include "ui/text/text_system.h"

namespace velloc {

namespace {

using Position = sum_tree::Dimensions<BufferRows, WrapRows, LineBytes>;
using sum_tree::Bias;

// UTF-8 continuation bytes have the form 10xxxxxx: in the two bytes C3 A9 the second one matches,
// since A9 & C0 is 80.
bool is_continuation_byte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Both ends of the line count as boundaries, and the size test comes before the index so that
// `line[index]` is not read past the end.
bool is_boundary(std::string_view line, size_t index) {
    return index == 0 || index >= line.size() || !is_continuation_byte(line[index]);
}

// An edit re-wrapping more lines than this wraps only the first `eager_lines` of them at once;
// those also teach the estimate for the rest.
constexpr size_t lazy_min_lines = 256;
constexpr size_t eager_lines = 64;

} // namespace

void LineSummary::add_summary(const LineSummary& other) {
    if (other.longest_row_len > longest_row_len) {
        longest_row_len = other.longest_row_len;
        longest_row = buffer_rows + other.longest_row;
    }
    buffer_rows += other.buffer_rows;
    wrap_rows += other.wrap_rows;
    len += other.len;
    estimated_lines += other.estimated_lines;
}

TextWrapper::TextWrapper(ui::Font font, float font_size, std::optional<float> wrap_width)
    : m_wrap_width(wrap_width), m_font(std::move(font)), m_font_size(font_size) {}

// --- Wrapping ---

void TextWrapper::wrap_pieces(ui::LineWrapper& wrapper, std::string_view line, size_t line_start, size_t base,
                              std::vector<size_t>& boundaries, uint32_t& indent,
                              std::optional<std::string_view> continues_indent) const {
    // Token ranges are offsets in the whole text while fragments are relative to `line`, hence
    // `line_start`. `base` is only added to the boundaries found, so that a recursive call on a
    // tail still reports them from the start of the caller's piece.
    std::vector<ui::LineFragment> fragments;
    size_t line_end = line_start + line.size();
    size_t at = 0;
    if (m_inline_metrics) {
        const auto& metrics = *m_inline_metrics;
        // The binary search needs the tokens in text order. It finds the first one that ends after
        // the line's start: for a line at 10, a token [5, 10) is passed over.
        auto it = std::upper_bound(metrics.begin(), metrics.end(), line_start,
                                   [](size_t offset, const InlineMetric& m) { return offset < m.range.end; });
        for (; it != metrics.end() && it->range.start < line_end; ++it) {
            // A token that crosses an end of the piece or overlaps the one before it is measured
            // as plain text. The fragments must cover the line's bytes once and in order, or the
            // boundaries would be off.
            if (it->range.start < line_start || it->range.end > line_end ||
                it->range.start < line_start + at) {
                continue;
            }
            size_t s = it->range.start - line_start;
            size_t e = it->range.end - line_start;
            if (!is_boundary(line, s) || !is_boundary(line, e) || e <= s) {
                continue;
            }
            if (s > at) {
                fragments.push_back(ui::LineFragment::text_fragment(line.substr(at, s - at)));
            }
            fragments.push_back(ui::LineFragment::element(ui::px(it->width), e - s));
            at = e;
        }
    }
    // A token that ends the line leaves no empty text piece behind it, but an empty line still
    // hands one fragment to the wrapper.
    if (at < line.size() || fragments.empty()) {
        fragments.push_back(ui::LineFragment::text_fragment(line.substr(at)));
    }
    auto found = wrapper.wrap_line(fragments, ui::px(*m_wrap_width), continues_indent);
    if (found.empty()) {
        return;
    }
    if (m_wrapping_indent) {
        for (const auto& b : found) {
            boundaries.push_back(base + b.ix);
        }
        // The last boundary's indent stands for the whole line.
        indent = found.back().next_indent;
        return;
    }
    // Continuation rows are measured without the line's leading indentation.
    size_t first = found.front().ix;
    boundaries.push_back(base + first);
    std::vector<size_t> rest;
    uint32_t unused = 0;
    // The tail is wrapped as a line of its own, so the indent found at the first row does not
    // carry over. The recursion ends when a tail fits in one row. `indent` is left untouched for
    // the caller.
    wrap_pieces(wrapper, line.substr(first), line_start + first, base + first, rest, unused);
    boundaries.insert(boundaries.end(), rest.begin(), rest.end());
}

// Turns the boundaries into contiguous rows that cover the line: 100 bytes with boundaries 40 and
// 75 give [0, 40), [40, 75) and [75, 100). Without a width or a wrapper, and for an empty line,
// the result is the single row set first.
LineItem TextWrapper::wrap_line(ui::LineWrapper* wrapper, std::string_view line, size_t line_start) const {
    LineItem item;
    item.len = line.size();
    item.wrap_rows.set_single({ 0, line.size() });
    if (!m_wrap_width || !wrapper || line.empty()) {
        return item;
    }
    std::vector<size_t> boundaries;
    uint32_t indent = 0;
    wrap_pieces(*wrapper, line, line_start, 0, boundaries, indent);
    if (boundaries.empty()) {
        return item;
    }
    item.wrap_rows.set_single({ 0, boundaries.front() });
    for (size_t i = 1; i < boundaries.size(); ++i) {
        item.wrap_rows.push_back({ boundaries[i - 1], boundaries[i] });
    }
    // A boundary at the very end of the line must not add an empty row.
    if (boundaries.back() < line.size()) {
        item.wrap_rows.push_back({ boundaries.back(), line.size() });
    }
    item.wrap_indent = m_wrapping_indent ? indent : 0;
    // Only lines that did break reach this point, and the latest one replaces the earlier value:
    // 300 bytes in 4 rows make 75 bytes per row for `estimate_rows`.
    m_bytes_per_row = static_cast<float>(line.size()) / static_cast<float>(item.wrap_rows.size());
    return item;
}

uint32_t TextWrapper::estimate_rows(size_t len) const {
    float per_row = m_bytes_per_row;
    // The negated test also catches NaN. With a width of 600 and a font size of 16, a glyph counts
    // as 9.6 wide, a row as 62.5 bytes, and a line of 1000 bytes as 16 rows.
    if (!(per_row >= 1.0F)) {
        // Nothing wrapped yet: an average glyph is about 0.6 em.
        per_row = std::max(m_wrap_width.value_or(0.0F) / std::max(0.6F * m_font_size, 1.0F), 1.0F);
    }
    double rows = std::round(static_cast<double>(len) / static_cast<double>(per_row));
    // The lower bound matters beyond the count: an item with `estimated_rows` 0 passes for a
    // wrapped line. The upper bound keeps the cast within 32 bits.
    return static_cast<uint32_t>(std::clamp(rows, 1.0, 1.0e9));
}

void TextWrapper::update(const rope::Rope& text, ByteRange range, size_t inserted_len) {
    // Line items handed out by earlier queries may point into these trees, so such pointers must
    // not be kept across an update.
    m_retired.clear();
    std::optional<ui::LineWrapper> wrapper;
    if (m_wrap_width && m_text_system) {
        wrapper.emplace(m_text_system->line_wrapper(m_font, ui::px(m_font_size)));
    }
    ui::LineWrapper* line_wrapper = wrapper ? &*wrapper : nullptr;

    size_t n = line_count();
    // Old line numbers come from the tree and `m_text`, new ones from `text`. `range.start` can be
    // used in both, because the text before the edit is the same. A pending tree is empty too, so
    // an edit made while it is pending takes the `whole` path.
    size_t last = n > 0 ? n - 1 : 0;
    // A tree that was never filled (or no longer matches its text) is wrapped whole.
    bool whole = m_lines.is_empty() || n != m_text.line_count();
    size_t first_old = whole ? 0 : std::min<size_t>(m_text.offset_to_point(range.start).row, last);
    size_t last_old = whole ? last : std::min<size_t>(m_text.offset_to_point(range.end).row, last);
    size_t first_new = whole ? 0 : text.offset_to_point(range.start).row;
    size_t last_new = whole ? text.line_count() - 1 : text.offset_to_point(range.start + inserted_len).row;
    // Unwrapped lines are one row each, which the text's summary counts: an edit that re-wraps
    // most of the text (a replace-all, a new value) leaves the tree to the first query that
    // needs it, so a bulk edit costs no pass over every line.
    if (!line_wrapper && (whole || 2 * (last_new - first_new + 1) > text.line_count())) {
        // One row per line is exact without wrapping, so no estimates remain. The new text must be
        // stored here, as `summary` and `lines` work from it while the tree is pending.
        m_lines = {};
        m_lines_pending = true;
        m_estimated_from = no_line;
        m_text = text;
        return;
    }
    // Typing inside one long line re-wraps only the rows around the edit.
    if (!whole && line_wrapper && first_old == last_old && first_new == last_new && first_old == first_new &&
        rewrap_within_line(text, first_new, range, inserted_len, *line_wrapper)) {
        // `rewrap_within_line` has already replaced the tree, and it reads the old text from
        // `m_text`, which is why the text is stored afterwards.
        m_text = text;
        return;
    }

    // Where estimated lines may start after this edit: lines below an edit above that place move
    // with it; an edit across it leaves its own lines wrapped and the ones below as they were.
    size_t estimated_from = no_line;
    if (!whole && m_estimated_from != no_line) {
        if (m_estimated_from > last_old) {
            estimated_from = m_estimated_from + last_new - last_old;
        } else if (m_estimated_from > first_old) {
            estimated_from = last_new + 1;
        } else {
            // The edited lines lie below the first estimate. They get wrapped among estimated
            // ones, a mix that `wrap_through_line` allows for.
            estimated_from = m_estimated_from;
        }
    }
    size_t changed = last_new - first_new + 1;
    // With a wrapper, 256 changed lines are wrapped at once, while of 257 the first 64 are wrapped
    // and 193 estimated.
    size_t wrapped = line_wrapper && changed > lazy_min_lines ? eager_lines : changed;
    sum_tree::SumTree<LineItem>::Builder items;
    push_lines(items, text, first_new, wrapped, line_wrapper);
    if (wrapped < changed) {
        // This must follow the wrapping above, which sets the bytes per row that the estimates
        // use.
        push_lines(items, text, first_new + wrapped, changed - wrapped, nullptr, true);
        estimated_from = std::min(estimated_from, first_new + wrapped);
    }
    if (whole) {
        m_lines = items.finish();
    } else {
        // Keeps the lines before `first_old`, puts the new items in place of `first_old` to
        // `last_old`, and appends the rest. The cursor reads `m_lines`, so the new tree is moved
        // in only after the suffix has been taken.
        auto cursor = m_lines.cursor<BufferRows>();
        auto tree = cursor.slice(BufferRows { first_old }, Bias::Right);
        tree.append(items.finish());
        cursor.seek_forward(BufferRows { last_old + 1 }, Bias::Right);
        tree.append(cursor.suffix());
        m_lines = std::move(tree);
    }
    m_lines_pending = false;
    m_text = text;
    // Read from the new tree, so that the marker is dropped once nothing is estimated. Otherwise
    // it stays below the line count, which `wrap_through_line` relies on.
    m_estimated_from =
        m_lines.summary().estimated_lines == 0 || estimated_from >= line_count() ? no_line : estimated_from;
}

// Replaces the estimated items from `m_estimated_from` to `line` with wrapped ones and moves the
// marker past them. A pending tree has no marker, so the early return also keeps this from reading
// `m_lines` before it is built.
void TextWrapper::wrap_through_line(size_t line) const {
    if (m_estimated_from == no_line || line < m_estimated_from) {
        return;
    }
    size_t n = line_count();
    line = std::min(line, n - 1);
    std::optional<ui::LineWrapper> wrapper;
    if (m_wrap_width && m_text_system) {
        wrapper.emplace(m_text_system->line_wrapper(m_font, ui::px(m_font_size)));
    }
    ui::LineWrapper* line_wrapper = wrapper ? &*wrapper : nullptr;
    auto cursor = m_lines.cursor<BufferRows>();
    auto tree = cursor.slice(BufferRows { m_estimated_from }, Bias::Right);
    sum_tree::SumTree<LineItem>::Builder items;
    size_t at = m_estimated_from;
    while (at <= line && cursor.item()) {
        // Lines that an edit wrapped below the first estimate are copied as they are.
        if (cursor.item()->estimated_rows == 0) {
            items.push(*cursor.item());
            cursor.next();
            ++at;
            continue;
        }
        // Neighbouring estimated lines are wrapped in one `push_lines` call, which seeks in the
        // text once. If 64 to 66 and 68 to 70 are estimated and 67 is wrapped, there are two calls
        // of 3 lines with a copy between them.
        size_t run = at;
        while (run <= line && cursor.item() && cursor.item()->estimated_rows > 0) {
            cursor.next();
            ++run;
        }
        push_lines(items, m_text, at, run - at, line_wrapper);
        at = run;
    }
    tree.append(items.finish());
    tree.append(cursor.suffix());
    // Keeps items that callers already hold alive. The suffix must be taken from the old tree
    // before this move.
    m_retired.push_back(std::move(m_lines));
    m_lines = std::move(tree);
    m_estimated_from = m_lines.summary().estimated_lines == 0 || at >= n ? no_line : at;
}

void TextWrapper::wrap_through_row(size_t row) const {
    while (m_estimated_from != no_line) {
        auto found = m_lines.find<Position>(WrapRows { row }, Bias::Right);
        size_t line = found.item ? found.start.get<BufferRows>().value : line_count() - 1;
        if (line < m_estimated_from) {
            return;
        }
        wrap_through_line(line);
    }
}

size_t TextWrapper::counted_first_row(size_t line) const {
    return lines().find<Position>(BufferRows { line }, Bias::Right).start.get<WrapRows>().value;
}

// Estimates further down cannot show in the result: if `limit` rows exist the minimum is `limit`,
// and if not, the call has wrapped the whole text and the count is exact.
size_t TextWrapper::wrap_row_count_up_to(size_t limit) const {
    if (limit > 0) {
        wrap_through_row(limit - 1);
    }
    return std::min(wrap_row_count(), limit);
}

// No wrapper is needed here, since `update` leaves the tree pending only when it has none.
const sum_tree::SumTree<LineItem>& TextWrapper::lines() const {
    if (m_lines_pending) {
        sum_tree::SumTree<LineItem>::Builder items;
        push_lines(items, m_text, 0, m_text.line_count(), nullptr);
        m_lines = items.finish();
        m_lines_pending = false;
    }
    return m_lines;
}

LineSummary TextWrapper::summary() const {
    if (!m_lines_pending) {
        return m_lines.summary();
    }
    const rope::TextSummary& text = m_text.summary();
    size_t rows = size_t { text.lines.row } + 1;
    // These have to equal the sums the tree would give, which leave out line breaks: "ab\ncde" has
    // 6 bytes and one break, so 2 rows and a length of 5.
    return { rows, rows, text.len - text.lines.row, text.longest_row_len, text.longest_row };
}

void TextWrapper::push_lines(sum_tree::SumTree<LineItem>::Builder& items, const rope::Rope& text,
                             size_t first_row, size_t rows, ui::LineWrapper* wrapper, bool estimate) const {
    // One forward pass over the chunks: a bulk edit re-wraps every line of a long text, and a
    // seek per line costs more than reading it. Lines are only copied out when wrapping needs them.
    size_t line_start = text.line_start(first_row);
    size_t line_len = 0;
    std::string line;
    // Closes the current line and steps over its break. `line_start` has to stay exact while
    // wrapping, as `wrap_pieces` finds the tokens by it.
    auto finish_line = [&] {
        if (wrapper) {
            items.push(wrap_line(wrapper, line, line_start));
        } else {
            LineItem item;
            item.len = line_len;
            item.wrap_rows.set_single({ 0, line_len });
            if (estimate) {
                item.estimated_rows = estimate_rows(line_len);
            }
            items.push(std::move(item));
        }
        line_start += line_len + 1;
        line_len = 0;
        line.clear();
        --rows;
    };
    for (std::string_view piece : text.chunks_in_range({ line_start, text.len() })) {
        while (rows > 0 && !piece.empty()) {
            const void* found = std::memchr(piece.data(), '\n', piece.size());
            size_t take =
                found ? static_cast<size_t>(static_cast<const char*>(found) - piece.data()) : piece.size();
            if (wrapper) {
                line.append(piece.substr(0, take));
            }
            line_len += take;
            // The line goes on in the next chunk, so its length and text so far are kept.
            if (!found) {
                break;
            }
            piece.remove_prefix(take + 1);
            finish_line();
        }
        if (rows == 0) {
            break;
        }
    }
    // The last line ends at the text's end; rows past it are empty lines there.
    while (rows > 0) {
        finish_line();
        line_start = text.len();
    }
}

// The emptied tree makes `update` treat the text as wholly changed, so no row from the old setting
// is reused. The setters store the new value before calling this.
void TextWrapper::rewrap_all() {
    m_lines = {};
    update(m_text, { 0, m_text.len() }, m_text.len());
}

bool TextWrapper::set_wrap_width(std::optional<float> width) {
    if (width == m_wrap_width) {
        return false;
    }
    m_wrap_width = width;
    rewrap_all();
    return true;
}

bool TextWrapper::set_wrapping_indent(bool on) {
    if (on == m_wrapping_indent) {
        return false;
    }
    m_wrapping_indent = on;
    rewrap_all();
    return true;
}

bool TextWrapper::set_font(ui::TextSystem& text_system, const ui::Font& font, float font_size) {
    // The first call re-wraps even when font and size are the same: until a text system is set,
    // `update` has no wrapper and lines stay one row each.
    bool attached = std::exchange(m_text_system, &text_system) == &text_system;
    if (attached && font == m_font && font_size == m_font_size) {
        return false;
    }
    m_font = font;
    m_font_size = font_size;
    rewrap_all();
    return true;
}

// Walks both lists in text order, collects the ranges of tokens that were added, removed or
// changed in width, and re-wraps just the lines where those start.
void TextWrapper::set_inline_metrics(InlineMetrics metrics) {
    const std::vector<InlineMetric> none;
    const auto& old_list = m_inline_metrics ? *m_inline_metrics : none;
    const auto& new_list = metrics ? *metrics : none;
    if (metrics == m_inline_metrics || old_list == new_list) {
        m_inline_metrics = std::move(metrics);
        return;
    }
    std::vector<ByteRange> changed;
    size_t i = 0;
    size_t j = 0;
    while (i < old_list.size() && j < new_list.size()) {
        const InlineMetric& a = old_list[i];
        const InlineMetric& b = new_list[j];
        if (a == b) {
            ++i;
            ++j;
        } else if (a.range == b.range) {
            changed.push_back(a.range);
            changed.push_back(b.range);
            ++i;
            ++j;
        } else if (a.range.start <= b.range.start) {
            changed.push_back(a.range);
            ++i;
        } else {
            changed.push_back(b.range);
            ++j;
        }
    }
    for (; i < old_list.size(); ++i) {
        changed.push_back(old_list[i].range);
    }
    for (; j < new_list.size(); ++j) {
        changed.push_back(new_list[j].range);
    }
    // `update` measures with the stored list, so it is replaced first. `changed` holds copies of
    // the ranges, as the old list may be freed here.
    m_inline_metrics = std::move(metrics);
    std::vector<size_t> lines;
    for (ByteRange range : changed) {
        lines.push_back(m_text.offset_to_point(std::min(range.start, m_text.len())).row);
    }
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    for (size_t line : lines) {
        size_t start = m_text.line_start(line);
        size_t end = m_text.line_end_offset(line);
        // Replaces the line with itself. The text and so the other line numbers stay the same, and
        // because the range begins at the line's start, `rewrap_within_line` declines and the line
        // is wrapped whole.
        update(m_text, { start, end }, end - start);
    }
}

// Tokens before the edit stay, those after it move, and those it overlaps are dropped. Replacing
// [10, 12) with 5 bytes keeps [6, 10), moves [12, 15) to [15, 18) and drops [11, 14). An insertion
// right at a token's start moves the token. The list is built anew because the old one is shared
// and const.
void TextWrapper::adjust_inline_metrics(ByteRange range, size_t inserted_len) {
    if (!m_inline_metrics) {
        return;
    }
    auto delta = static_cast<int64_t>(inserted_len) - static_cast<int64_t>(range.end - range.start);
    auto moved = std::make_shared<std::vector<InlineMetric>>();
    for (InlineMetric metric : *m_inline_metrics) {
        if (metric.range.start < range.end && metric.range.end <= range.start) {
            moved->push_back(metric);
        } else if (metric.range.start >= range.end) {
            metric.range.start = static_cast<size_t>(static_cast<int64_t>(metric.range.start) + delta);
            metric.range.end = static_cast<size_t>(static_cast<int64_t>(metric.range.end) + delta);
            moved->push_back(metric);
        }
    }
    m_inline_metrics = std::move(moved);
}

// --- Coordinates ---

std::optional<LineEntry> TextWrapper::line_entry(size_t line) const {
    wrap_through_line(line);
    auto found = lines().find<Position>(BufferRows { line }, Bias::Right);
    if (!found.item) {
        return std::nullopt;
    }
    const auto& [rows, wraps, bytes] = found.start;
    // `LineBytes` leaves out breaks, and each line above adds one: after "ab" and "cde" the next
    // line starts at 5 + 2 = 7.
    return LineEntry { found.item, wraps.value, bytes.value + rows.value };
}

DisplayPoint TextWrapper::offset_to_display_point_with_affinity(size_t offset, bool affinity) const {
    size_t line = m_text.offset_to_point(std::min(offset, m_text.len())).row;
    size_t line_start = line < m_text.line_count() ? m_text.line_start(line) : m_text.len();
    wrap_through_line(line);
    auto found = lines().find<Position>(BufferRows { line }, Bias::Right);
    if (!found.item) {
        return { found.start.get<WrapRows>().value, 0, 0 };
    }
    size_t first = found.start.get<WrapRows>().value;
    // Rows are stored relative to their line. With rows [0, 40) and [40, 75), offset 40 is column
    // 40 of the first row with affinity and column 0 of the second without.
    size_t local = offset > line_start ? offset - line_start : 0;
    const WrapRowList& rows = found.item->wrap_rows;
    // Rows are contiguous and ascending: the first row ending past `local` (at it, with
    // affinity) holds it. A binary search, for a paragraph of a hundred thousand rows.
    size_t lo = 0;
    size_t hi = rows.size();
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        if (rows[mid].end < local || (rows[mid].end == local && !affinity)) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    if (lo < rows.size() && rows[lo].start <= local) {
        return { first + lo, lo, local - rows[lo].start };
    }
    // Reached at the line's end without affinity, and for offsets past the text: the position is
    // the end of the last row.
    size_t k = rows.size() - 1;
    return { first + k, k, rows[k].end - rows[k].start };
}

size_t TextWrapper::display_point_to_offset(DisplayPoint point) const {
    // Needed for more than exact counts: an estimated item may count 4 rows but holds one, so the
    // index below would run past its list.
    wrap_through_row(point.row);
    auto found = lines().find<Position>(WrapRows { point.row }, Bias::Right);
    if (!found.item) {
        return m_text.len();
    }
    const auto& [rows, wraps, bytes] = found.start;
    size_t line_start = bytes.value + rows.value;
    const ByteRange& row = found.item->wrap_rows[point.row - wraps.value];
    // A column beyond the row stops at the row's end; `local_row` plays no part.
    return line_start + std::min(row.start + point.column, row.end);
}

size_t TextWrapper::wrap_row_to_buffer_line(size_t row) const {
    wrap_through_row(row);
    auto found = lines().find<Position>(WrapRows { row }, Bias::Right);
    if (!found.item) {
        size_t n = line_count();
        return n > 0 ? n - 1 : 0;
    }
    return found.start.get<BufferRows>().value;
}

LineRange TextWrapper::buffer_line_to_wrap_row_range(size_t line) const {
    wrap_through_line(line);
    auto found = lines().find<Position>(BufferRows { line }, Bias::Right);
    size_t first = found.start.get<WrapRows>().value;
    if (!found.item) {
        return { first, first };
    }
    // The list's size equals the counted rows only because the line was wrapped above.
    return { first, first + found.item->wrap_rows.size() };
}

} // namespace velloc
