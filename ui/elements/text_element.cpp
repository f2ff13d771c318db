/*
 * Lays out and paints styled text as rows of shaped lines. Layout calls the measure function,
 * perhaps several times with different widths; it shapes the hard lines once, then wraps or
 * truncates them for the width asked and remembers the latest rows. Paint takes those rows if its
 * width matches and otherwise lays the text out again. Runs, row starts and cuts are counted in
 * bytes of the full text, so pieces of a line carry their offset along.
 */
#include "ui/elements/text_element.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

constexpr std::string_view ellipsis = "\u2026";

// The runs covering bytes [start, end) of the text, cut to that range.
std::vector<TextRun> slice_runs(const std::vector<TextRun>& runs, const TextStyle& style, size_t start,
                                size_t end) {
    // With runs of 6, 13 and 13 bytes, the range 4 to 10 gives a piece of 2 from the first and 4
    // from the second; the loop then stops, as it has passed the end.
    std::vector<TextRun> result;
    size_t at = 0;
    for (const TextRun& run : runs) {
        size_t run_end = at + run.len;
        size_t from = std::max(at, start);
        size_t to = std::min(run_end, end);
        if (from < to) {
            TextRun piece = run;
            piece.len = to - from;
            result.push_back(std::move(piece));
        }
        at = run_end;
        if (at >= end) {
            break;
        }
    }
    // Runs may stop short of the text. The uncovered rest gets the base style, so that the piece
    // lengths add up to the range.
    if (at < end) {
        result.push_back(style.run(end - std::max(at, start)));
    }
    return result;
}

// `start` is where `text` begins in the full string, since the runs are laid over that string.
// Without runs the base style covers the whole piece and `start` is not used.
ShapedLine shape(TextSystem& ts, std::string_view text, const TextStyle& style,
                 const std::vector<TextRun>* runs, size_t start) {
    if (runs) {
        std::vector<TextRun> sliced = slice_runs(*runs, style, start, start + text.size());
        return ts.shape_line(text, style.font_size, sliced);
    }
    TextRun run = style.run(text.size());
    return ts.shape_line(text, style.font_size, std::span(&run, 1));
}

// The line cut to fit `width` with an ellipsis after the last character that fits.
ShapedLine truncate(TextSystem& ts, const ShapedLine& line, std::string_view text, const TextStyle& style,
                    const std::vector<TextRun>* runs, size_t start, Pixels width) {
    TextRun run = style.run(ellipsis.size());
    Pixels ellipsis_width = ts.shape_line(ellipsis, style.font_size, std::span(&run, 1)).width();
    // The closest index may lie past the limit, when x falls in the right half of a character, so
    // the loop steps back until the cut fits. It skips continuation bytes, so the cut never splits
    // a character. If the ellipsis alone is wider than the width, the cut ends at 0.
    size_t cut = line.closest_index_for_x(width - ellipsis_width);
    while (cut > 0 && line.x_for_index(cut) > width - ellipsis_width) {
        --cut;
        while (cut > 0 && (uint8_t(text[cut]) & 0xC0) == 0x80) {
            --cut;
        }
    }
    std::string cut_text(text.substr(0, cut));
    // Drops spaces at the cut, so the ellipsis follows the last word directly.
    while (!cut_text.empty() && cut_text.back() == ' ') {
        cut_text.pop_back();
    }
    size_t kept = cut_text.size();
    cut_text += ellipsis;
    std::vector<TextRun> cut_runs =
        runs ? slice_runs(*runs, style, start, start + kept) : std::vector<TextRun> { style.run(kept) };
    // With nothing kept, the list could hold a run of zero length; it is emptied so that the
    // ellipsis run stands alone.
    if (kept == 0) {
        cut_runs.clear();
    }
    // The ellipsis takes the look of the last kept run, or the base style when no text is left.
    // Its length is in bytes, not characters.
    TextRun tail = cut_runs.empty() ? style.run(0) : cut_runs.back();
    tail.len = ellipsis.size();
    cut_runs.push_back(tail);
    return ts.shape_line(cut_text, style.font_size, cut_runs);
}

