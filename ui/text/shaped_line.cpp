#include "ui/text/shaped_line.h"

#include <algorithm>
#include <cmath>

#include <cairo.h>
#include <pango/pangocairo.h>

#include "ui/text/shaped_line_data.h"

namespace ui {

namespace {

const std::shared_ptr<const ShapedLineData>& empty_line_data() {
    static const auto empty = std::make_shared<const ShapedLineData>();
    return empty;
}

void set_source(cairo_t* cr, const Hsla& color) {
    Rgba rgba = color.to_rgba();
    cairo_set_source_rgba(cr, rgba.r, rgba.g, rgba.b, rgba.a);
}

// The byte length of the character starting at `position`.
size_t char_end(const ShapedLineData& data, size_t position) {
    auto next = std::upper_bound(data.chars.begin(), data.chars.end(), position,
                                 [](size_t index, const CharBox& c) { return index < c.index; });
    return next == data.chars.end() ? data.text.size() : next->index;
}

struct Span {
    float left { 0 };
    float right { 0 };
};

// The horizontal extent of the characters in [start, end).
std::optional<Span> span_of(const ShapedLineData& data, size_t start, size_t end) {
    std::optional<Span> span;
    auto first = std::lower_bound(data.chars.begin(), data.chars.end(), start,
                                  [](const CharBox& c, size_t index) { return c.index < index; });
    for (auto it = first; it != data.chars.end() && it->index < end; ++it) {
        if (!span) {
            span = Span { it->left, it->right };
        } else {
            span->left = std::min(span->left, it->left);
            span->right = std::max(span->right, it->right);
        }
    }
    return span;
}

void wavy_line(cairo_t* cr, float left, float right, float center, float thickness) {
    float amplitude = std::max(1.0f, thickness);
    float half_period = std::max(2.0f, thickness * 2);
    cairo_move_to(cr, left, center);
    float x = left;
    bool up = true;
    while (x < right) {
        float next = std::min(right, x + half_period);
        float peak = up ? center - amplitude : center + amplitude;
        cairo_curve_to(cr, x + (next - x) * 0.5f, peak, x + (next - x) * 0.5f, peak, next, center);
        x = next;
        up = !up;
    }
    cairo_set_line_width(cr, thickness);
    cairo_stroke(cr);
}

} // namespace

ShapedLine::ShapedLine() : m_data(empty_line_data()) {}

ShapedLine::ShapedLine(std::shared_ptr<const ShapedLineData> data) : m_data(std::move(data)) {}

std::string_view ShapedLine::text() const {
    return m_data->text;
}
size_t ShapedLine::len() const {
    return m_data->text.size();
}
Pixels ShapedLine::width() const {
    return px(m_data->width);
}
Pixels ShapedLine::font_size() const {
    return px(m_data->font_size);
}
std::span<const TextRun> ShapedLine::runs() const {
    return m_data->runs;
}
Pixels ShapedLine::ascent() const {
    return px(m_data->ascent);
}
Pixels ShapedLine::descent() const {
    return px(m_data->descent);
}

Pixels ShapedLine::x_for_index(size_t index) const {
    const auto& chars = m_data->chars;
    if (index >= len() || chars.empty()) {
        return width();
    }
    auto it = std::upper_bound(chars.begin(), chars.end(), index,
                               [](size_t i, const CharBox& c) { return i < c.index; });
    if (it == chars.begin()) {
        return px(0);
    }
    --it;
    return px(it->rtl ? it->right : it->left);
}

std::optional<size_t> ShapedLine::index_for_x(Pixels x) const {
    const auto& data = *m_data;
    if (x.value >= data.width || data.chars.empty()) {
        return std::nullopt;
    }
    if (!data.has_rtl) {
        auto it = std::upper_bound(data.chars.begin(), data.chars.end(), x.value,
                                   [](float value, const CharBox& c) { return value < c.right; });
        return it == data.chars.end() ? std::nullopt : std::optional<size_t>(it->index);
    }
    const CharBox* leftmost = &data.chars.front();
    for (const auto& c : data.chars) {
        if (x.value >= c.left && x.value < c.right) {
            return c.index;
        }
        if (c.left < leftmost->left) {
            leftmost = &c;
        }
    }
    return x.value < 0 ? std::optional<size_t>(leftmost->index) : std::nullopt;
}

size_t ShapedLine::closest_index_for_x(Pixels x) const {
    const auto& data = *m_data;
    if (data.chars.empty()) {
        return 0;
    }
    const CharBox* hit = nullptr;
    if (!data.has_rtl) {
        if (x.value <= 0) {
            return 0;
        }
        auto it = std::upper_bound(data.chars.begin(), data.chars.end(), x.value,
                                   [](float value, const CharBox& c) { return value < c.right; });
        if (it == data.chars.end()) {
            return len();
        }
        hit = &*it;
    } else {
        const CharBox* nearest = &data.chars.front();
        float nearest_distance = INFINITY;
        for (const auto& c : data.chars) {
            if (x.value >= c.left && x.value < c.right) {
                hit = &c;
                break;
            }
            float distance = std::min(std::fabs(x.value - c.left), std::fabs(x.value - c.right));
            if (distance < nearest_distance) {
                nearest_distance = distance;
                nearest = &c;
            }
        }
        if (!hit) {
            hit = nearest;
        }
    }
    bool left_half = x.value - hit->left < hit->right - x.value;
    bool before = hit->rtl ? !left_half : left_half;
    return before ? hit->index : char_end(data, hit->index);
}

Pixels ShapedLine::alignment_shift(const LinePaintOptions& options) const {
    if (!options.align_width || options.align == TextAlign::Left) {
        return px(0);
    }
    float difference = options.align_width->value - m_data->width;
    if (options.align == TextAlign::Center) {
        difference *= 0.5f;
    }
    return px(std::max(0.0f, difference));
}

bool ShapedLine::paint(cairo_t* cr, Point<Pixels> origin, const LinePaintOptions& options) const {
    const auto& data = *m_data;
    if (data.text.empty()) {
        return true;
    }
    cairo_save(cr);
    cairo_scale(cr, options.scale, options.scale);
    float x0 = origin.x.value + alignment_shift(options).value;
    float baseline =
        origin.y.value + (options.line_height.value - (data.ascent + data.descent)) * 0.5f + data.ascent;

    const auto& run_starts = data.run_starts;
    auto run_at = [&](int byte) {
        auto it = std::upper_bound(run_starts.begin(), run_starts.end(), static_cast<size_t>(byte));
        return it == run_starts.begin() ? size_t { 0 } : static_cast<size_t>(it - run_starts.begin() - 1);
    };

    for (const auto& glyph_run : data.glyph_runs) {
        uint32_t end = glyph_run.first + glyph_run.count;
        uint32_t segment = glyph_run.first;
        while (segment < end) {
            size_t run = run_at(data.glyph_clusters[segment]);
            uint32_t segment_end = segment + 1;
            while (segment_end < end && run_at(data.glyph_clusters[segment_end]) == run) {
                ++segment_end;
            }
            PangoGlyphString glyphs {};
            glyphs.num_glyphs = static_cast<int>(segment_end - segment);
            glyphs.glyphs = const_cast<PangoGlyphInfo*>(&data.glyphs[segment]);
            glyphs.log_clusters = const_cast<int*>(&data.glyph_clusters[segment]);
            set_source(cr, data.runs.empty() ? black() : data.runs[run].color);
            cairo_move_to(cr, x0 + data.glyph_x[segment], baseline);
            pango_cairo_show_glyph_string(cr, glyph_run.font, &glyphs);
            segment = segment_end;
        }
    }

    size_t run_start = 0;
    for (size_t i = 0; i < data.runs.size(); ++i) {
        const auto& run = data.runs[i];
        size_t run_end = run_start + run.len;
        if (run.underline || run.strikethrough) {
            if (auto span = span_of(data, run_start, run_end)) {
                float left = x0 + span->left;
                float right = x0 + span->right;
                const auto& metrics = data.decoration_metrics[i];
                if (run.underline) {
                    float thickness = run.underline->thickness.value;
                    set_source(cr, run.underline->color.value_or(run.color));
                    float top = baseline + metrics.underline_top;
                    if (run.underline->wavy) {
                        wavy_line(cr, left, right, top + thickness, thickness);
                    } else {
                        cairo_rectangle(cr, left, top, right - left, thickness);
                        cairo_fill(cr);
                    }
                }
                if (run.strikethrough) {
                    float thickness = run.strikethrough->thickness.value;
                    set_source(cr, run.strikethrough->color.value_or(run.color));
                    float center = baseline - metrics.strikethrough_center;
                    cairo_rectangle(cr, left, center - thickness * 0.5f, right - left, thickness);
                    cairo_fill(cr);
                }
            }
        }
        run_start = run_end;
    }
    bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_restore(cr);
    return ok;
}

bool ShapedLine::paint_background(cairo_t* cr, Point<Pixels> origin, const LinePaintOptions& options) const {
    const auto& data = *m_data;
    cairo_save(cr);
    cairo_scale(cr, options.scale, options.scale);
    float x0 = origin.x.value + alignment_shift(options).value;
    size_t run_start = 0;
    for (const auto& run : data.runs) {
        size_t run_end = run_start + run.len;
        if (run.background) {
            if (auto span = span_of(data, run_start, run_end)) {
                set_source(cr, *run.background);
                cairo_rectangle(cr, x0 + span->left, origin.y.value, span->right - span->left,
                                options.line_height.value);
                cairo_fill(cr);
            }
        }
        run_start = run_end;
    }
    bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_restore(cr);
    return ok;
}

} // namespace ui
