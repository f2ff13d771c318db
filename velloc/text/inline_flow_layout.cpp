/*
 * Breaks text and its boxes into rows and answers questions about where things lie in them.
 * `layout_measured_flow` takes the text one hard line at a time, describes it as atoms, tries it
 * as a single row and, when that is too wide, has the line wrapper choose the breaks from which
 * `Shaper::row` builds the rows. Minimum and intrinsic sizes come from that same layout. Rows
 * store heights but no vertical positions, so the hit tests and `row_boxes` add the heights up
 * from the top.
 */
#include "velloc/text/inline_flow_layout.h"

#include <algorithm>
#include <cmath>

#include "ui/text/line_wrapper.h"
#include "ui/text/segmenter.h"
#include "ui/text/text_system.h"
#include "velloc/text/inline_object.h"
#include "velloc/text/inline_text.h"
#include "velloc/text/render/word_range.h"

namespace velloc::inline_flow {

namespace {

// Runs carry only lengths, so their offsets are summed on the way. Runs of 4 and 6 bytes cut to
// 3..7 give pieces of 1 and 3 bytes, which together cover the slice.
std::vector<ui::TextRun> slice_runs(const std::vector<ui::TextRun>& runs, size_t start, size_t end) {
    std::vector<ui::TextRun> out;
    size_t at = 0;
    for (const ui::TextRun& run : runs) {
        size_t from = std::max(at, start);
        size_t to = std::min(at + run.len, end);
        if (from < to) {
            ui::TextRun piece = run;
            piece.len = to - from;
            out.push_back(std::move(piece));
        }
        at += run.len;
        if (at >= end) {
            break;
        }
    }
    return out;
}

// A piece of a hard line in wrap positions: text bytes count one each, a box counts one.
struct Atom {
    // For "ab", a box and "cd", the atoms start at wrap positions 0, 2 and 3 but at text offsets
    // 0, 2 and 2: the box takes a wrap position and no text.
    size_t wrap_start { 0 };
    size_t wrap_len { 0 };
    bool is_box { false };
    size_t text_start { 0 };
    size_t box { 0 };
};

// The spans of inline code (touching code highlights joined) and the size they are drawn at.
Ranged<float> code_spans(size_t text_length, const Ranged<InlineHighlight>& highlights) {
    Ranged<float> out;
    for (const auto& [range, highlight] : highlights) {
        // A highlight reaching past the text is cut to it, and one starting at or beyond its end
        // is dropped. The highlights must come in ascending order, since the spans are later
        // searched by bisection.
        size_t end = std::min(range.end, text_length);
        if (!highlight.code || range.start >= end) {
            continue;
        }
        // Code at 0..3 and 3..5 of one size becomes a single span 0..5, so a bold part inside code
        // does not split its box. Different sizes stay apart, because a span is shaped at one
        // scale.
        if (!out.empty() && out.back().first.end == range.start && out.back().second == highlight.code_size) {
            out.back().first.end = end;
        } else {
            out.push_back({ ByteRange { range.start, end }, highlight.code_size });
        }
    }
    return out;
}

// Holds references to the caller's text, runs and spans, so it must not outlive them. `available`
// is the width boxes shrink to, with none leaving them at full size, and `line_height` is the
// least height of a row.
struct Shaper {
    ui::TextSystem& ts;
    std::string_view text;
    const std::vector<InlineBox>& boxes;
    const ui::TextStyle& style;
    const std::vector<ui::TextRun>& runs;
    const Ranged<float>& code;
    std::optional<ui::Pixels> available;
    ui::Pixels line_height;

    ui::ShapedLine shape(size_t start, size_t end, float scale, bool is_code = false,
                         std::optional<ui::Hsla>* background = nullptr) const {
        std::vector<ui::TextRun> sliced = slice_runs(runs, start, end);
        if (is_code) {
            // Code paints its background as a rounded box of its own, not per run.
            for (ui::TextRun& run : sliced) {
                // The first background among the runs colours the whole box. The runs lose theirs
                // even when the caller asks for no colour.
                if (background && !*background && run.background) {
                    *background = run.background;
                }
                run.background.reset();
            }
        }
        return ts.shape_line(text.substr(start, end - start), style.font_size * scale, sliced);
    }