// Matches the row count of layout_rows without wrapping: empty text is one line, and a trailing
// newline adds an empty one.
size_t hard_line_count(std::string_view text) {
    return size_t(std::count(text.begin(), text.end(), '\n')) + 1;
}

} // namespace

namespace {

// `whole`, when given, holds every hard line already shaped unwrapped, in order.
std::vector<TextRow> layout_rows(TextSystem& ts, std::string_view text, const TextStyle& style,
                                 const std::vector<TextRun>* runs, std::optional<Pixels> width,
                                 const std::vector<TextRow>* shaped) {
    std::vector<TextRow> rows;
    // Without a width there is nothing to wrap or cut to, so the result is one row per hard line.
    // That is the form `shaped` must have, because `index` counts hard lines.
    bool wrap = style.white_space == WhiteSpace::Normal && width;
    size_t start = 0;
    size_t index = 0;
    auto shape_whole = [&](std::string_view hard) {
        return shaped ? (*shaped)[index].line : shape(ts, hard, style, runs, start);
    };
    // The comparison includes the end of the text, so empty text and the empty line after a final
    // newline still get a row.
    while (start <= text.size()) {
        size_t newline = text.find('\n', start);
        size_t end = newline == std::string_view::npos ? text.size() : newline;
        std::string_view hard = text.substr(start, end - start);
        ShapedLine whole;
        bool fits = false;
        if (wrap) {
            // The wrapper measures with per-character advances; a line whose shaped width fits
            // stays whole even where those advances add up to a little more.
            whole = shape_whole(hard);
            // Half a pixel of tolerance: at width 100, a line shaped to 100.4 stays whole.
            fits = whole.width() <= *width + Pixels(0.5f);
        }
        if (wrap && fits) {
            rows.push_back({ std::move(whole), start });
        } else if (wrap) {
            LineWrapper wrapper = ts.line_wrapper(style.font(), style.font_size);
            LineFragment fragment = LineFragment::text_fragment(hard);
            size_t row_start = 0;
            // Boundaries are byte offsets within the hard line; adding `start` turns them into
            // offsets in the full text. Each row is shaped afresh, and the text after the last
            // boundary is pushed below the loop.
            for (const LineWrapper::Boundary& boundary : wrapper.wrap_line(std::span(&fragment, 1), *width)) {
                std::string_view row = hard.substr(row_start, boundary.ix - row_start);
                rows.push_back({ shape(ts, row, style, runs, start + row_start), start + row_start });
                row_start = boundary.ix;
            }
            rows.push_back(
                { shape(ts, hard.substr(row_start), style, runs, start + row_start), start + row_start });
        } else {
            ShapedLine line = shape_whole(hard);
            if (style.ellipsis && width && line.width() > *width + Pixels(0.01f)) {
                line = truncate(ts, line, hard, style, runs, start, *width);
            }
            rows.push_back({ std::move(line), start });
        }
        if (newline == std::string_view::npos) {
            break;
        }
        start = newline + 1;
        ++index;
    }
    return rows;
}

} // namespace

std::vector<TextRow> layout_text_rows(TextSystem& ts, std::string_view text, const TextStyle& style,
                                      const std::vector<TextRun>* runs, std::optional<Pixels> width) {
    return layout_rows(ts, text, style, runs, width, nullptr);
}

namespace {

// The min-content width of wrapping text: its widest word.
Pixels widest_word(TextSystem& ts, std::string_view text, const TextStyle& style,
                   const std::vector<TextRun>* runs) {
    Pixels widest;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of(" \n\t", start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        // Neighbouring separators give empty words, which are skipped.
        if (end > start) {
            widest = std::max(widest, shape(ts, text.substr(start, end - start), style, runs, start).width());
        }
        start = end + 1;
    }
    return widest;
}

} // namespace

