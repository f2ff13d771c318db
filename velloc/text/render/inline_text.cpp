/*
 * Lays out a string with styled ranges and inline boxes as rows of shaped text, then paints the
 * rows with their link areas and selection. A layout cuts the text at newlines into hard lines,
 * turns each into a sequence of text stretches and boxes, and wraps that sequence to the width.
 * Measuring, prepaint and paint all ask for a layout by width from one short list, so a width
 * already laid out is not shaped again. Prepaint has to run before paint, since it creates the
 * hitboxes that the click handler installed by paint tests against.
 */
#include "velloc/text/render/inline_text.h"

#include "velloc/text/text_view.h"

#include <algorithm>
#include <cmath>

#include "ui/elements/div.h"
#include "ui/input_event.h"
#include "ui/text/line_wrapper.h"
#include "ui/text/text_system.h"
#include "velloc/global_state.h"
#include "velloc/text/text_view_state.h"
#include "velloc/text_selection/text_selection.h"

namespace velloc {

namespace inline_text {

// Returns runs that cover the text without gaps, which shaping by byte length relies on.
// Highlights must be sorted by start. Where two overlap, the earlier one keeps the shared part:
// for a length of 10 with [2,5) and [4,8), the runs are 2, 3, 3 and 2 bytes long.
std::vector<ui::TextRun> text_runs(size_t text_length, const ui::TextStyle& style,
                                   const Ranged<InlineHighlight>& highlights) {
    std::vector<ui::TextRun> runs;
    // Each highlight adds at most the plain gap before it and itself, and one plain tail may
    // follow.
    runs.reserve(2 * highlights.size() + 1);
    size_t at = 0;
    for (const auto& [range, highlight] : highlights) {
        size_t start = std::max(range.start, at);
        size_t end = std::min(range.end, text_length);
        // Nothing is left of a highlight that earlier ones cover or that starts past the end of
        // the text.
        if (start >= end) {
            continue;
        }
        if (start > at) {
            runs.push_back(style.run(start - at));
        }
        ui::TextRun run = style.run(end - start);
        const HighlightStyle& h = highlight.style;
        if (highlight.font_family) {
            run.font.family = *highlight.font_family;
        }
        if (h.font_weight) {
            run.font.weight = *h.font_weight;
        }
        if (h.font_style) {
            run.font.style = *h.font_style;
        }
        if (h.color) {
            run.color = run.color.blend(*h.color);
        }
        if (h.background_color) {
            run.background = h.background_color;
        }
        if (h.underline) {
            run.underline = h.underline;
        }
        if (h.strikethrough) {
            run.strikethrough = h.strikethrough;
        }
        // Comes after the colour blend, so the fade acts on the final colour.
        if (h.fade_out) {
            run.color.a *= 1 - std::clamp(*h.fade_out, 0.0f, 1.0f);
        }
        runs.push_back(std::move(run));
        at = end;
    }
    if (at < text_length) {
        runs.push_back(style.run(text_length - at));
    }
    return runs;
}

// Splits the text by font scale, walking the highlights with the same clipping as text_runs. Only
// code changes the scale, and neighbours of equal scale are merged. With length 10, bold [2,5) and
// code [5,8) at 0.9, the result is [0,5) at 1, [5,8) at 0.9 and [8,10) at 1.
Ranged<float> text_size_ranges(size_t text_length, const Ranged<InlineHighlight>& highlights) {
    Ranged<float> out;
    auto push = [&](size_t start, size_t end, float scale) {
        if (start >= end) {
            return;
        }
        if (!out.empty() && out.back().second == scale && out.back().first.end == start) {
            out.back().first.end = end;
        } else {
            out.push_back({ ByteRange { start, end }, scale });
        }
    };
    size_t at = 0;
    for (const auto& [range, highlight] : highlights) {
        size_t start = std::max(range.start, at);
        size_t end = std::min(range.end, text_length);
        if (start >= end) {
            continue;
        }
        push(at, start, 1.0f);
        push(start, end, highlight.code ? highlight.code_size : 1.0f);
        at = end;
    }
    push(at, text_length, 1.0f);
    return out;
}

ui::Pixels align_shift(ui::TextAlign align, ui::Pixels width, ui::Pixels row_width) {
    // A row wider than the width gets no room rather than a negative one, so it starts at the left
    // edge whatever the alignment.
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

void handle_link_click(const LinkClickHandler& on_link_click, std::string_view url, ui::App& app) {
    text_view::handle_link_click(on_link_click, url, app);
}

} // namespace inline_text

namespace {

// Cuts the runs down to the bytes [start, end), so that their lengths add up to those of the
// substring being shaped. Runs of 4 and 6 bytes cut to [2,7) become 2 and 3.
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

struct BoxMetrics {
    ui::Size<ui::Pixels> size;
    // Distance from the box's top down to its baseline. It decides how much of the box stands
    // above the row's text.
    ui::Pixels ascent;
};

// Sizes a box for a row of the given width. Without a width nothing is shrunk and relative lengths
// stay unresolved, which gives the box's own size.
BoxMetrics box_metrics(const InlineBox& box, std::optional<ui::Pixels> available) {
    if (box.object) {
        const InlineObjectBox& object = *box.object;
        // A chip of text shrinks to the row; a renderer's element keeps its size and overflows.
        if (!object.element && available && object.size.width > *available && object.size.width.value > 0) {
            // Height and baseline shrink with the width, and paint_object scales the font by the
            // same factor. A chip of 200 by 20 with baseline 14 becomes 100 by 10 with baseline 7
            // in a row of 100.
            float factor = available->value / object.size.width.value;
            return { { *available, object.size.height * factor }, object.baseline * factor };
        }
        return { object.size, object.baseline };
    }
    // A stated natural size wins over the image's pixel count. A box with neither counts as zero
    // until explicit lengths give it a size.
    float natural_w = box.natural ? box.natural->width.value : box.image ? float(box.image->width) : 0;
    float natural_h = box.natural ? box.natural->height.value : box.image ? float(box.image->height) : 0;
    auto resolve = [&](const std::optional<Length>& length) -> std::optional<float> {
        if (!length) {
            return std::nullopt;
        }
        if (length->unit == Length::Unit::Pixels) {
            return length->value;
        }
        // Any unit but pixels is a fraction of the row width: 0.5 of 400 is 200. With no width to
        // take it from, the length counts as not given.
        return available ? std::optional(length->value * available->value) : std::nullopt;
    };
    std::optional<float> w = resolve(box.width);
    // Only a height in pixels is used, since there is no row height to take a fraction of. With
    // any other unit the height follows from the width.
    std::optional<float> h = box.height && box.height->unit == Length::Unit::Pixels
                                 ? std::optional(box.height->value)
                                 : std::nullopt;
    // One given side sets the other by the natural proportions, so a 400 by 200 image with width
    // 100 gets height 50. Two given sides are both taken as they are.
    float width = w.value_or(h && natural_h > 0 ? natural_w * *h / natural_h : natural_w);
    float height = h.value_or(w && natural_w > 0 ? natural_h * *w / natural_w : natural_h);
    // Fitting to the row keeps the proportions reached so far: 600 by 300 in a row of 400 becomes
    // 400 by 200.
    if (available && width > available->value && width > 0) {
        height *= available->value / width;
        width = available->value;
    }
    ui::Size<ui::Pixels> size { ui::px(std::max(width, 0.0f)), ui::px(std::max(height, 0.0f)) };
    // The whole height counts as ascent, so the bottom edge rests on the baseline.
    return { size, size.height };
}

ui::Size<ui::Pixels> box_size(const InlineBox& box, std::optional<ui::Pixels> available) {
    return box_metrics(box, available).size;
}

// A piece of a hard line in wrap positions: text bytes count one each, a box counts one.
struct Atom {
    // Position within the hard line, not in the text. For "abcd" with a box at byte 2, the atoms
    // start at 0, 2 and 3, and a break at 3 leaves the box on the first row and moves "cd" to the
    // next.
    size_t wrap_start { 0 };
    size_t wrap_len { 0 };
    bool is_box { false };
    // Byte offset in the whole content text, from which a row's part of the atom is converted back
    // to text positions.
    size_t text_start { 0 };
    // Index into the content's boxes, meaningful only when is_box is set.
    size_t box { 0 };
};

// Builds rows from inputs it borrows by reference, so it must not outlive the layout call that
// owns them.
struct Shaper {
    ui::TextSystem& ts;
    const InlineTextContent& content;
    const ui::TextStyle& style;
    const std::vector<ui::TextRun>& runs;
    const Ranged<float>& scales;
    std::optional<ui::Pixels> available;
    ui::Pixels line_height;

