#include "velloc/text/inline_flow_layout.h"

#include <algorithm>
#include <cmath>

#include "ui/text/line_wrapper.h"
#include "ui/text/text_system.h"
#include "velloc/text/inline_object.h"
#include "velloc/text/inline_text.h"

namespace velloc::inline_flow {

namespace {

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
    size_t wrap_start { 0 };
    size_t wrap_len { 0 };
    bool is_box { false };
    size_t text_start { 0 };
    size_t box { 0 };
};

struct Shaper {
    ui::TextSystem& ts;
    std::string_view text;
    const std::vector<InlineBox>& boxes;
    const ui::TextStyle& style;
    const std::vector<ui::TextRun>& runs;
    const Ranged<float>& scales;
    std::optional<ui::Pixels> available;
    ui::Pixels line_height;

    ui::ShapedLine shape(size_t start, size_t end, float scale) const {
        std::vector<ui::TextRun> sliced = slice_runs(runs, start, end);
        return ts.shape_line(text.substr(start, end - start), style.font_size * scale, sliced);
    }

    // Text pieces of [start, end), one per size segment.
    void add_text(InlineFlowLayout::Row& row, size_t start, size_t end) const {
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
                to = std::min(end, segment->first.start);
            }
            InlineFlowLayout::Piece piece;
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
                BoxMetrics metrics = measure_box(boxes[atom.box], available, line_height);
                piece.box_size = metrics.size;
                piece.box_ascent = metrics.ascent;
                piece.start = piece_start = boxes[atom.box].at;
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
        row.text_below = line_height - ((line_height - (ascent + descent)) / 2 + ascent);
        ui::Pixels above = line_height - row.text_below;
        // Images are centred on the middle of the line box, neither wholly above nor wholly
        // below the baseline.
        for (auto& piece : row.pieces) {
            if (!piece.line && !boxes[piece.box].object) {
                float centred = piece.box_size.height.value / 2 + above.value - line_height.value / 2;
                piece.box_ascent = ui::px(
                    std::isnan(centred) ? 0.0f : std::clamp(centred, 0.0f, piece.box_size.height.value));
            }
        }
        row.below_baseline = row.text_below;
        for (const auto& piece : row.pieces) {
            if (!piece.line) {
                above = std::max(above, piece.box_ascent);
                row.below_baseline = std::max(row.below_baseline, piece.box_size.height - piece.box_ascent);
            }
        }
        row.height = std::max(line_height, above + row.below_baseline);
        return row;
    }
};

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
            float factor = available->value / object.size.width.value;
            return { { *available, object.size.height * factor }, object.baseline * factor };
        }
        return { object.size, object.baseline };
    }
    std::optional<ui::Size<ui::Pixels>> natural = box.natural;
    if (!natural && box.image) {
        natural = ui::Size<ui::Pixels> { ui::px(float(box.image->width)), ui::px(float(box.image->height)) };
    }
    ui::Size<ui::Pixels> size = measure_image_size(box.width, box.height, natural, reference);
    // Never wider than the row, as an image element at most 100 % wide.
    if (available && size.width > *available && size.width.value > 0) {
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
        return length->unit == Length::Unit::Pixels ? length->value : length->value * reference.value;
    };
    std::optional<float> w = resolve(width);
    std::optional<float> h = resolve(height);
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
    Ranged<float> scales;
    for (auto& entry : inline_text::text_size_ranges(text.size(), highlights)) {
        if (entry.second != 1) {
            scales.push_back(entry);
        }
    }
    Shaper shaper { ts, text, boxes, style, runs, scales, width, style.resolved_line_height() };
    bool wrap = style.white_space == ui::WhiteSpace::Normal && width;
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
        auto add_text = [&](size_t to) {
            if (to > text_at) {
                atoms.push_back({ wrap_at, to - text_at, false, text_at, 0 });
                fragments.push_back(ui::LineFragment::text_fragment(text.substr(text_at, to - text_at)));
                wrap_at += to - text_at;
                text_at = to;
            }
        };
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
            whole.start = whole.end = start;
        }
        if (!wrap || whole.width <= *width + ui::px(0.5f)) {
            out.rows.push_back(std::move(whole));
        } else {
            ui::LineWrapper wrapper = ts.line_wrapper(style.font(), style.font_size);
            size_t row_start = 0;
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
    ui::Pixels widest;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = std::min(text.find_first_of(" \n\t", start), text.size());
        if (end > start) {
            std::vector<ui::TextRun> sliced = slice_runs(runs, start, end);
            widest = std::max(
                widest,
                text_system.shape_line(text.substr(start, end - start), style.font_size, sliced).width());
        }
        start = end + 1;
    }
    for (const InlineBox& box : boxes) {
        widest = std::max(widest, measure_box(box, std::nullopt, style.resolved_line_height()).size.width);
    }
    InlineFlowLayout one_line =
        layout_measured_flow(text_system, text, highlights, boxes, style, widest.ceil());
    return ui::Size<ui::Pixels> { widest.ceil(), one_line.height };
}

ui::Pixels intrinsic_width(ui::TextSystem& text_system, std::string_view text,
                           const Ranged<InlineHighlight>& highlights, const std::vector<InlineBox>& boxes,
                           const ui::TextStyle& style) {
    return layout_measured_flow(text_system, text, highlights, boxes, style, std::nullopt).widest;
}

ui::Pixels align_shift(ui::TextAlign align, ui::Pixels width, ui::Pixels row_width) {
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
        bool at_end = index == row.end && (last || layout.rows[r + 1].start > index);
        if (index < row.start || (index >= row.end && !at_end)) {
            continue;
        }
        if (at_end) {
            return std::pair { r, row.width };
        }
        for (const InlineFlowLayout::Piece& piece : row.pieces) {
            if (!piece.line) {
                if (piece.start == index) {
                    return std::pair { r, piece.x };
                }
            } else if (index >= piece.start && index < piece.start + piece.line->len()) {
                return std::pair { r, piece.x + piece.line->x_for_index(index - piece.start) };
            }
        }
        return std::pair { r, row.width };
    }
    return std::nullopt;
}

std::optional<size_t> index_at(const InlineFlowLayout& laid_out, ui::Bounds<ui::Pixels> bounds,
                               ui::TextAlign align, ui::Point<ui::Pixels> point) {
    if (!flow_contains(bounds, point)) {
        return std::nullopt;
    }
    ui::Pixels y = bounds.origin.y;
    for (const InlineFlowLayout::Row& row : laid_out.rows) {
        if (point.y >= y && point.y < y + row.height) {
            ui::Pixels x = point.x - bounds.origin.x - align_shift(align, bounds.size.width, row.width);
            for (const InlineFlowLayout::Piece& piece : row.pieces) {
                ui::Pixels width = piece.line ? piece.line->width() : piece.box_size.width;
                if (x >= piece.x && x < piece.x + width) {
                    return piece.line ? piece.start + piece.line->closest_index_for_x(x - piece.x)
                                      : piece.start;
                }
            }
            return std::nullopt;
        }
        y += row.height;
    }
    return std::nullopt;
}

} // namespace velloc::inline_flow