LayoutId StyledText::request_layout(ElementContext& cx) {
    // The style is copied because the measure function runs after this call and has no context to
    // ask. Both caches are dropped, as text shaped for an earlier style may no longer apply. The
    // function holds `this`, so the element must stay in place while layout runs.
    m_style = cx.text_style();
    m_laid_out.reset();
    m_whole.reset();
    // Captures two pointers only, which the function keeps without allocating.
    return cx.request_measured_layout(LayoutStyle {}, [this, ts = &cx.text_system()](
                                                          Size<std::optional<Pixels>> known,
                                                          Size<AvailableSpace> available) {
        const TextStyle& style = m_style;
        const std::string* text = &m_text;
        const std::vector<TextRun>* runs = m_runs ? &*m_runs : nullptr;
        Pixels line_height = style.resolved_line_height();
        // Every width starts from the same unwrapped lines: they are shaped once a frame.
        auto whole = [&]() -> const std::vector<TextRow>& {
            if (!m_whole) {
                m_whole = layout_rows(*ts, *text, style, runs, std::nullopt, nullptr);
            }
            return *m_whole;
        };
        if (available.width.kind == AvailableSpace::Kind::MinContent && !known.width) {
            // Text cut with an ellipsis can shrink to nothing; wrapping text to its
            // widest word.
            if (style.white_space == WhiteSpace::Nowrap) {
                Pixels width;
                if (!style.ellipsis) {
                    // Nowrap text cannot get narrower than its longest hard line. These early
                    // returns leave m_laid_out alone, so a minimum-width query does not discard
                    // rows kept for paint.
                    for (const TextRow& row : whole()) {
                        width = std::max(width, row.line.width());
                    }
                }
                return Size<Pixels> { width.ceil(), line_height * float(hard_line_count(*text)) };
            }
            return Size<Pixels> { widest_word(*ts, *text, style, runs).ceil(), line_height };
        }
        // A known width wins over the available one. With neither, width stays empty and the
        // unwrapped lines are used.
        std::optional<Pixels> width = known.width;
        if (!width && available.width.is_definite()) {
            width = Pixels(available.width.value);
        }
        // Layout asks again at the width it asked before (sizing, then placing).
        if (m_laid_out && m_laid_out->width == width) {
            return m_laid_out->size;
        }
        // Without a width the lines are copied, not moved, since m_whole has to serve later calls
        // in the same frame.
        std::vector<TextRow> rows = width ? layout_rows(*ts, *text, style, runs, width, &whole()) : whole();
        Pixels widest;
        for (const TextRow& row : rows) {
            widest = std::max(widest, row.line.width());
        }
        // A line may pass the width by the small truncation tolerance; the reported width must
        // not.
        if (width && style.white_space == WhiteSpace::Nowrap && style.ellipsis) {
            widest = std::min(widest, *width);
        }
        // Rounding up keeps the box at least as wide as its widest row: 41.3 becomes 42.
        Size<Pixels> size { widest.ceil(), line_height * float(rows.size()) };
        // The last measure is usually at the width paint gets: its rows are kept for it.
        m_laid_out = LaidOutRows { width, std::move(rows), size };
        return size;
    });
}

void StyledText::prepaint(Bounds<Pixels>, ElementContext&) {}

void StyledText::paint(Bounds<Pixels> bounds, ElementContext& cx) {
    if (!cx.is_visible(bounds)) {
        return;
    }
    const TextStyle& style = cx.text_style();
    std::vector<TextRow> rows;
    // The rows are moved out, so the cache is cleared with them; left in place, it would match the
    // next paint at this width with no rows in it. A cache made without a width never matches
    // here.
    if (m_laid_out && m_laid_out->width == bounds.size.width) {
        rows = std::move(m_laid_out->rows);
        m_laid_out.reset();
    } else {
        rows =
            layout_text_rows(cx.text_system(), m_text, style, m_runs ? &*m_runs : nullptr, bounds.size.width);
    }
    Pixels line_height = style.resolved_line_height();
    Point<Pixels> origin = bounds.origin;
    for (TextRow& row : rows) {
        // A row that does not wrap can be wider than the element, so its own width counts when
        // deciding whether any of it shows.
        Bounds<Pixels> row_bounds { origin, { std::max(bounds.size.width, row.line.width()), line_height } };
        if (cx.is_visible(row_bounds)) {
            LinePaintOptions options { line_height, style.align, bounds.size.width };
            row.line.paint_background(cx.scene(), origin, options);
            row.line.paint(cx.scene(), origin, options);
        }
        // Advances for hidden rows too, so the rows after them keep their place.
        origin.y += line_height;
    }
}

} // namespace ui
