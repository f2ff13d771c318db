/*
 * Answers caret and hit-testing questions about one shaped line and turns it into scene
 * primitives, reading everything from shared immutable line data. Lookups by byte index search the
 * character boxes in text order. Lookups by x can search the same order only while the line has no
 * right-to-left text, and otherwise scan the boxes. Both paint passes walk the runs by adding up
 * their byte lengths, and apply the same alignment shift so that backgrounds and glyphs line up.
 * Hit testing takes x from the line's own left edge, without that shift.
 */
#include "ui/text/shaped_line.h"

#include <algorithm>
#include <cmath>

#include "ui/scene/scene.h"
#include "ui/text/shaped_line_data.h"

namespace ui {

namespace {

// Default-made lines all point at this one instance, so making one allocates nothing after the
// first and `m_data` can be read without a null check.
const std::shared_ptr<const ShapedLineData>& empty_line_data() {
    static const auto empty = std::make_shared<const ShapedLineData>();
    return empty;
}

// The byte length of the character starting at `position`.
size_t char_end(const ShapedLineData& data, size_t position) {
    // The result is an offset into the line: the start of the next box, or the text's size for the
    // last character. With boxes at 0, 1 and 4, position 1 gives 4.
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
    // A character counts when its first byte lies in the range. Stays empty when none does, as for
    // a run of length zero, and callers then draw nothing.
    std::optional<Span> span;
    auto first = std::lower_bound(data.chars.begin(), data.chars.end(), start,
                                  [](const CharBox& c, size_t index) { return c.index < index; });
    for (auto it = first; it != data.chars.end() && it->index < end; ++it) {
        if (!span) {
            span = Span { it->left, it->right };
        } else {
            // In right-to-left text later bytes lie further left, so both edges have to be
            // widened. The result is one interval, which also covers anything placed between the
            // range's characters.
            span->left = std::min(span->left, it->left);
            span->right = std::max(span->right, it->right);
        }
    }
    return span;
}

} // namespace

ShapedLine::ShapedLine() : m_data(empty_line_data()) {}

// `data` must not be null; the accessors dereference it unchecked.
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
    // Finds the first box starting after `index`, then steps back to the one containing it. With
    // boxes at 0, 1 and 4, index 2 finds the box at 4 and steps back to the one at 1.
    auto it = std::upper_bound(chars.begin(), chars.end(), index,
                               [](size_t i, const CharBox& c) { return i < c.index; });
    if (it == chars.begin()) {
        return px(0);
    }
    --it;
    // The caret before a right-to-left character stands at its right edge, where reading enters
    // it.
    return px(it->rtl ? it->right : it->left);
}

std::optional<size_t> ShapedLine::index_for_x(Pixels x) const {
    const auto& data = *m_data;
    if (x.value >= data.width || data.chars.empty()) {
        return std::nullopt;
    }
    // Without right-to-left text the right edges ascend in text order, so a binary search works. A
    // shared edge belongs to the character after it: with boxes 0–10 and 10–20, x = 10 gives the
    // second. A negative x lands on the first box.
    if (!data.has_rtl) {
        auto it = std::upper_bound(data.chars.begin(), data.chars.end(), x.value,
                                   [](float value, const CharBox& c) { return value < c.right; });
        return it == data.chars.end() ? std::nullopt : std::optional<size_t>(it->index);
    }
    // Text order is not visual order here, so the leftmost box is tracked during the scan to
    // answer a negative x; it need not be the character at byte 0.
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
        // When no box contains x, the one with the closest edge stands in, and the half test below
        // then picks the side of it facing x.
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
    // The nearer edge wins, and the exact middle counts as the right half: in a box 10–20, x = 14
    // is left and x = 15 is right. For a right-to-left character the left edge is its end in the
    // text, so the choice flips.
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

void ShapedLine::paint(Scene& scene, Point<Pixels> origin, const LinePaintOptions& options) const {
    const auto& data = *m_data;
    if (data.text.empty()) {
        return;
    }
    float x0 = origin.x.value + alignment_shift(options).value;
    // Centres ascent plus descent in the line height. With height 20, ascent 12 and descent 4, the
    // baseline is 2 + 12 = 14 below the origin. A line height smaller than their sum makes the
    // first term negative, and the text overflows equally above and below.
    float baseline =
        origin.y.value + (options.line_height.value - (data.ascent + data.descent)) * 0.5f + data.ascent;
    // Glyphs may reach past the line box (italics, tall fallback faces); a font size of slack
    // on every side is plenty for skipping clipped runs.
    float slack = data.font_size;
    Bounds<Pixels> reach { { px(x0 - slack), px(origin.y.value - slack) },
                           { px(data.width + 2 * slack), px(options.line_height.value + 2 * slack) } };
    for (const GlyphSegment& segment : data.segments) {
        // The glyph span and the face pointer are borrowed from the line data, so the run also
        // carries `m_data` to keep them alive after this ShapedLine is gone.
        scene.paint_glyphs(GlyphRun {
            .origin = { px(x0), px(baseline) },
            .font = segment.face.get(),
            .font_size = px(data.font_size),
            .glyphs = std::span(data.glyphs).subspan(segment.first, segment.count),
            .color = segment.color,
            .bounds = reach,
            .storage = m_data,
        });
    }

    size_t run_start = 0;
    for (size_t i = 0; i < data.runs.size(); ++i) {
        const auto& run = data.runs[i];
        size_t run_end = run_start + run.len;
        if (run.underline || run.strikethrough) {
            if (auto span = span_of(data, run_start, run_end)) {
                float left = x0 + span->left;
                float width = span->right - span->left;
                // Indexed in step with `runs`, so the line data must hold an entry for each
                // decorated run.
                const auto& metrics = data.decoration_metrics[i];
                if (run.underline) {
                    scene.paint_underline(Underline {
                        .origin = { px(left), px(baseline + metrics.underline_top) },
                        .width = px(width),
                        .thickness = run.underline->thickness,
                        .color = run.underline->color.value_or(run.color),
                        .wavy = run.underline->wavy,
                    });
                }
                if (run.strikethrough) {
                    float thickness = run.strikethrough->thickness.value;
                    // The underline offset is added because it counts downwards from the baseline;
                    // this one counts upwards and is subtracted. It marks the middle of the
                    // stroke, so half the thickness comes off to get the top: baseline 14, centre
                    // 5 and thickness 2 put the top at 8.
                    float center = baseline - metrics.strikethrough_center;
                    scene.paint_underline(Underline {
                        .origin = { px(left), px(center - thickness * 0.5f) },
                        .width = px(width),
                        .thickness = px(thickness),
                        .color = run.strikethrough->color.value_or(run.color),
                    });
                }
            }
        }
        // Has to advance past undecorated runs too, or later runs would be matched to the wrong
        // characters.
        run_start = run_end;
    }
}

void ShapedLine::paint_background(Scene& scene, Point<Pixels> origin, const LinePaintOptions& options) const {
    const auto& data = *m_data;
    float x0 = origin.x.value + alignment_shift(options).value;
    size_t run_start = 0;
    for (const auto& run : data.runs) {
        size_t run_end = run_start + run.len;
        if (run.background) {
            if (auto span = span_of(data, run_start, run_end)) {
                // Quads take the full line height from the origin, whatever the font's ascent, so
                // runs in different fonts get equally tall backgrounds.
                scene.paint_quad(fill({ { px(x0 + span->left), origin.y },
                                        { px(span->right - span->left), options.line_height } },
                                      *run.background));
            }
        }
        run_start = run_end;
    }
}

} // namespace ui
