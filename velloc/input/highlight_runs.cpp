/*
 * Turns highlights and theme colours into the text runs a line is shaped with. Highlight lists are
 * merged and clipped as byte ranges with optional style fields, and each is then laid over a base
 * run. The run functions cut a sequence of runs at line ends, input method marks, character
 * boundaries or colour swatches. Runs hold only lengths, so their positions come from summing
 * those lengths in order, and a cut must keep the total in step with the text it covers.
 */
#include "velloc/input/highlight_runs.h"

#include <algorithm>
#include <set>

#include "ui/app.h"
#include "velloc/theme.h"

namespace velloc {

namespace {

bool is_unset(const ui::Hsla& color) {
    // Zero alpha stands for "not set", so a fully transparent colour chosen on purpose is replaced
    // by the theme's as well.
    return color.a == 0;
}

bool on_continuation_byte(std::string_view text, size_t offset) {
    // UTF-8 continuation bytes have the form 10xxxxxx, which the mask tests. The start and the end
    // of the text count as boundaries, so loops that step forward stop at the end.
    return offset > 0 && offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80;
}

} // namespace

// --- InputEditorStyle ---

InputEditorStyle InputEditorStyle::resolved(const Tokens& tokens) const {
    // Tokens are numbered from 1. A number past the list gives opaque black, and so does 0,
    // because the unsigned subtraction wraps to a huge index.
    auto token = [&](size_t n) { return n - 1 < tokens.size() ? tokens[n - 1] : ui::hsla(0, 0, 0, 1); };
    InputEditorStyle out = *this;
    if (is_unset(out.primary)) {
        out.primary = token(2);
    }
    if (is_unset(out.placeholder)) {
        out.placeholder = token(10);
    }
    if (is_unset(out.background)) {
        out.background = token(3);
    }
    if (is_unset(out.indent_guide)) {
        out.indent_guide = token(15);
    }
    if (is_unset(out.selection)) {
        out.selection = token(11);
        // Only the theme's colour is made translucent; a selection colour set by the caller keeps
        // its own alpha.
        out.selection.a = 0.4F;
    }
    if (is_unset(out.cursor)) {
        // Has to follow the `primary` step, so that an unset cursor takes the resolved text
        // colour.
        out.cursor = out.primary;
    }
    return out;
}

InputEditorStyle::Tokens InputEditorStyle::theme_tokens(ui::App& app) {
    if (const Theme* theme = app.try_global<Theme>()) {
        const ColorTokens& c = theme->tokens.colors;
        // The order is a contract with `resolved`, which picks by position: 2 is the text, 10 the
        // muted text, 11 the accent, 15 the border. The light fallback lists its colours in the
        // same order, so a change here has to be made there too.
        return { c.surface,      c.text,        c.raised_surface, c.raised_text, c.primary,
                 c.primary_text, c.secondary,   c.secondary_text, c.muted,       c.muted_text,
                 c.accent,       c.accent_text, c.danger,         c.danger_text, c.border,
                 c.input_border, c.focus_ring,  c.selection };
    }
    return theme_tokens_light();
}

InputEditorStyle::Tokens InputEditorStyle::theme_tokens_light() {
    auto grey = [](float l) { return ui::hsla(0, 0, l, 1); };
    return { grey(1.0F),
             grey(0.039F),
             grey(1.0F),
             grey(0.039F),
             grey(0.09F),
             grey(0.98F),
             grey(0.898F),
             grey(0.09F),
             grey(0.961F),
             grey(0.451F),
             grey(0.961F),
             grey(0.09F),
             ui::hsla(0, 0.842F, 0.602F, 1),
             grey(0.98F),
             grey(0.898F),
             grey(0.898F),
             grey(0.639F),
             ui::Hsla { ui::rgb(0x55A0FC).h, ui::rgb(0x55A0FC).s, ui::rgb(0x55A0FC).l, 0.3F } };
}

// --- Merging ---

HighlightStyle layer_highlight(const HighlightStyle& older, const HighlightStyle& newer) {
    HighlightStyle out = older;
    if (newer.color) {
        // Colour is blended over the older one, so a translucent newer colour lets it show
        // through. The other fields, apart from the fade, are simply replaced when set.
        out.color = older.color ? older.color->blend(*newer.color) : *newer.color;
    }
    if (newer.font_weight) {
        out.font_weight = newer.font_weight;
    }
    if (newer.font_style) {
        out.font_style = newer.font_style;
    }
    if (newer.background_color) {
        out.background_color = newer.background_color;
    }
    if (newer.underline) {
        out.underline = newer.underline;
    }
    if (newer.strikethrough) {
        out.strikethrough = newer.strikethrough;
    }
    if (newer.fade_out) {
        // Two fades compound instead of replacing each other: 0.5 followed by 0.2 gives 0.5 * 1.2
        // = 0.6, held within 0 to 1.
        out.fade_out = older.fade_out ? std::clamp(*older.fade_out * (1 + *newer.fade_out), 0.0F, 1.0F)
                                      : *newer.fade_out;
    }
    return out;
}

// Sweeps over all range ends in order and emits one piece between neighbouring positions. With
// 0-10 in `a` and 5-15 in `b`, the result is 0-5 in a's style, 5-10 in both layered, and 10-15 in
// b's. Neighbouring pieces with equal styles are not joined.
HighlightList merge_highlights(const HighlightList& a, const HighlightList& b) {
    struct Endpoint {
        size_t position;
        size_t index;
        bool start;
    };
    std::vector<const Highlight*> entries;
    std::vector<Endpoint> points;
    for (const HighlightList* list : { &a, &b }) {
        for (const Highlight& h : *list) {
            // An empty range styles nothing, but its position would still split any piece around
            // it.
            if (h.first.start >= h.first.end) {
                continue;
            }
            points.push_back({ h.first.start, entries.size(), true });
            points.push_back({ h.first.end, entries.size(), false });
            entries.push_back(&h);
        }
    }
    std::stable_sort(points.begin(), points.end(),
                     [](const Endpoint& x, const Endpoint& y) { return x.position < y.position; });
    HighlightList out;
    // Ordered by entry index, which sets the layering: entries of `b` were numbered after those of
    // `a`, so they go on top wherever they started.
    std::set<size_t> active;
    size_t i = 0;
    while (i < points.size()) {
        size_t position = points[i].position;
        // All endpoints at one position are applied before a piece is emitted, so ranges that
        // touch leave no empty piece between them.
        for (; i < points.size() && points[i].position == position; ++i) {
            if (points[i].start) {
                active.insert(points[i].index);
            } else {
                active.erase(points[i].index);
            }
        }
        // Skips gaps that no highlight covers. After the last position there is no next endpoint
        // to read as the piece's end.
        if (active.empty() || i == points.size()) {
            continue;
        }
        HighlightStyle style;
        for (size_t index : active) {
            style = layer_highlight(style, entries[index]->second);
        }
        out.push_back({ { position, points[i].position }, style });
    }
    return out;
}

HighlightList clip_styles_to_ranges(HighlightList list, const std::vector<ByteRange>& ranges) {
    HighlightList out;
    size_t cursor = 0;
    for (Highlight& h : list) {
        // Needs both lists in ascending order, since ranges passed here are not looked at again.
        // The inner loop starts at `cursor` without moving it, because one range can cover several
        // highlights. A highlight 2-12 against ranges 0-5 and 8-20 gives 2-5 and 8-12.
        while (cursor < ranges.size() && ranges[cursor].end <= h.first.start) {
            ++cursor;
        }
        for (size_t r = cursor; r < ranges.size() && ranges[r].start < h.first.end; ++r) {
            ByteRange piece { std::max(h.first.start, ranges[r].start),
                              std::min(h.first.end, ranges[r].end) };
            if (piece.start < piece.end) {
                out.push_back({ piece, h.second });
            }
        }
    }
    return out;
}

// --- Runs ---

ui::TextRun run_for_highlight(const ui::TextRun& base, const HighlightStyle& style, size_t len) {
    ui::TextRun run = base;
    run.len = len;
    if (style.color) {
        run.color = run.color.blend(*style.color);
    }
    // Comes after the blend, so the fade applies to the final colour and not just to the base
    // run's.
    if (style.fade_out) {
        run.color = run.color.fade_out(*style.fade_out);
    }
    if (style.font_weight) {
        run.font.weight = *style.font_weight;
    }
    if (style.font_style) {
        run.font.style = *style.font_style;
    }
    if (style.background_color) {
        run.background = style.background_color;
    }
    if (style.underline) {
        run.underline = style.underline;
    }
    if (style.strikethrough) {
        run.strikethrough = style.strikethrough;
    }
    return run;
}

std::vector<ui::TextRun> runs_for_range(const std::vector<ui::TextRun>& runs, size_t base, ByteRange range) {
    std::vector<ui::TextRun> out;
    // The range is relative to `base`, the runs to the whole text. For runs of 4 and 6 bytes, base
    // 2 and range 0-5, the window is 2-7 and the pieces are 2 and 3 bytes long.
    size_t from = base + range.start;
    size_t to = base + range.end;
    size_t at = 0;
    for (const ui::TextRun& run : runs) {
        size_t run_end = at + run.len;
        if (run_end > from) {
            if (at >= to) {
                break;
            }
            size_t len = std::min(run_end, to) - std::max(at, from);
            if (len > 0) {
                ui::TextRun piece = run;
                piece.len = len;
                out.push_back(std::move(piece));
            }
        }
        at = run_end;
    }
    return out;
}

std::vector<std::pair<std::string, std::vector<ui::TextRun>>>
placeholder_line_runs(std::string_view text, const std::vector<ui::TextRun>& runs) {
    std::vector<std::pair<std::string, std::vector<ui::TextRun>>> out;
    size_t start = 0;
    while (true) {
        size_t end = text.find('\n', start);
        std::string_view line =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // `start` is the line's offset in the whole text, so the newline bytes counted in the runs
        // are stepped over. Empty text yields one empty line, and a trailing newline adds an empty
        // last one.
        out.emplace_back(std::string(line), runs_for_range(runs, start, { 0, line.size() }));
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return out;
}

std::vector<ui::TextRun> split_run_for_ime_underline(ui::TextRun run, size_t start, size_t end,
                                                     std::optional<ByteRange> marked,
                                                     const ui::UnderlineStyle& underline) {
    std::vector<ui::TextRun> out;
    if (run.len == 0) {
        return out;
    }
    if (!marked || marked->end <= start || marked->start >= end || marked->start >= marked->end) {
        out.push_back(std::move(run));
        return out;
    }
    // `start`, `end` and `marked` share one coordinate space. A run at 10-20 with 14-30 marked
    // becomes 10-14 plain and 14-20 underlined; the third piece is empty and dropped.
    size_t c = std::max(start, marked->start);
    size_t d = std::min(end, marked->end);
    auto piece = [&](size_t from, size_t to, bool underlined) {
        if (to <= from) {
            return;
        }
        ui::TextRun copy = run;
        copy.len = to - from;
        if (underlined) {
            copy.underline = underline;
        }
        out.push_back(std::move(copy));
    };
    piece(start, c, false);
    piece(c, d, true);
    piece(d, end, false);
    return out;
}

std::optional<std::vector<ui::TextRun>> align_runs_to_char_boundaries(std::string_view text,
                                                                      const std::vector<ui::TextRun>& runs) {
    bool needed = false;
    size_t end = 0;
    for (const ui::TextRun& run : runs) {
        end += run.len;
        if (end > text.size() || on_continuation_byte(text, end)) {
            needed = true;
            break;
        }
    }
    if (!needed) {
        // None tells the caller that its runs can be used as they are, without a copy.
        return std::nullopt;
    }
    std::vector<ui::TextRun> out;
    size_t q = 0;
    size_t u = 0;
    for (const ui::TextRun& run : runs) {
        u = std::min(text.size(), u + run.len);
        size_t boundary = u;
        // A cut inside a character moves forward to its end, giving the whole character to the
        // earlier run. For a two-byte character and one ASCII letter, runs of 1 and 2 become 2 and
        // 1. `u` keeps the unadjusted end so the shifts do not add up, and a run left with no
        // bytes is dropped.
        while (on_continuation_byte(text, boundary)) {
            ++boundary;
        }
        if (boundary > q) {
            ui::TextRun copy = run;
            copy.len = boundary - q;
            out.push_back(std::move(copy));
            q = boundary;
        }
    }
    return out;
}

std::vector<ui::TextRun>
split_runs_by_bg_segments(const std::vector<ui::TextRun>& runs, size_t start,
                          const std::vector<std::pair<ByteRange, ui::Hsla>>& segments) {
    std::vector<ui::TextRun> out;
    out.reserve(runs.size() + segments.size() * 2);
    auto piece = [&](const ui::TextRun& run, size_t from, size_t to, std::optional<ui::Hsla> color) {
        if (to <= from) {
            return;
        }
        ui::TextRun cut = run;
        cut.len = to - from;
        if (color) {
            cut.color = *color;
        }
        out.push_back(std::move(cut));
    };
    size_t a = start;
    for (const ui::TextRun& run : runs) {
        size_t e = a + run.len;
        size_t p = a;
        for (const auto& [range, swatch] : segments) {
            // `p` marks how far the run has been emitted and only moves forward, so segments
            // should come in ascending order. A run at 0-10 with a swatch at 3-6 splits into
            // lengths 3, 3 and 4.
            if (range.start >= e || range.end <= p) {
                continue;
            }
            piece(run, p, range.start, std::nullopt);
            // Black text on a swatch of lightness 0.5 or more, white on a darker one.
            ui::Hsla contrast = ui::hsla(0, 0, swatch.l >= 0.5F ? 0 : 1, 1);
            piece(run, std::max(p, range.start), std::min(range.end, e), contrast);
            p = range.end;
        }
        piece(run, p, e, std::nullopt);
        // Advances from the run's own end, as `p` may already lie beyond it when a swatch
        // continues into the next run.
        a = e;
    }
    return out;
}

} // namespace velloc
