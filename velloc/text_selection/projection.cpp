/*
 * Turns the two window points of a selection into byte ranges of laid-out text. For each run the
 * vertical extent of its rows settles the cases wholly outside or wholly inside; otherwise the run
 * is walked character by character and each box is tested against the two points. The points may
 * come in either order. No state is kept between calls.
 */
#include "velloc/text_selection/projection.h"

#include <algorithm>

#include "base/utf8.h"

namespace velloc {

// A line with n wraps has n + 1 rows, but the last line's final row is left to `extra`. With wraps
// {2, 0, 1}, top 5 and line height 10, the result is 55 without `extra` and 65 with one line
// height.
std::pair<ui::Pixels, ui::Pixels> text_rows_extent(const TextSelectionLayout& layout, ui::Pixels extra) {
    ui::Pixels top = layout.bounds().origin.y;
    ui::Pixels lh = layout.line_height();
    std::vector<size_t> wraps = layout.wrap_counts();
    if (wraps.empty()) {
        return { top, top + extra };
    }
    ui::Pixels y = top;
    for (size_t i = 0; i + 1 < wraps.size(); ++i) {
        y += lh * float(wraps[i] + 1);
    }
    return { top, y + lh * float(wraps.back()) + extra };
}

std::optional<ByteRange> selection_range_for_run(const TextSelectionRun& run, ui::Point<ui::Pixels> a,
                                                 ui::Point<ui::Pixels> h) {
    // Differing lengths mean that the layout was made for another text, so its positions would not
    // fit these bytes.
    if (!run.text || !run.layout || run.layout->len() != run.text->size() || run.text->empty()) {
        return std::nullopt;
    }
    const TextSelectionLayout& layout = *run.layout;
    const std::string& text = *run.text;
    float lh = layout.line_height().value;
    auto [top_px, bottom_px] = text_rows_extent(layout, layout.line_height());
    float top = top_px.value;
    float bottom = bottom_px.value;
    float upper = std::min(a.y.value, h.y.value);
    float lower = std::max(a.y.value, h.y.value);
    if (bottom <= upper || top > lower) {
        return std::nullopt;
    }
    // Rows wholly between the ends need no walk: rows from 100 to 160 with ends at y 50 and 200
    // give the full text.
    if (upper < top && lower >= bottom) {
        return ByteRange { 0, text.size() };
    }
    std::optional<size_t> first;
    size_t last_end = 0;
    for (size_t i = 0; i < text.size();) {
        // Limited to the bytes left, so a character cut off at the end of the text cannot push the
        // range past it.
        size_t n = std::min(base::utf8::char_len(text[i]), text.size() - i);
        std::optional<ui::Point<ui::Pixels>> p = layout.position_for_index(i);
        size_t index = i;
        i += n;
        if (!p) {
            continue;
        }
        std::optional<ui::Point<ui::Pixels>> q = layout.position_for_index(index + n);
        // The last character of a row has no neighbour on the same row to measure against, so it
        // counts as half a line height wide.
        float w = q && q->y == p->y ? q->x.value - p->x.value : lh * 0.5F;
        if (point_in_text_selection(p->x.value, p->y.value, w, a, h, lh)) {
            if (!first) {
                first = index;
            }
            last_end = index + n;
        }
    }
    if (!first) {
        return std::nullopt;
    }
    return ByteRange { *first, last_end };
}

bool point_in_text_selection(float x, float row_top, float width, ui::Point<ui::Pixels> a,
                             ui::Point<ui::Pixels> b, float row_height) {
    float row_bottom = row_top + row_height;
    float mid = x + width * 0.5F;
    if (!(row_bottom > std::min(a.y.value, b.y.value) && row_top <= std::max(a.y.value, b.y.value))) {
        return false;
    }
    auto in_row = [&](float y) { return row_top <= y && y < row_bottom; };
    const ui::Point<ui::Pixels>& s = a.y.value <= b.y.value ? a : b;
    const ui::Point<ui::Pixels>& e = a.y.value <= b.y.value ? b : a;
    // Within one row the order by y says nothing about left and right, so x is compared by minimum
    // and maximum.
    if (in_row(a.y.value) && in_row(b.y.value)) {
        return std::min(a.x.value, b.x.value) <= mid && mid <= std::max(a.x.value, b.x.value);
    }
    if (in_row(s.y.value)) {
        return mid >= s.x.value;
    }
    if (in_row(e.y.value)) {
        return mid <= e.x.value;
    }
    return true;
}

std::pair<std::vector<std::optional<ByteRange>>, bool>
project_ranges(const std::optional<TextSelectionSnapshot>& snapshot,
               const std::vector<TextSelectionRun>& runs) {
    // Sized up front, so callers may index the result like `runs` even when nothing is selected.
    std::vector<std::optional<ByteRange>> ranges(runs.size());
    if (!snapshot) {
        return { std::move(ranges), false };
    }
    if (snapshot->positions) {
        for (size_t i = 0; i < runs.size(); ++i) {
            ranges[i] =
                selection_range_for_run(runs[i], snapshot->positions->first, snapshot->positions->second);
        }
    }
    return { std::move(ranges), true };
}

} // namespace velloc