    // The width inline code [start, end) takes in a row, its allowance included.
    ui::Pixels code_width(size_t start, size_t end, float scale) const {
        return shape(start, end, scale, true).width() + InlineFlowLayout::code_inset * 2;
    }

    InlineFlowLayout::CodeBox code_box(const ui::ShapedLine& line, ui::Hsla color) const {
        ui::Pixels cap;
        for (const ui::TextRun& run : line.runs()) {
            cap = std::max(cap, ts.metrics(ts.resolve_font(run.font), line.font_size()).cap_height);
        }
        // With a line height of 20, font size 14, ascent 11, descent 3 and capitals 10 high, the
        // padding is 1.75 + 1.5 = 3.25 and the baseline is at 14. The box then runs from 0.75 to
        // 17.25, equally far above the capitals and below the baseline.
        ui::Pixels pad = line.font_size() * 0.125f + line.descent() * 0.5f;
        // Where the line's baseline falls in a line box, as the line paints itself.
        ui::Pixels baseline = (line_height - (line.ascent() + line.descent())) * 0.5f + line.ascent();
        return { baseline - cap - pad, cap + pad * 2, color };
    }

    // Text pieces of [start, end), one per stretch of plain text or inline code.
    void add_text(InlineFlowLayout::Row& row, size_t start, size_t end) const {
        // Finds the first code span that ends after `start`; one that ends exactly there is
        // already behind.
        auto span = std::lower_bound(code.begin(), code.end(), start,
                                     [](const auto& entry, size_t at) { return entry.first.end <= at; });
        while (start < end) {
            float scale = 1;
            size_t to = end;
            bool is_code = false;
            // A soft wrap can start a row inside a span, so the span may begin before `start`.
            // Code at 2..5 in text 0..8 gives pieces 0..2, 2..5 and 5..8; a row starting at 3
            // gives 3..5 and 5..8.
            if (span != code.end() && span->first.start <= start) {
                scale = span->second;
                to = std::min(end, span->first.end);
                is_code = true;
                ++span;
            } else if (span != code.end()) {
                to = std::min(end, span->first.start);
            }
            InlineFlowLayout::Piece piece;
            // The pieces follow one another, so the row's width so far is the next piece's left
            // edge; it must be read before the row grows.
            piece.x = row.width;
            piece.start = start;
            piece.scale = scale;
            piece.code = is_code;
            std::optional<ui::Hsla> background;
            piece.line = shape(start, to, scale, is_code, &background);
            if (background) {
                piece.code_box = code_box(*piece.line, *background);
            }
            row.width += piece.width();
            row.pieces.push_back(std::move(piece));
            start = to;
        }
    }

    // The wrap fragments of text [start, end): plain text as it is, inline code as unbreakable
    // elements: the whole span when it fits the row, else its words, and a word wider than the
    // row its graphemes.
    void add_wrap_fragments(size_t start, size_t end, ui::Pixels width, ui::Segmenter& segmenter,
                            std::vector<ui::LineFragment>& out) const {
        // The fragments' lengths must add up to the bytes of the range, because the wrapper's
        // boundaries are later read as wrap positions.
        auto span = std::lower_bound(code.begin(), code.end(), start,
                                     [](const auto& entry, size_t at) { return entry.first.end <= at; });
        auto push_text = [&](size_t from, size_t to) {
            if (from < to) {
                out.push_back(ui::LineFragment::text_fragment(text.substr(from, to - from)));
            }
        };
        for (; span != code.end() && span->first.start < end; ++span) {
            size_t from = std::max(start, span->first.start);
            size_t to = std::min(end, span->first.end);
            push_text(start, from);
            float scale = span->second;
            ui::Pixels whole = code_width(from, to, scale);
            // A span that fits a row by itself stays whole and moves to the next row if need be;
            // only a wider one is offered breaks inside.
            if (whole <= width) {
                out.push_back(ui::LineFragment::element(whole, to - from));
            } else {
                std::vector<size_t> graphemes;
                for (size_t at = from; at < to;) {
                    auto word = inline_text::click_word_range(text.substr(from, to - from), at - from);
                    // At least one byte past `at`, so that the loop moves on whatever the word
                    // range says; with no word found, the rest of the span is taken as one.
                    size_t word_end = word ? std::max(from + word->second, at + 1) : to;
                    word_end = std::min(word_end, to);
                    ui::Pixels word_width = code_width(at, word_end, scale);
                    if (word_width <= width) {
                        out.push_back(ui::LineFragment::element(word_width, word_end - at));
                    } else {
                        segmenter.grapheme_starts(text.substr(at, word_end - at), graphemes);
                        for (size_t g = 0; g < graphemes.size(); ++g) {
                            // Grapheme starts count from the word, so they are shifted by `at`,
                            // and the last grapheme ends where the word does.
                            size_t g_start = at + graphemes[g];
                            size_t g_end = g + 1 < graphemes.size() ? at + graphemes[g + 1] : word_end;
                            out.push_back(ui::LineFragment::element(code_width(g_start, g_end, scale),
                                                                    g_end - g_start));
                        }
                    }
                    at = word_end;
                }
            }
            start = to;
        }
        push_text(start, end);
    }