    ui::ShapedLine shape(size_t start, size_t end, float scale) const {
        std::vector<ui::TextRun> sliced = slice_runs(runs, start, end);
        return ts.shape_line(std::string_view(content.text).substr(start, end - start),
                             style.font_size * scale, sliced);
    }

    // Text pieces of [start, end), one per size segment.
    void add_text(InlineText::Row& row, size_t start, size_t end) const {
        // Finds the first segment that ends after start. The list is sorted and holds only scales
        // other than 1, so a gap between segments means full-size text.
        auto segment = std::lower_bound(scales.begin(), scales.end(), start,
                                        [](const auto& entry, size_t at) { return entry.first.end <= at; });
        while (start < end) {
            float scale = 1;
            size_t to = end;
            if (segment != scales.end() && segment->first.start <= start) {
                scale = segment->second;
                to = std::min(end, segment->first.end);
                ++segment;
            } else if (segment != scales.end()) {
                // Stops at the next segment but does not step past it, so the next turn of the
                // loop picks it up. With a segment [5,8), the text [3,10) becomes [3,5), [5,8) and
                // [8,10).
                to = std::min(end, segment->first.start);
            }
            InlineText::Piece piece;
            piece.x = row.width;
            piece.start = start;
            piece.scale = scale;
            piece.line = shape(start, to, scale);
            row.width += piece.line->width();
            row.pieces.push_back(std::move(piece));
            start = to;
        }
    }

    // Pieces drawn smaller sit on the baseline of the row's full-size text.
    static void align_baselines(InlineText::Row& row) {
        const InlineText::Piece* reference = nullptr;
        for (const auto& piece : row.pieces) {
            if (piece.line && piece.scale == 1) {
                reference = &piece;
                break;
            }
        }
        if (!reference) {
            return;
        }
        // With text centred in the line height, the baseline lies at half of line height + ascent
        // - descent, so two baselines differ by half the difference of ascent - descent. For 12
        // and 4 against 9 and 3 that is (8 - 6) / 2, and the smaller piece moves down by 1.
        ui::Pixels reference_mid = reference->line->ascent() - reference->line->descent();
        for (auto& piece : row.pieces) {
            if (piece.line && piece.scale != 1) {
                piece.dy = (reference_mid - (piece.line->ascent() - piece.line->descent())) / 2;
            }
        }
    }

    // One row of the atoms' parts that lie in wrap positions [from, to).
    InlineText::Row row(const std::vector<Atom>& atoms, size_t from, size_t to) const {
        InlineText::Row row;
        row.height = line_height;
        bool first = true;
        for (const Atom& atom : atoms) {
            // A row takes the overlap of its range with each atom. Text may be split over several
            // rows, while a box has length 1 and so falls wholly into one.
            size_t lo = std::max(from, atom.wrap_start);
            size_t hi = std::min(to, atom.wrap_start + atom.wrap_len);
            if (lo >= hi) {
                continue;
            }
            size_t piece_start = 0;
            if (atom.is_box) {
                InlineText::Piece piece;
                piece.x = row.width;
                piece.box = atom.box;
                BoxMetrics metrics = box_metrics(content.boxes[atom.box], available);
                piece.box_size = metrics.size;
                piece.box_ascent = metrics.ascent;
                // A box takes up no text bytes, so its start also serves as the row's end until
                // text follows it.
                piece.start = piece_start = content.boxes[atom.box].at;
                row.width += piece.box_size.width;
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
        // What lies under the baseline when the text is centred in the line: height 20, ascent 12
        // and descent 4 put the baseline at 14 and leave 6 below.
        row.text_below = line_height - ((line_height - (ascent + descent)) / 2 + ascent);
        ui::Pixels above = line_height - row.text_below;
        row.below_baseline = row.text_below;
        for (const auto& piece : row.pieces) {
            if (!piece.line) {
                above = std::max(above, piece.box_ascent);
                row.below_baseline = std::max(row.below_baseline, piece.box_size.height - piece.box_ascent);
            }
        }
        // The tallest part above the baseline and the deepest below it can come from different
        // pieces. With the 14 and 6 above, an image 30 high gives 30 + 6 = 36.
        row.height = std::max(line_height, above + row.below_baseline);
        return row;
    }
};

} // namespace

// Produces at least one row for each hard line, so empty text has one row and a trailing newline
// adds an empty one. The newline itself belongs to no row.
InlineText::Layout InlineText::layout(ui::TextSystem& ts, const InlineTextContent& content,
                                      const ui::TextStyle& style, std::optional<ui::Pixels> width) {
    Layout out;
    out.width = width;
    std::vector<ui::TextRun> runs = inline_text::text_runs(content.text.size(), style, content.highlights);
    Ranged<float> scales;
    // Full-size ranges are left out because add_text reads a gap between segments as scale 1.
    for (auto& entry : inline_text::text_size_ranges(content.text.size(), content.highlights)) {
        if (entry.second != 1) {
            scales.push_back(entry);
        }
    }
    Shaper shaper { ts, content, style, runs, scales, width, style.resolved_line_height() };
    bool wrap = style.white_space == ui::WhiteSpace::Normal && width;
    std::string_view text = content.text;
    // Carries on across hard lines and never goes back, so boxes must be sorted by position. A box
    // placed exactly at a newline goes to the line before it.
    size_t next_box = 0;
    size_t start = 0;
    while (true) {
        size_t newline = text.find('\n', start);
        size_t end = newline == std::string_view::npos ? text.size() : newline;
        std::vector<Atom> atoms;
        std::vector<ui::LineFragment> fragments;
        std::vector<ui::Pixels> box_widths;
        size_t wrap_at = 0;
        size_t text_at = start;
        // Appends the text up to a position as an atom and a fragment together. The two lists must
        // match in order and length, because the wrapper's boundaries are read as wrap positions
        // of the atoms.
        auto add_text = [&](size_t to) {
            if (to > text_at) {
                atoms.push_back({ wrap_at, to - text_at, false, text_at, 0 });
                fragments.push_back(ui::LineFragment::text_fragment(text.substr(text_at, to - text_at)));
                wrap_at += to - text_at;
                text_at = to;
            }
        };
        while (next_box < content.boxes.size() && content.boxes[next_box].at <= end) {
            add_text(std::max(content.boxes[next_box].at, text_at));
            ui::Pixels box_width = box_size(content.boxes[next_box], width).width;
            atoms.push_back({ wrap_at, 1, true, text_at, next_box });
            fragments.push_back(ui::LineFragment::element(box_width, 1));
            ++wrap_at;
            ++next_box;
        }
        add_text(end);
        // The unbroken row is built first, since its real width decides whether wrapping is needed
        // at all.
        Row whole = shaper.row(atoms, 0, wrap_at);
        // With no atoms the row has no position of its own, so the empty line's offset is set
        // here.
        if (atoms.empty()) {
            whole.start = whole.end = start;
        }
        // Half a pixel of slack keeps rounding from breaking a line that fits: 200.4 stays whole
        // in 200.
        if (!wrap || whole.width <= *width + ui::px(0.5f)) {
            out.rows.push_back(std::move(whole));
        } else {
            ui::LineWrapper wrapper = ts.line_wrapper(style.font(), style.font_size);
            size_t row_start = 0;
            for (const auto& boundary : wrapper.wrap_line(fragments, *width)) {
                out.rows.push_back(shaper.row(atoms, row_start, boundary.ix));
                row_start = boundary.ix;
            }
            // The stretch after the last boundary, or the whole line when the wrapper found no
            // place to break.
            out.rows.push_back(shaper.row(atoms, row_start, wrap_at));
        }
        if (newline == std::string_view::npos) {
            break;
        }
        start = newline + 1;
    }
    for (const Row& row : out.rows) {
        out.height += row.height;
        out.widest = std::max(out.widest, row.width);
    }
    return out;
}

const InlineText::Layout& InlineText::layout_at(ui::ElementContext& cx, ui::Pixels width) {
    return layout_for(cx.text_system(), cx.text_style(), width);
}

// Keeps recent layouts keyed by width alone, the latest at the back, so all calls between two
// resets of the list must use the same style and content. No width is a key of its own. The
// returned reference lasts until a call with another width reorders the list or adds to it.
const InlineText::Layout& InlineText::layout_for(ui::TextSystem& text_system, const ui::TextStyle& style,
                                                 std::optional<ui::Pixels> width) {
    for (size_t i = 0; i < m_layouts.size(); ++i) {
        if (m_layouts[i].width == width) {
            if (i + 1 != m_layouts.size()) {
                std::rotate(m_layouts.begin() + std::ptrdiff_t(i), m_layouts.begin() + std::ptrdiff_t(i) + 1,
                            m_layouts.end());
            }
            return m_layouts.back();
        }
    }
    // At most three layouts are held, and the front one is the least recently used.
    if (m_layouts.size() == 3) {
        m_layouts.erase(m_layouts.begin());
    }
    m_layouts.push_back(layout(text_system, m_content, style, width));
    return m_layouts.back();
}

ui::LayoutId InlineText::request_layout(ui::ElementContext& cx) {
    // Has to come first, because the inputs below record the objects' fresh sizes and baselines.
    measure_objects(cx);
    ui::TextSystem* ts = &cx.text_system();
    ui::TextStyle style = cx.text_style();
    LayoutInputs inputs { m_content.text, style, m_content.highlights, {} };
    for (const InlineBox& box : m_content.boxes) {
        LayoutInputs::Box kept { box.at, box.width, box.height, box.natural, box.image.get(), {}, {}, false };
        if (box.object) {
            kept.object_size = box.object->size;
            kept.object_baseline = box.object->baseline;
            kept.object_element = bool(box.object->element);
        }
        inputs.boxes.push_back(kept);
    }
    // Replaces the list before any measuring, so layouts made for other inputs do not linger. The
    // inputs must be complete here and are moved from on the next line.
    m_layouts = inline_text::take_retained_layouts(m_content, inputs);
    m_inputs = std::move(inputs);
    // The measure callback captures this and a pointer to the text system, so the element must
    // stay where it is until layout is done.
    return cx.request_measured_layout(
        ui::LayoutStyle {},
        [this, ts, style](ui::Size<std::optional<ui::Pixels>> known, ui::Size<ui::AvailableSpace> available) {
            if (available.width.kind == ui::AvailableSpace::Kind::MinContent && !known.width &&
                style.white_space == ui::WhiteSpace::Normal) {
                // The widest word or box: where wrapping text can shrink to.
                std::vector<ui::TextRun> runs =
                    inline_text::text_runs(m_content.text.size(), style, m_content.highlights);
                std::string_view text = m_content.text;
                ui::Pixels widest;
                size_t start = 0;
                while (start < text.size()) {
                    // The search returns npos for the last word, which the minimum turns into the
                    // end of the text.
                    size_t end = std::min(text.find_first_of(" \n\t", start), text.size());
                    if (end > start) {
                        std::vector<ui::TextRun> sliced = slice_runs(runs, start, end);
                        widest = std::max(
                            widest,
                            ts->shape_line(text.substr(start, end - start), style.font_size, sliced).width());
                    }
                    start = end + 1;
                }
                for (const InlineBox& box : m_content.boxes) {
                    // No width is passed, so a chip counts at full size and a relative length is
                    // not resolved against a width still being sought.
                    widest = std::max(widest, box_size(box, std::nullopt).width);
                }
                // Calls layout directly, so this probing width does not push one of the kept
                // layouts out of the list.
                Layout one_line = layout(*ts, m_content, style, widest.ceil());
                return ui::Size<ui::Pixels> { widest.ceil(), one_line.height };
            }
            // A width fixed by the parent wins over the space on offer. With neither, the text is
            // laid out unwrapped.
            std::optional<ui::Pixels> width = known.width;
            if (!width && available.width.is_definite()) {
                width = ui::px(available.width.value);
            }
            const Layout& laid_out = layout_for(*ts, style, width);
            // Rounded up so that the element is not narrower than its widest row, which would make
            // that row wrap at paint: 120.3 becomes 121.
            return ui::Size<ui::Pixels> { laid_out.widest.ceil(), laid_out.height };
        });
}

namespace {

// Calls `f(x0, x1)` for the parts of a text piece that `range` covers.
template<typename F> void for_range_in_piece(const InlineText::Piece& piece, ByteRange range, F&& f) {
    if (!piece.line) {
        return;
    }
    // Clips the range to the piece and converts it to offsets within it: for a piece starting at
    // 10, the range [12,15) is measured at 2 and 5. A range that only touches the piece makes no
    // call.
    size_t lo = std::max(range.start, piece.start);
    size_t hi = std::min(range.end, piece.start + piece.line->len());
    if (lo < hi) {
        f(piece.x + piece.line->x_for_index(lo - piece.start),
          piece.x + piece.line->x_for_index(hi - piece.start));
    }
}

} // namespace

void InlineText::prepaint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) {
    // Cleared ahead of the early return, so paint cannot meet areas from an earlier prepaint.
    m_link_areas.clear();
    m_hitbox = cx.insert_hitbox(bounds);
    // Stands before the early return because text without links or elements has lines to report as
    // well.
    report_line_spans(bounds, cx);
    if (m_content.links.empty() &&
        std::none_of(m_content.boxes.begin(), m_content.boxes.end(),
                     [](const InlineBox& box) { return box.link || (box.object && box.object->element); })) {
        return;
    }
    // Uses the same width and alignment as paint does, which keeps hitboxes and elements on what
    // is drawn.
    const Layout& laid_out = layout_at(cx, bounds.size.width);
    ui::Pixels line_height = cx.text_style().resolved_line_height();
    ui::TextAlign align = cx.text_style().align;
    ui::Pixels y = bounds.origin.y;
    for (const Row& row : laid_out.rows) {
        ui::Pixels x = bounds.origin.x + inline_text::align_shift(align, bounds.size.width, row.width);
        ui::Pixels text_top = row.text_top(y, line_height);
        for (const Piece& piece : row.pieces) {
            if (!piece.line) {
                const InlineBox& box = m_content.boxes[piece.box];
                ui::Bounds<ui::Pixels> area { { x + piece.x, row.box_top(y, piece) }, piece.box_size };
                if (box.object && box.object->element) {
                    box.object->element.prepaint_at(area.origin, cx);
                }
                if (box.link) {
                    m_link_areas.push_back({ cx.insert_hitbox(area), piece.box, true });
                }
                continue;
            }
            // A link gets a hitbox for each piece it crosses, so one that wraps onto a second row
            // has at least two. The index refers to the links here and to the boxes when the last
            // field is true.
            for (size_t i = 0; i < m_content.links.size(); ++i) {
                for_range_in_piece(piece, m_content.links[i].first, [&](ui::Pixels x0, ui::Pixels x1) {
                    ui::Bounds<ui::Pixels> area { { x + x0, text_top }, { x1 - x0, line_height } };
                    m_link_areas.push_back({ cx.insert_hitbox(area), i, false });
                });
            }
        }
        y += row.height;
    }
    for (const LinkArea& area : m_link_areas) {
        cx.set_cursor_style(ui::CursorStyle::PointingHand, area.hitbox);
    }
}

void InlineText::paint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) {
    // Text out of view still goes on when a reveal is pending, since the position it asks for is
    // reported from the loop below.
    if (!cx.is_visible(bounds) && !m_content.reveal) {
        return;
    }
    // The layouts go on to the next frame however this paint ends.
    struct RetainAtEnd {
        InlineText* text;
        ~RetainAtEnd() { text->retain_layouts(); }
    } retain_at_end { this };
    // Refers to an entry of m_layouts, so nothing called from here to the end of the selection
    // steps may ask for a layout at another width.
    const Layout& laid_out = layout_at(cx, bounds.size.width);
    const ui::TextStyle& style = cx.text_style();
    ui::Pixels line_height = style.resolved_line_height();
    ui::Pixels y = bounds.origin.y;
    for (const Row& row : laid_out.rows) {
        ui::Pixels x = bounds.origin.x + inline_text::align_shift(style.align, bounds.size.width, row.width);
        ui::Pixels text_top = row.text_top(y, line_height);
        ui::Bounds<ui::Pixels> row_bounds { { x, y }, { row.width, row.height } };
        for (const Piece& piece : row.pieces) {
            if (m_content.reveal) {
                size_t offset = m_content.reveal->offset;
                // Both ends of a piece count, so an offset at the very end of the text is found
                // too.
                bool here = piece.line ? offset >= piece.start && offset <= piece.start + piece.line->len()
                                       : offset == piece.start;
                if (here) {
                    ui::Pixels at =
                        x + piece.x +
                        (piece.line ? piece.line->x_for_index(offset - piece.start) : ui::Pixels());
                    ui::Bounds<ui::Pixels> rect { { at, y }, { ui::px(1), row.height } };
                    // Visible means that the row's full height lies within the mask, give or take
                    // half a pixel. The horizontal position is not considered.
                    bool visible = true;
                    if (auto mask = cx.content_mask()) {
                        visible = rect.origin.y.value >= mask->bounds.origin.y.value - 0.5f &&
                                  (rect.origin.y + rect.size.height).value <=
                                      (mask->bounds.origin.y + mask->bounds.size.height).value + 0.5f;
                    }
                    m_content.reveal->report(rect, visible);
                }
            }
        }
        // Tested after the reveal loop, so a row out of view can still report. The height must be
        // added before skipping, or the rows below would move up.
        if (!cx.is_visible(row_bounds)) {
            y += row.height;
            continue;
        }
        // Painted for the whole row before any piece, so that a background cannot cover text. The
        // band is one line high and stays at the text even where a tall box stretches the row.
        for (const auto& [range, color] : m_content.backgrounds) {
            for (const Piece& piece : row.pieces) {
                for_range_in_piece(piece, range, [&](ui::Pixels x0, ui::Pixels x1) {
                    cx.paint_quad(ui::fill({ { x + x0, text_top }, { x1 - x0, line_height } }, color));
                });
            }
        }
        for (const Piece& piece : row.pieces) {
            if (piece.line) {
                ui::LinePaintOptions options { line_height };
                // The dy offset brings smaller pieces onto the shared baseline and must be the
                // same for background and glyphs.
                piece.line->paint_background(cx.scene(), { x + piece.x, text_top + piece.dy }, options);
                piece.line->paint(cx.scene(), { x + piece.x, text_top + piece.dy }, options);
            } else if (const InlineBox& box = m_content.boxes[piece.box]; box.object) {
                paint_object(*box.object, { { x + piece.x, row.box_top(y, piece) }, piece.box_size }, cx);
            } else if (box.image) {
                cx.paint_image(
                    ui::Image { { { x + piece.x, row.box_top(y, piece) }, piece.box_size }, {}, box.image });
            }
        }
        y += row.height;
    }
    // These steps receive the layout and bounds just painted, so they work on the same rows as the
    // text on screen.
    take_view_selection(laid_out, bounds, cx);
    join_window_selection(laid_out, bounds, cx);
    paint_selection(laid_out, bounds, cx);
    install_multi_click(laid_out, bounds, cx);
    if (m_link_areas.empty()) {
        return;
    }
    // The URLs are copied next to their hitbox ids because the handler runs on a later mouse event
    // and holds no pointer to this element.
    std::vector<std::pair<uint32_t, std::string>> targets;
    // Prepaint records a box area only for a box with a link, which is why the link can be
    // dereferenced unchecked.
    for (const LinkArea& area : m_link_areas) {
        const LinkMark& link =
            area.from_box ? *m_content.boxes[area.link].link : m_content.links[area.link].second;
        targets.emplace_back(area.hitbox.id, link.url.str());
    }
    std::optional<ui::Entity<TextViewState>> view;
    // Looked up during paint and captured, since the stack may hold something else by the time of
    // the click. Without a text view the handler skips its selection test.
    if (const auto& stack = GlobalState::init(cx.app()).text_view_stack; !stack.empty()) {
        view = stack.back().downcast<TextViewState>();
    }
    cx.on_mouse_event<ui::MouseUpEvent>(
        [targets = std::move(targets), handler = m_on_link_click,
         view](const ui::MouseUpEvent& event, ui::DispatchPhase phase, ui::Window& window, ui::App& app) {
            if (phase != ui::DispatchPhase::Bubble ||
                (event.button != ui::MouseButton::Left && event.button != ui::MouseButton::Middle)) {
                return;
            }
            // Letting go of the button while the view is selecting must not open the link under
            // the pointer.
            if (view && inline_text::view_is_selecting(view->read(app), app)) {
                return;
            }
            // The first hitbox under the pointer takes the click. Propagation stops and the text
            // selection ends before the link handler runs, and the return keeps one click from
            // opening two links.
            for (const auto& [hitbox, url] : targets) {
                if (ui::element_window(window).hitbox_contains(hitbox, event.position)) {
                    app.stop_propagation();
                    TextSelection::end(window, app);
                    inline_text::handle_link_click(handler, url, app);
                    return;
                }
            }
        });
}

} // namespace velloc