    // Pieces drawn smaller sit on the baseline of the row's full-size text.
    static void align_baselines(InlineFlowLayout::Row& row) {
        const InlineFlowLayout::Piece* reference = nullptr;
        for (const auto& piece : row.pieces) {
            if (piece.line && piece.scale == 1) {
                reference = &piece;
                break;
            }
        }
        if (!reference) {
            return;
        }
        // A line is centred in the line box, which puts its baseline at half the line height plus
        // half of ascent minus descent. The shift is thus half the difference: 13 and 3 against 11
        // and 3 gives (10 - 8) / 2 = 1. A row without full-size text is left as it is.
        ui::Pixels reference_mid = reference->line->ascent() - reference->line->descent();
        for (auto& piece : row.pieces) {
            if (piece.line && piece.scale != 1) {
                piece.dy = (reference_mid - (piece.line->ascent() - piece.line->descent())) / 2;
            }
        }
    }

    // One row of the atoms' parts that lie in wrap positions [from, to).
    InlineFlowLayout::Row row(const std::vector<Atom>& atoms, size_t from, size_t to) const {
        InlineFlowLayout::Row row;
        row.height = line_height;
        bool first = true;
        for (const Atom& atom : atoms) {
            // Cuts the atom to the row. Text may be split between rows, but a box is one position
            // long and falls wholly in or out.
            size_t lo = std::max(from, atom.wrap_start);
            size_t hi = std::min(to, atom.wrap_start + atom.wrap_len);
            if (lo >= hi) {
                continue;
            }
            size_t piece_start = 0;
            if (atom.is_box) {
                InlineFlowLayout::Piece piece;
                piece.x = row.width;
                piece.box = atom.box;
                // Measured with the same width as for wrapping, so the box takes the room the
                // wrapper counted for it.
                BoxMetrics metrics = measure_box(boxes[atom.box], available, line_height);
                piece.box_size = metrics.size;
                piece.box_ascent = metrics.ascent;
                piece.start = piece_start = boxes[atom.box].at;
                row.width += piece.box_size.width;
                // A box covers no text, so the row ends at the box's offset until text follows it.
                row.end = piece.start;
                row.pieces.push_back(std::move(piece));
            } else {
                piece_start = atom.text_start + (lo - atom.wrap_start);
                size_t end = atom.text_start + (hi - atom.wrap_start);
                add_text(row, piece_start, end);
                row.end = end;
            }
            if (first) {
                row.start = piece_start;
                first = false;
            }
        }
        align_baselines(row);
        // The baseline of the row's text, or of a line of the base font when it has none.
        ui::Pixels ascent = line_height * 0.8f;
        ui::Pixels descent = line_height * 0.2f;
        for (const auto& piece : row.pieces) {
            if (piece.line && piece.scale == 1) {
                ascent = piece.line->ascent();
                descent = piece.line->descent();
                break;
            }
        }
        // The distance from the baseline to the bottom of the line box. With a line height of 20,
        // ascent 13 and descent 3, the baseline is at 2 + 13 = 15, leaving 5 below and 15 above.
        row.text_below = line_height - ((line_height - (ascent + descent)) / 2 + ascent);
        ui::Pixels above = line_height - row.text_below;
        // Images are centred on the middle of the line box, neither wholly above nor wholly
        // below the baseline.
        for (auto& piece : row.pieces) {
            if (!piece.line && !boxes[piece.box].object) {
                // In that line of 20 with 15 above the baseline, an image 30 high gets an ascent
                // of 15 + 15 - 10 = 20, and 10 lies below. The row then grows to 20 + 10 = 30.
                float centred = piece.box_size.height.value / 2 + above.value - line_height.value / 2;
                // Clamping does not remove a NaN, so it is replaced first. An image 4 high would
                // get 7 and is held at 4, standing on the baseline.
                piece.box_ascent = ui::px(
                    std::isnan(centred) ? 0.0f : std::clamp(centred, 0.0f, piece.box_size.height.value));
            }
        }
        row.below_baseline = row.text_below;
        for (const auto& piece : row.pieces) {
            if (!piece.line) {
                // Objects keep the ascent from their own baseline; whatever rises or hangs
                // furthest sets the row's extent on that side.
                above = std::max(above, piece.box_ascent);
                row.below_baseline = std::max(row.below_baseline, piece.box_size.height - piece.box_ascent);
            }
        }
        row.height = std::max(line_height, above + row.below_baseline);
        return row;
    }
};

// The right and bottom edges are outside, so flows that touch do not both claim a point.
bool flow_contains(ui::Bounds<ui::Pixels> bounds, ui::Point<ui::Pixels> point) {
    return point.x >= bounds.origin.x && point.y >= bounds.origin.y &&
           point.x < bounds.origin.x + bounds.size.width && point.y < bounds.origin.y + bounds.size.height;
}

} // namespace

BoxMetrics measure_box(const InlineBox& box, std::optional<ui::Pixels> available, ui::Pixels reference) {
    if (box.object) {
        const MeasuredInlineObject& object = box.object->measured;
        // A chip of text shrinks to the row; a renderer's element keeps its size and overflows.
        if (!object.element && available && object.size.width > *available && object.size.width.value > 0) {
            // The baseline shrinks with the size, keeping the chip's text on the row's baseline:
            // 200 by 20 with its baseline at 15 in a row of 100 becomes 100 by 10 at 7.5. The test
            // for a positive width guards the division.
            float factor = available->value / object.size.width.value;
            return { { *available, object.size.height * factor }, object.baseline * factor };
        }
        return { object.size, object.baseline };
    }
    std::optional<ui::Size<ui::Pixels>> natural = box.natural;
    // A natural size given with the box wins over the pixel size of its image.
    if (!natural && box.image) {
        natural = ui::Size<ui::Pixels> { ui::px(float(box.image->width)), ui::px(float(box.image->height)) };
    }
    ui::Size<ui::Pixels> size = measure_image_size(box.width, box.height, natural, reference);
    // Never wider than the row, as an image element at most 100 % wide.
    if (available && size.width > *available && size.width.value > 0) {
        // The height is scaled before the width is overwritten, since the factor needs the old
        // width: 400 by 300 in a row of 200 becomes 200 by 150.
        size.height = size.height * (available->value / size.width.value);
        size.width = *available;
    }
    // Placed later on the middle of its row's line box.
    return { size, size.height };
}

ui::Size<ui::Pixels> measure_image_size(std::optional<Length> width, std::optional<Length> height,
                                        std::optional<ui::Size<ui::Pixels>> natural, ui::Pixels reference) {
    auto resolve = [&](const std::optional<Length>& length) -> std::optional<float> {
        if (!length) {
            return std::nullopt;
        }
        // Any unit but pixels is a multiple of the reference, which is the line height here: 1.5
        // at 20 gives 30.
        return length->unit == Length::Unit::Pixels ? length->value : length->value * reference.value;
    };
    std::optional<float> w = resolve(width);
    std::optional<float> h = resolve(height);
    // A natural size with a zero side counts as unknown and leaves the ratio at 1, so there is no
    // division by zero. With 40 by 20 the ratio is 2, and a set height of 30 gives a width of 60.
    bool valid = natural && natural->width.value > 0 && natural->height.value > 0;
    float ratio = valid ? natural->width.value / natural->height.value : 1;
    if (w && h) {
        return { ui::px(*w), ui::px(*h) };
    }
    if (w) {
        return { ui::px(*w), ui::px(valid ? *w / ratio : reference.value) };
    }
    if (h) {
        return { ui::px(*h * ratio), ui::px(*h) };
    }
    // With neither side set, the image is three quarters of the reference high: at 20, a 40 by 20
    // image becomes 30 by 15. One pixel is the least for either side.
    float default_height = 0.75f * reference.value;
    return { ui::px(std::max(default_height * ratio, 1.0f)), ui::px(std::max(default_height, 1.0f)) };
}

InlineFlowLayout layout_measured_flow(ui::TextSystem& ts, std::string_view text,
                                      const Ranged<InlineHighlight>& highlights,
                                      const std::vector<InlineBox>& boxes, const ui::TextStyle& style,
                                      std::optional<ui::Pixels> width) {
    InlineFlowLayout out;
    out.width = width;
    std::vector<ui::TextRun> runs = inline_text::text_runs(text.size(), style, highlights);
    Ranged<float> code = code_spans(text.size(), highlights);
    Shaper shaper { ts, text, boxes, style, runs, code, width, style.resolved_line_height() };
    // Without a width, or when the style does not wrap, a hard line stays one row however long it
    // is.
    bool wrap = style.white_space == ui::WhiteSpace::Normal && width;
    std::optional<ui::Segmenter> segmenter;
    size_t next_box = 0;
    size_t start = 0;
    // Runs at least once, so empty text gives one empty row, and text ending in a line feed gives
    // an empty row after it.
    while (true) {
        size_t newline = text.find('\n', start);
        size_t end = newline == std::string_view::npos ? text.size() : newline;
        std::vector<Atom> atoms;
        std::vector<ui::LineFragment> fragments;
        std::vector<ui::Pixels> box_widths;
        size_t wrap_at = 0;
        size_t text_at = start;
        auto add_text = [&](size_t to) {
            if (to > text_at) {
                atoms.push_back({ wrap_at, to - text_at, false, text_at, 0 });
                if (wrap) {
                    if (!segmenter) {
                        segmenter.emplace();
                    }
                    shaper.add_wrap_fragments(text_at, to, *width, *segmenter, fragments);
                }
                wrap_at += to - text_at;
                text_at = to;
            }
        };
        // Boxes must come in ascending order, as `next_box` only moves forward through all the
        // lines. A box at the line feed's offset belongs to the line before it.
        while (next_box < boxes.size() && boxes[next_box].at <= end) {
            add_text(std::max(boxes[next_box].at, text_at));
            ui::Pixels box_width =
                measure_box(boxes[next_box], width, style.resolved_line_height()).size.width;
            atoms.push_back({ wrap_at, 1, true, text_at, next_box });
            fragments.push_back(ui::LineFragment::element(box_width, 1));
            ++wrap_at;
            ++next_box;
        }
        add_text(end);
        InlineFlowLayout::Row whole = shaper.row(atoms, 0, wrap_at);
        if (atoms.empty()) {
            // Without atoms, `row` had no piece to take offsets from; an empty line lies at its
            // own start.
            whole.start = whole.end = start;
        }
        // Half a pixel of overflow is allowed, so rounding does not wrap a line made to fit: 100.4
        // stays on one row at 100.
        if (!wrap || whole.width <= *width + ui::px(0.5f)) {
            out.rows.push_back(std::move(whole));
        } else {
            ui::LineWrapper wrapper = ts.line_wrapper(style.font(), style.font_size);
            size_t row_start = 0;
            // Boundaries are wrap positions, the unit of the atoms, so a box counts one in both.
            // The part after the last boundary is added below the loop.
            for (const auto& boundary : wrapper.wrap_line(fragments, *width)) {
                out.rows.push_back(shaper.row(atoms, row_start, boundary.ix));
                row_start = boundary.ix;
            }
            out.rows.push_back(shaper.row(atoms, row_start, wrap_at));
        }
        if (newline == std::string_view::npos) {
            break;
        }
        start = newline + 1;
    }
    for (const InlineFlowLayout::Row& row : out.rows) {
        out.height += row.height;
        out.widest = std::max(out.widest, row.width);
    }
    return out;
}

ui::Size<ui::Pixels> min_content_size(ui::TextSystem& text_system, std::string_view text,
                                      const Ranged<InlineHighlight>& highlights,
                                      const std::vector<InlineBox>& boxes, const ui::TextStyle& style) {
    // The widest word or box: where wrapping text can shrink to.
    std::vector<ui::TextRun> runs = inline_text::text_runs(text.size(), style, highlights);
    Ranged<float> code = code_spans(text.size(), highlights);
    ui::Pixels widest;
    size_t start = 0;
    auto span = code.begin();
    while (start < text.size()) {
        // A missing separator gives the largest value, which is cut to the text's end.
        size_t end = std::min(text.find_first_of(" \n\t", start), text.size());
        // Inline code can break between any graphemes when it must: its widest one counts.
        if (span != code.end() && span->first.start < end) {
            // Plain text before a code span is measured as a word of its own, even when no space
            // parts them.
            end = std::max(span->first.start, start);
        }
        if (end > start) {
            std::vector<ui::TextRun> sliced = slice_runs(runs, start, end);
            widest = std::max(
                widest,
                text_system.shape_line(text.substr(start, end - start), style.font_size, sliced).width());
        }
        if (span != code.end() && span->first.start == end) {
            size_t to = span->first.end;
            ui::ShapedLine line = text_system.shape_line(
                text.substr(end, to - end), style.font_size * span->second, slice_runs(runs, end, to));
            std::vector<size_t> graphemes;
            ui::Segmenter segmenter;
            segmenter.grapheme_starts(text.substr(end, to - end), graphemes);
            for (size_t g = 0; g < graphemes.size(); ++g) {
                size_t next = g + 1 < graphemes.size() ? graphemes[g + 1] : to - end;
                // The span is shaped once and the graphemes' widths are read from that line. Both
                // insets are added because a grapheme alone on a row is still drawn as code.
                widest = std::max(widest, line.x_for_index(next) - line.x_for_index(graphemes[g]) +
                                              InlineFlowLayout::code_inset * 2);
            }
            // Continues right at the span's end, with no separator to skip there, unlike after a
            // plain word.
            start = to;
            ++span;
            continue;
        }
        start = end + 1;
    }
    for (const InlineBox& box : boxes) {
        widest = std::max(widest, measure_box(box, std::nullopt, style.resolved_line_height()).size.width);
    }
    // The height is that of the flow wrapped at the very width returned, so the two belong
    // together.
    InlineFlowLayout one_line =
        layout_measured_flow(text_system, text, highlights, boxes, style, widest.ceil());
    return ui::Size<ui::Pixels> { widest.ceil(), one_line.height };
}

ui::Pixels intrinsic_width(ui::TextSystem& text_system, std::string_view text,
                           const Ranged<InlineHighlight>& highlights, const std::vector<InlineBox>& boxes,
                           const ui::TextStyle& style) {
    // With no width nothing wraps and no box is shrunk, so the widest row is the longest hard
    // line.
    return layout_measured_flow(text_system, text, highlights, boxes, style, std::nullopt).widest;
}

ui::Pixels align_shift(ui::TextAlign align, ui::Pixels width, ui::Pixels row_width) {
    // A row wider than the flow gets no shift, so it overflows on the right only. A row of 100 in
    // 300 moves by 100 when centred and by 200 when set right.
    ui::Pixels room = std::max(width - row_width, ui::Pixels());
    switch (align) {
    case ui::TextAlign::Center:
        return room / 2;
    case ui::TextAlign::Right:
        return room;
    case ui::TextAlign::Left:
        break;
    }
    return ui::Pixels();
}

// Where byte `index` of the text is drawn: its row and x. An index at a hard line end belongs to
// the end of that line; one at a soft wrap, to the start of the next row.
std::optional<std::pair<size_t, ui::Pixels>> position_of(const InlineFlowLayout& layout, size_t index) {
    for (size_t r = 0; r < layout.rows.size(); ++r) {
        const InlineFlowLayout::Row& row = layout.rows[r];
        bool last = r + 1 == layout.rows.size();
        // In "ab", line feed, "cd" the rows are 0..2 and 3..5, so 2 is the end of the first row.
        // Rows 0..4 and 4..8 from a soft wrap share 4, which goes to the second; the last row
        // always keeps its end.
        bool at_end = index == row.end && (last || layout.rows[r + 1].start > index);
        if (index < row.start || (index >= row.end && !at_end)) {
            continue;
        }
        if (at_end) {
            return std::pair { r, row.width };
        }
        for (const InlineFlowLayout::Piece& piece : row.pieces) {
            if (!piece.line) {
                // A box covers no bytes, so only its exact offset matches. Text after it starts at
                // the same offset, but the box comes first in the row and gives the position.
                if (piece.start == index) {
                    return std::pair { r, piece.x };
                }
            } else if (index >= piece.start && index < piece.start + piece.line->len()) {
                return std::pair { r, piece.text_x() + piece.line->x_for_index(index - piece.start) };
            }
        }
        return std::pair { r, row.width };
    }
    return std::nullopt;
}

namespace {

// The piece under a point and the point's x within its row, if any.
std::optional<std::pair<const InlineFlowLayout::Piece*, ui::Pixels>>
piece_at(const InlineFlowLayout& laid_out, ui::Bounds<ui::Pixels> bounds, ui::TextAlign align,
         ui::Point<ui::Pixels> point) {
    if (!flow_contains(bounds, point)) {
        return std::nullopt;
    }
    ui::Pixels y = bounds.origin.y;
    for (const InlineFlowLayout::Row& row : laid_out.rows) {
        if (point.y >= y && point.y < y + row.height) {
            // Takes the alignment shift out, as pieces are placed from the row's own left edge.
            ui::Pixels x = point.x - bounds.origin.x - align_shift(align, bounds.size.width, row.width);
            for (const InlineFlowLayout::Piece& piece : row.pieces) {
                if (x >= piece.x && x < piece.x + piece.width()) {
                    return std::pair { &piece, x };
                }
            }
            // The point is beside the row's pieces, and no other row can hold its height.
            return std::nullopt;
        }
        y += row.height;
    }
    return std::nullopt;
}

} // namespace

std::optional<size_t> index_at(const InlineFlowLayout& laid_out, ui::Bounds<ui::Pixels> bounds,
                               ui::TextAlign align, ui::Point<ui::Pixels> point) {
    auto hit = piece_at(laid_out, bounds, align, point);
    if (!hit) {
        return std::nullopt;
    }
    const auto& [piece, x] = *hit;
    // Text is searched from where its glyphs begin, not from the piece's edge. A box answers with
    // its own text offset, wherever in it the point lies.
    return piece->line ? piece->start + piece->line->closest_index_for_x(x - piece->text_x()) : piece->start;
}

std::optional<size_t> box_at(const InlineFlowLayout& laid_out, ui::Bounds<ui::Pixels> bounds,
                             ui::TextAlign align, ui::Point<ui::Pixels> point) {
    auto hit = piece_at(laid_out, bounds, align, point);
    if (!hit || hit->first->line) {
        return std::nullopt;
    }
    // An index into the boxes the flow was laid out with, not a text offset.
    return hit->first->box;
}

std::vector<ui::Bounds<ui::Pixels>> row_boxes(const InlineFlowLayout& laid_out,
                                              ui::Bounds<ui::Pixels> bounds) {
    std::vector<ui::Bounds<ui::Pixels>> out;
    ui::Pixels y = bounds.origin.y;
    for (const InlineFlowLayout::Row& row : laid_out.rows) {
        // Spans the flow's full width whatever the alignment, so the boxes stack without gaps and
        // also cover the room beside short rows.
        out.push_back({ { bounds.origin.x, y }, { bounds.size.width, row.height } });
        y += row.height;
    }
    return out;
}

} // namespace velloc::inline_flow
