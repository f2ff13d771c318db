/*
 * Turns the state of a text field into what one frame needs to paint and hit-test it. The height
 * is asked for first; then, once the bounds are known, a single pass fills a `PrepaintState`: it
 * settles font, wrap width and token sizes, picks the visible lines, merges colours into text
 * runs, shapes the rows and finally places cursors, selections and decorations. The order matters,
 * because wrapping decides the rows, the rows decide what is visible, and the caret may still move
 * the scroll offset that later paths are placed from. The pass also writes back to the shared
 * `InputBaseState`: wrapping, the fold projection, a cached width and the scrollbar geometry. The
 * helpers above it each read that state or the frame layout and append their shapes to the result.
 */
#include "velloc/input/text_element.h"

#include <algorithm>
#include <cmath>

#include "ui/text/text_system.h"
#include "velloc/input/editor/lsp/positions.h"
#include "velloc/input/highlight_runs.h"
#include "velloc/input/inline_token_layout.h"
#include "velloc/input/input_highlighter.h"
#include "velloc/input/input_state.h"
#include "velloc/input/range_geometry.h"
#include "velloc/input/row_window.h"
#include "velloc/input/visible_range.h"

namespace velloc {

namespace {

using Cx = InputBaseState::Cx;
// Taken off the width available for wrapping, and added to the content width of left-aligned text
// too wide for the field. In bounds 400 wide with a gutter of 40, text wraps at 350.
constexpr float text_margin_px = 10.0F;
constexpr float caret_width_px = 1.5F;
// With rows 20 high the caret is 17 high, and prepaint centres it, leaving 1.5 above and below.
constexpr float caret_height_ratio = 0.85F;

// The field's text as shown: bullets for a masked field (three bytes per character).
struct DisplayText {
    rope::Rope text;
    bool masked { false };
    // Borrowed, not owned, and read only when `masked` is set: the text it points to must stay in
    // place as long as `map` is called.
    const rope::Rope* source { nullptr };

    // Turns an offset into the field's text into an offset into `text`. Unmasked offsets pass
    // through unchanged. Masked ones count characters: in "aé", offset 3 is character index 2, so
    // it maps to 6, the end of the second bullet. Masked offsets past the end are clamped to the
    // end.
    size_t map(size_t offset) const {
        return masked ? source->offset_to_char_index(std::min(offset, source->len())) * 3 : offset;
    }
};

ui::TextRun base_run(const ui::TextStyle& style, ui::Hsla color, size_t len) {
    ui::TextRun run = style.run(len);
    run.color = color;
    return run;
}

// The runs cut for one piece of the text, aligned and stretched to cover exactly `text`.
std::vector<ui::TextRun> fitted_runs(std::string_view text, const std::vector<ui::TextRun>& runs, size_t base,
                                     const ui::TextRun& fallback) {
    // `base` is where `text` starts, counted from the first byte the runs cover and not from the
    // start of the field's text. Callers therefore subtract the runs' origin first.
    std::vector<ui::TextRun> cut = runs_for_range(runs, base, { 0, text.size() });
    if (auto aligned = align_runs_to_char_boundaries(text, cut)) {
        cut = std::move(*aligned);
    }
    size_t total = 0;
    for (const auto& run : cut) {
        total += run.len;
    }
    if (total < text.size()) {
        // What the runs leave uncovered is plain text.
        cut.push_back(fallback);
        // Only the look of `fallback` matters, since its length is replaced here: for 10 bytes of
        // text with runs covering 7, it gets length 3. Empty text adds nothing.
        cut.back().len = text.size() - total;
    }
    return cut;
}

// Re-wrapping moves rows, and a scroll asked for since the last frame (a paste's, say) was
// measured in the old ones: the gutter of a text that grew to a thousand lines is wider, so the
// text wraps narrower. The caret keeps the place that scroll gave it.
template<typename Rewrap> void rewrap_keeping_pin(InputBaseState& s, float lh, Rewrap rewrap) {
    // Without a pinned offset there is nothing measured in the old rows to correct, and a
    // single-line field has no vertical scroll to keep.
    if (!s.pinned_scroll_offset || s.is_single_line()) {
        rewrap();
        return;
    }
    // The caret's row is taken before and after through the same lookup. It goes through the fold
    // map, so a caret inside a fold counts as being on the nearest visible row. The rows are
    // doubles because the caret may move up, and an unsigned difference would wrap around.
    size_t caret = std::min(s.cursor_offset(), s.text().len());
    auto caret_row = [&] {
        const DisplayMap& map = s.display_map;
        size_t row = map.wrapper().offset_to_display_point_with_affinity(caret, false).row;
        return static_cast<double>(map.fold_map().nearest_visible_display_row(row));
    };
    double before = caret_row();
    rewrap();
    double moved = caret_row() - before;
    // Scroll offsets are negative when scrolled down. If the caret goes from row 100 to row 103
    // with rows 20 high, the offset drops by 60 and the caret stays at the same height in the
    // view.
    s.pinned_scroll_offset->y = ui::px(s.pinned_scroll_offset->y.value - static_cast<float>(moved) * lh);
}

// A wrap row of a buffer line as offsets into the text.
ByteRange entry_row_bytes(const DisplayMap& map, size_t line, size_t row, size_t line_start) {
    // Wrap rows are stored relative to their line, hence the added `line_start`. The entry is not
    // checked here, so the line must have one in the wrapper; prepaint calls this only for lines
    // given a row window, which needs an entry.
    const ByteRange& range = map.wrapper().line_entry(line)->item->wrap_rows[row];
    return { line_start + range.start, line_start + range.end };
}

// An index at or past the end of the row has no glyph, so the row's right edge stands in for it.
// This lets a wrap indent as long as the whole first row still get a position.
float first_glyph_x_at_or_after(const InputLine& row, size_t index) {
    return index >= row.len() ? row.width() : row.x_for_index(index);
}

// A coordinate on the device pixel grid for a stroke covering `d` device pixels.
float snap(float c, float scale, float d) {
    // A stroke an odd number of device pixels wide is sharp when centred on the middle of a pixel,
    // an even one when centred between two. At scale 2, c = 10.3 becomes 10.25 for d = 1 (20.6
    // goes to 20.5) and 10.5 for d = 2 (20.6 goes to 21).
    float h = static_cast<int>(d) % 2 == 1 ? 0.5F : 0.0F;
    return (std::round(c * scale - h) + h) / scale;
}

// Splits the decorations touching visible text into two kinds: those without an outline become
// filled paths, the others a closed stroke around their rows, aligned to device pixels. Both lists
// take the decoration's own colour, or else the primary colour, which is made faint for fills.
void layout_range_decorations(const InputBaseState& s, const LastLayout& layout, ui::Point<ui::Pixels> origin,
                              ui::ElementContext& cx, PrepaintState& out) {
    // Neighbouring lines are joined, so the lookup gets one range per unbroken stretch, and hidden
    // lines between visible ones leave a gap. The extra byte is the line break: a line of 5 bytes
    // at 0 and one of 3 at 6 give 0..6 and 6..10, joined into 0..10, unless the visible range ends
    // sooner.
    std::vector<ByteRange> visible;
    for (size_t i = 0; i < layout.line_count(); ++i) {
        size_t start = layout.visible_line_starts[i];
        size_t end = std::min(start + (*layout.lines)[i].len() + 1, layout.visible_range_offset.end);
        if (!visible.empty() && visible.back().end == start) {
            visible.back().end = end;
        } else {
            visible.push_back({ start, end });
        }
    }
    const InputEditorStyle& colors = s.text_layout.resolved_style;
    float scale = cx.scale_factor();
    // The stroke is about one logical pixel wide but a whole number of device pixels, with halves
    // rounded down and at least 1. Scale 1.5 gives 1 device pixel, scale 2 gives 2. `w` is the
    // same width in logical pixels.
    float d = std::max(std::ceil(std::abs(scale) - 0.5F), 1.0F);
    float w = d / scale;
    auto mask = cx.content_mask();
    for (const RangeDecoration* decoration : s.text_layout.range_decorations.intersecting(visible)) {
        if (!decoration->outline) {
            ui::Hsla color = decoration->color.value_or(colors.primary.opacity(0.12F));
            if (auto path = layout_match_range(decoration->range, layout, origin)) {
                out.range_decoration_paths.emplace_back(std::move(*path), color);
            }
            continue;
        }
        auto rects = layout_range_corners(decoration->range, layout);
        if (!rects) {
            continue;
        }
        for (RowRect& r : *rects) {
            // Corners 0 and 3 are the left side of a row and 1 and 2 the right, so each row grows
            // by one pixel outwards and the outline clears the glyphs.
            r[0].x -= ui::px(1);
            r[3].x -= ui::px(1);
            r[1].x += ui::px(1);
            r[2].x += ui::px(1);
        }
        // The outline is held half a stroke inside the clip horizontally, so a side that would
        // fall outside is drawn along the edge with its full width.
        float lo = mask ? mask->bounds.origin.x.value + w / 2 : -1e9F;
        float hi = mask ? mask->bounds.origin.x.value + mask->bounds.size.width.value - w / 2 : 1e9F;
        // `std::clamp` requires that the lower limit not exceed the upper one, which a clip
        // narrower than the stroke would break.
        hi = std::max(hi, lo);
        ui::PathBuilder builder = ui::PathBuilder::stroke(ui::px(w));
        bool first = true;
        for (auto point : frame_outline_points(*rects)) {
            float x =
                std::clamp(snap(point.x.value + origin.x.value + layout.gutter_width, scale, d), lo, hi);
            float y = snap(point.y.value + origin.y.value, scale, d);
            if (first) {
                builder.move_to({ ui::px(x), ui::px(y) });
                first = false;
            } else {
                builder.line_to({ ui::px(x), ui::px(y) });
            }
        }
        builder.close();
        if (auto path = builder.build()) {
            out.range_decoration_outlines.emplace_back(std::move(*path),
                                                       decoration->color.value_or(colors.primary));
        }
    }
}

// A diagnostic without a severity is coloured as an error. Hints leave the switch and share the
// final colour with values the enum does not name.
ui::Hsla diagnostic_color(const InputEditorStyle& colors, std::optional<lsp::DiagnosticSeverity> severity) {
    switch (severity.value_or(lsp::DiagnosticSeverity::Error)) {
    case lsp::DiagnosticSeverity::Error:
        return colors.diagnostic_1;
    case lsp::DiagnosticSeverity::Warning:
        return colors.diagnostic_2;
    case lsp::DiagnosticSeverity::Information:
        return colors.diagnostic_3;
    case lsp::DiagnosticSeverity::Hint:
        break;
    }
    return colors.diagnostic_0;
}

// A wavy line under each row a visible diagnostic covers.
void layout_diagnostic_underlines(const InputBaseState& s, const LastLayout& layout, ByteRange visible,
                                  ui::Point<ui::Pixels> origin, PrepaintState& out) {
    // The ranges belong to the text the diagnostics were made for. If the field's text differs,
    // they would underline the wrong characters, so nothing is drawn until the two agree.
    if (s.diagnostics.is_empty() || !(s.diagnostics.text() == s.text())) {
        return;
    }
    auto sequence = s.diagnostics.range(visible.start, visible.end);
    while (const DiagnosticEntry* entry = sequence.next()) {
        ByteRange range = entry->range;
        // An empty range would cover no width, so it is widened by one byte: 5..5 becomes 5..6. At
        // the end of the text it stays empty.
        if (range.start == range.end) {
            range.end = std::min(range.end + 1, s.text().len());
        }
        auto rows = layout_range_corners(range, layout);
        if (!rows) {
            continue;
        }
        ui::Hsla color = diagnostic_color(s.text_layout.resolved_style, entry->diagnostic.severity);
        for (const RowRect& row : *rows) {
            float left = row[0].x.value + origin.x.value + layout.gutter_width;
            // At least 4 pixels wide, so that even a very narrow range gets a full wave: from left
            // = 10 the line goes up at 12 and back down at 14.
            float right = std::max(row[1].x.value + origin.x.value + layout.gutter_width, left + 4.0F);
            float y = row[2].y.value + origin.y.value - 1.5F;
            ui::PathBuilder builder = ui::PathBuilder::stroke(ui::px(1));
            builder.move_to({ ui::px(left), ui::px(y) });
            bool up = true;
            for (float x = left + 2.0F; x <= right; x += 2.0F) {
                builder.line_to({ ui::px(x), ui::px(up ? y - 1.5F : y) });
                up = !up;
            }
            if (auto path = builder.build()) {
                out.range_decoration_outlines.emplace_back(std::move(*path), color);
            }
        }
    }
}

// A swatch in each document colour behind its literal, for the visible lines; the runs turn the
// text over it black or white.
void layout_document_colors(const InputBaseState& s, const LastLayout& layout, ui::Point<ui::Pixels> origin,
                            PrepaintState& out) {
    // The check for visible lines also guards the `front()` and `back()` calls below, which need a
    // non-empty list.
    if (!s.lsp || s.lsp->document_colors.empty() || layout.visible_lines.empty()) {
        return;
    }
    auto first = static_cast<uint32_t>(layout.visible_lines.front());
    auto last = static_cast<uint32_t>(layout.visible_lines.back());
    for (const auto& [range, color] : s.lsp->document_colors_for_range(s.text(), first, last)) {
        if (auto path = layout_match_range(range, layout, origin)) {
            out.document_color_paths.emplace_back(std::move(*path), color);
        }
    }
}

void layout_search_matches(const InputBaseState& s, const LastLayout& layout, ByteRange visible,
                           ui::Point<ui::Pixels> origin, PrepaintState& out) {
    const SearchMatcher& matcher = s.search.matcher;
    // Matches of an older text than the one shown would land in the wrong place.
    if (!(matcher.snapshot == s.text())) {
        return;
    }
    const auto& list = *matcher.matches;
    // Finds the first match that ends at or after the start of the visible range, which relies on
    // the matches being in text order. With 0..3, 10..13 and 20..23 and 12..21 visible, the search
    // starts at 10..13, and the loop also takes 20..23 because it starts before 21.
    auto it = std::lower_bound(list.begin(), list.end(), visible.start,
                               [](ByteRange m, size_t start) { return m.end < start; });
    for (; it != list.end() && it->start < visible.end; ++it) {
        // `matcher.current` is an index into the full list, so the position is counted from
        // `begin()` and not from the first visible match.
        bool current = static_cast<size_t>(it - list.begin()) == matcher.current;
        if (auto path = layout_match_range(*it, layout, origin)) {
            out.search_match_paths.emplace_back(std::move(*path), current);
        }
    }
}

} // namespace

// The rows an auto-growing field asks for: at least 1, then capped by the maximum, so 0 gives 1,
// and 5 with a maximum of 3 gives 3. Other fields ask for 1 and get further height from the layout
// instead.
size_t requested_rows(const InputBaseState& state) {
    const LayoutMode& mode = state.layout_mode;
    if (!mode.is_auto_grow()) {
        return 1;
    }
    return std::min(std::max<size_t>(mode.rows(), 1), mode.max_rows());
}

// A single-line field is exactly one line high. Others fill their parent, and the requested rows
// serve only as a minimum height. If the field's state is gone, the element still needs a layout
// node, so it takes the single-line size.
ui::LayoutId TextElement::request_layout(ui::ElementContext& cx) {
    auto field = m_state.upgrade();
    ui::LayoutStyle style;
    style.size.width = ui::Length::percent(100);
    float line_height = cx.line_height().value;
    if (!field || field->read(cx.app()).is_single_line()) {
        style.size.height = ui::Length::px(line_height);
    } else {
        style.flex_grow = 1;
        style.size.height = ui::Length::percent(100);
        auto rows = static_cast<float>(requested_rows(field->read(cx.app())));
        style.min_size.height = ui::Length::px(line_height * rows);
    }
    return cx.request_layout(style);
}

// `run_prepaint` dereferences the upgraded handle without testing it, so a field that is gone must
// be stopped here.
void TextElement::prepaint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) {
    if (!m_state.upgrade()) {
        return;
    }
    m_prepainted.emplace(run_prepaint(bounds, cx));
}

// Works in stages that each depend on the ones before. Wrapping must be settled before rows are
// counted, and runs must be complete before lines are shaped. The active caret can then change the
// scroll offset, so selections, matches and decorations, which are placed from the scrolled
// origin, come after the cursors. The state is read again after each group of updates.
PrepaintState TextElement::run_prepaint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) {
    ui::App& app = cx.app();
    ui::TextSystem& ts = cx.text_system();
    auto field = *m_state.upgrade();

    // 1–2. Metrics, and the font into the wrapper (the first frame hands it the whole text; a long
    // one is wrapped as far as the frame asks).
    const ui::TextStyle style = cx.text_style();
    ui::Font font = style.font();
    float font_size = style.font_size.value;
    float lh = style.resolved_line_height().value;
    ui::TextRun space_run = style.run(1);
    float space_width = ts.shape_line(" ", ui::px(font_size), { &space_run, 1 }).width().value;
    (void)field.update(app, [&](InputBaseState& s, Cx&) {
        TextWrapper& wrapper = s.display_map.wrapper();
        // The fold projection is rebuilt whenever the wrapper's rows may have changed. Display
        // rows are read through both, and a stale projection would map lines to rows that have
        // moved.
        if (wrapper.set_font(ts, font, font_size)) {
            s.display_map.rebuild_fold_projection();
        }
        // The first frame gives the wrapper the whole text as one replacement; the flag keeps
        // later frames from doing this again.
        if (!wrapper.initialized) {
            wrapper.initialized = true;
            wrapper.update(s.text(), { 0, s.text().len() }, s.text().len());
            s.display_map.rebuild_fold_projection();
        }
    });

    const InputBaseState& state = field.read(app);
    bool single = state.is_single_line();
    const TextLayoutState& ls = state.text_layout;
    const InputEditorStyle& colors = ls.resolved_style;

    // 3. Display text and colour.
    ui::Hsla color = state.disabled ? style.color.opacity(0.5F) : style.color;
    bool placeholder = state.text().is_empty();
    // An empty field is never treated as masked, even if it is a password field, so its
    // placeholder stays readable and offsets are not scaled.
    DisplayText shown { {}, !placeholder && state.masked, &state.text() };
    if (placeholder) {
        color = state.disabled ? colors.placeholder.opacity(0.5F) : colors.placeholder;
        shown.text = rope::Rope(m_placeholder.view());
    } else if (shown.masked) {
        std::string bullets;
        // One bullet of three UTF-8 bytes for each character, which is the factor
        // `DisplayText::map` multiplies by. Using a mark of another length here means changing it
        // there too.
        for (size_t i = 0; i < state.text().char_count(); ++i) {
            bullets += "\xE2\x80\xA2";
        }
        shown.text = rope::Rope(bullets);
    } else {
        shown.text = state.text();
    }

    // 4–5. Gutter and wrap width.
    float gutter = gutter_width(state, ts, style.run(0), font_size);
    // Left empty for single-line fields and when soft wrap is off, which the later stages take to
    // mean that lines run on and the width must be measured.
    std::optional<float> wrap_width;
    if (!single && state.soft_wrap) {
        wrap_width = bounds.size.width.value - gutter - text_margin_px;
    }
    if (wrap_width != state.display_map.wrapper().wrap_width() ||
        ls.wrapping_indent != state.display_map.wrapper().wrapping_indent()) {
        (void)field.update(app, [&](InputBaseState& s, Cx&) {
            rewrap_keeping_pin(s, lh, [&] {
                s.display_map.wrapper().set_wrap_width(wrap_width);
                s.display_map.rebuild_fold_projection();
                s.display_map.wrapper().set_wrapping_indent(s.text_layout.wrapping_indent);
                s.display_map.rebuild_fold_projection();
            });
        });
    }
    // Kept at 1 or more for measuring tokens, even if the gutter and margin use up the whole
    // width.
    float text_width = std::max(bounds.size.width.value - gutter - text_margin_px, 1.0F);

    // 6. Inline tokens take their widths before anything is wrapped or placed.
    TokenMetricsKey token_key { font, font_size, text_width, lh, single || !state.soft_wrap };
    auto measured = measure_tokens(field, token_key, cx);
    // Read again because the field was updated above and its handle was passed to
    // `measure_tokens`. From here on `s`, `text` and `map` describe the wrapping this frame uses.
    const InputBaseState& s = field.read(app);
    const rope::Rope& text = s.text();
    const DisplayMap& map = s.display_map;
    bool tokens = tokens_shown(s);

    // 7. Visible range.
    ui::Point<ui::Pixels> scroll = s.pinned_scroll_offset.value_or(s.scroll_handle.offset());
    VisibleRange visible;
    if (single) {
        visible = { { 0 }, { 0, 1 }, 0 };
    } else {
        visible = calculate_visible_range(map, scroll.y.value, s.layout_mode.is_auto_grow(), lh,
                                          bounds.size.height.value);
    }
    size_t line_count = text.line_count();
    // A line number past the last line gives the end of the text, so `line_start(line + 1)` works
    // as an exclusive end for the last line too.
    auto line_start = [&](size_t line) { return line < line_count ? text.line_start(line) : text.len(); };
    ByteRange visible_bytes {
        line_start(visible.range.start),
        visible.range.end == 0 ? line_start(visible.range.start)
                               : RopeExt::line_end_offset(text, std::max<size_t>(visible.range.end, 1) - 1)
    };
    visible_bytes.end = std::max(visible_bytes.end, visible_bytes.start);

    // 7b. A very long line is shaped only near the viewport and the caret; the highlights,
    // decorations and matches below then need only the bytes of the rows shaped.
    std::vector<std::optional<std::vector<LineRange>>> row_windows(visible.lines.size());
    // Windows are used only where text offsets and shown offsets are the same and the rows start
    // at the left. A line whose window stays empty is shaped in full further down.
    bool windowed = !single && !placeholder && !tokens && !s.masked && s.text_align == TextAlign::Left &&
                    wrap_width.has_value();
    if (windowed) {
        // While the input method is composing, the caret stands at the end of the marked text and
        // not at the selection's head.
        size_t caret = s.marked_range ? s.marked_range->end : s.selections.active().head();
        caret = std::min(caret, text.len());
        size_t caret_line = text.offset_to_point(caret).row;
        // Further cursors move from their own rows too (vertically, by pages, adding cursors):
        // the rows around each of their ends are shaped like the caret's.
        std::vector<std::vector<size_t>> cursor_rows(visible.lines.size());
        const std::vector<CursorSelection>& all = s.selections.all();
        // Starts at 1 because selection 0 is the active one, whose row is handled as `caret_row`.
        for (size_t k = 1; k < all.size(); ++k) {
            // Counts how many ends are still to be visited. An empty selection has both ends in
            // one place, so the second pass finds 0 and stops, and its row is not listed twice.
            size_t ends = all[k].is_empty() ? 1 : 2;
            for (size_t end : { all[k].range.end, all[k].range.start }) {
                if (ends-- == 0) {
                    break;
                }
                size_t at = std::min(end, text.len());
                size_t line = text.offset_to_point(at).row;
                // The binary search needs the visible lines in ascending order. A cursor on a line
                // that is not in the list, such as a folded one, asks for no rows.
                auto it = std::lower_bound(visible.lines.begin(), visible.lines.end(), line);
                if (it != visible.lines.end() && *it == line) {
                    cursor_rows[static_cast<size_t>(it - visible.lines.begin())].push_back(
                        map.wrapper().offset_to_display_point_with_affinity(at, false).local_row);
                }
            }
        }
        for (size_t i = 0; i < visible.lines.size(); ++i) {
            size_t line = visible.lines[i];
            auto entry = map.wrapper().line_entry(line);
            auto rows = map.buffer_line_to_display_row_range(line);
            if (!entry || !rows) {
                continue;
            }
            RowWindowQuery query;
            query.row_count = entry->item->wrap_rows.size();
            // Line top, viewport and rows share one coordinate space: the line top is counted in
            // display rows from the start of the text, and the scroll offset is negated, so an
            // offset of -300 puts the viewport top at 300.
            query.line_top_row = rows->start;
            query.viewport_top = -scroll.y.value;
            query.viewport_height = bounds.size.height.value;
            query.line_height = lh;
            if (caret_line == line) {
                query.caret_row =
                    map.wrapper()
                        .offset_to_display_point_with_affinity(caret, !s.marked_range && s.active_affinity)
                        .local_row;
            }
            // The indent of wrapped rows is measured from the glyphs of the first row, so that row
            // must be shaped even when it is far above the view.
            query.needs_first_row = entry->item->wrap_indent > 0;
            query.cursor_rows = std::move(cursor_rows[i]);
            row_windows[i] = rows_to_shape(query);
        }
        auto row_bytes = [&](size_t i, size_t row) {
            return entry_row_bytes(map, visible.lines[i], row, line_start(visible.lines[i]));
        };
        // Narrows the byte range to the first shaped row of the first line and the last shaped row
        // of the last line. The runs start no later than this, which keeps the offsets computed
        // per row below from going under zero.
        if (!visible.lines.empty() && row_windows.front()) {
            visible_bytes.start = row_bytes(0, row_windows.front()->front().start).start;
        }
        if (!visible.lines.empty() && row_windows.back()) {
            visible_bytes.end = row_bytes(visible.lines.size() - 1, row_windows.back()->back().end - 1).end;
        }
    }

    // 8. Highlights: syntax batches of a code-editor layout, then decorations, clipped to the
    // highlighted lines.
    std::optional<HighlightList> highlights;
    HighlightList syntax;
    std::vector<ByteRange> line_ranges;
    InputHighlighter* highlighter = s.layout_mode.highlighter();
    bool syntax_on = highlighter && !placeholder && !s.masked;
    if (syntax_on) {
        // Batches of a multi-line field include the last line's break by ending where the next
        // line starts.
        auto batch_end = [&](size_t last) {
            return single ? RopeExt::line_end_offset(text, last) : line_start(last + 1);
        };
        // Records the range even for plain lines, because `line_ranges` is what the merged
        // highlights are clipped to at the end.
        auto emit = [&](size_t first, size_t last, bool plain) {
            ByteRange range { line_start(first), batch_end(last) };
            line_ranges.push_back(range);
            if (plain) {
                syntax.push_back({ range, HighlightStyle {} });
            } else {
                for (auto& entry : highlighter->highlight(range, *ls.resolved_style.highlight_styles)) {
                    syntax.push_back(std::move(entry));
                }
            }
        };
        // Longer lines get one unstyled range and never reach the highlighter; a line of exactly
        // this length is still highlighted.
        constexpr size_t longest_highlighted_line = 10'000;
        std::optional<std::pair<size_t, size_t>> open;
        for (size_t line : visible.lines) {
            if (text.line_len(std::min(line, line_count - 1)) > longest_highlighted_line) {
                if (open) {
                    emit(open->first, open->second, false);
                    open.reset();
                }
                emit(line, line, true);
                continue;
            }
            if (open && open->second + 1 == line) {
                open->second = line;
            } else {
                if (open) {
                    emit(open->first, open->second, false);
                }
                open = std::pair { line, line };
            }
        }
        if (open) {
            emit(open->first, open->second, false);
        }
        highlights = merge_highlights({}, syntax);
    }
    // Semantic tokens laid over the syntax colours.
    if (s.lsp && !s.lsp->semantic_tokens.empty() && !placeholder && !s.masked) {
        HighlightList semantic =
            s.lsp->semantic_tokens_for_range(text, visible_bytes, *ls.resolved_style.highlight_styles);
        if (!semantic.empty()) {
            highlights = merge_highlights(highlights.value_or(HighlightList {}), semantic);
        }
    }
    // The definition underline: the symbol a command-click would follow, drawn as a link.
    if (s.mode() == FieldMode::Editor && !s.hover_definition.links->empty() && !placeholder) {
        // Clipped to the visible bytes, so a symbol outside the view gives an empty range and adds
        // nothing.
        ByteRange link { std::max(s.hover_definition.range.start, visible_bytes.start),
                         std::min(s.hover_definition.range.end, visible_bytes.end) };
        if (link.start < link.end) {
            HighlightStyle look =
                ls.resolved_style.highlight_styles->style("link_text").value_or(HighlightStyle {});
            look.underline =
                ui::UnderlineStyle { .color = look.color, .thickness = ui::px(1), .wavy = false };
            highlights =
                merge_highlights(highlights.value_or(HighlightList {}), HighlightList { { link, look } });
        }
    }
    // Plain inputs show no decorations. A text area has one list of its own; the remaining mode
    // combines several collections.
    if (!placeholder && !s.masked && s.mode() != FieldMode::Input) {
        std::vector<const std::vector<TextDecoration>*> lists =
            s.mode() == FieldMode::Textarea ? std::vector { &ls.textarea_extras.decorations }
                                            : ls.text_decorations.iter();
        highlights = compose_decoration_collections(highlights.value_or(HighlightList {}), lists,
                                                    visible_bytes.start, visible_bytes.end);
    }
    if (syntax_on) {
        highlights = clip_styles_to_ranges(highlights.value_or(HighlightList {}), line_ranges);
    }

    // 9. The frame layout.
    PrepaintState out;
    // A reference into the result: the lines and the caret bounds set on it further down are part
    // of what is returned.
    LastLayout& layout = out.last_layout;
    layout.visible_lines = visible.lines;
    for (size_t line : visible.lines) {
        // These starts are in shown offsets, whereas `visible_bytes` stays in offsets of the real
        // text. In a masked field the two differ, so a value must pass through `shown.map` before
        // it is compared with them.
        layout.visible_line_starts.push_back(shown.map(line_start(line)));
    }
    layout.wrap_width = wrap_width;
    layout.visible_range = visible.range;
    layout.visible_range_offset = { shown.map(visible_bytes.start), shown.map(visible_bytes.end) };
    layout.visible_top = visible.top_offset;
    layout.line_height = lh;
    layout.gutter_width = gutter;
    layout.space_width = space_width;
    layout.width = bounds.size.width.value;
    layout.wrapping_indent = ls.wrapping_indent;
    layout.alignment = s.text_align;

    // 10. Runs: from the highlight list over the visible text, else one run over everything.
    std::optional<ByteRange> marked;
    if (s.marked_range && !placeholder) {
        marked = ByteRange { shown.map(s.marked_range->start), shown.map(s.marked_range->end) };
    }
    ui::UnderlineStyle ime_underline { color, ui::px(1), false };
    ui::TextRun plain = base_run(style, color, shown.text.len());
    std::vector<ui::TextRun> runs;
    // The text offset where the first run begins. Runs hold only lengths, so each later lookup has
    // to subtract this.
    size_t runs_origin = 0;
    // Cuts a run where the marked text begins or ends, so that only the composed part gets the
    // underline. `start` is the run's place in the text, which the run itself does not know.
    auto push_run = [&](ui::TextRun run, size_t start) {
        size_t end = start + run.len;
        for (auto& piece : split_run_for_ime_underline(std::move(run), start, end, marked, ime_underline)) {
            runs.push_back(std::move(piece));
        }
    };
    if (highlights && !highlights->empty()) {
        // A highlight can begin before the first visible byte. Starting the runs there keeps its
        // full length in step with the offsets.
        runs_origin = std::min(visible_bytes.start, highlights->front().first.start);
        size_t at = runs_origin;
        // Gaps are filled with plain runs, which needs the highlights to be in order and not
        // overlapping. From origin 10, highlights 14..18 and 25..30 in a text of 40 give runs of
        // 4, 4, 7, 5 and 10 bytes.
        for (const auto& [range, hl] : *highlights) {
            if (range.start > at) {
                push_run(base_run(style, color, range.start - at), at);
            }
            size_t len = range.end > range.start ? range.end - range.start : 0;
            push_run(run_for_highlight(plain, hl, len), range.start);
            at = range.start + len;
        }
        // Text after the last highlight is plain, not the last highlight stretched.
        if (shown.text.len() > at) {
            push_run(base_run(style, color, shown.text.len() - at), at);
        }
    } else {
        push_run(plain, 0);
    }
    if (s.mode() == FieldMode::Editor && s.lsp && !placeholder && !s.masked && !visible.lines.empty()) {
        auto segments = s.lsp->document_colors_for_range(text, static_cast<uint32_t>(visible.lines.front()),
                                                         static_cast<uint32_t>(visible.lines.back()));
        if (!segments.empty()) {
            runs = split_runs_by_bg_segments(runs, runs_origin, segments);
        }
    }

    // 11. Whitespace indicators.
    std::optional<WhitespaceIndicators> indicators;
    if (ls.show_whitespace) {
        ui::Hsla mark_color = colors.whitespace.value_or(colors.placeholder);
        // Both marks are three bytes in UTF-8, hence the run length of 3. They are shaped once
        // here and shared by the lines of the frame.
        ui::TextRun dot = base_run(style, mark_color, 3);
        ui::TextRun arrow = base_run(style, mark_color, 3);
        indicators =
            WhitespaceIndicators { ts.shape_line("\xE2\x80\xA2", ui::px(font_size * 0.5F), { &dot, 1 }),
                                   ts.shape_line("\xE2\x86\x92", ui::px(font_size), { &arrow, 1 }) };
    }

    // 12. Line layouts.
    auto lines = std::make_shared<std::vector<LineLayout>>();
    auto has_background = [](const std::vector<ui::TextRun>& list) {
        return std::any_of(list.begin(), list.end(),
                           [](const ui::TextRun& r) { return r.background.has_value(); });
    };
    if (tokens && !placeholder) {
        *lines = layout_token_lines(visible.lines, s, ts, font_size, runs, runs_origin, plain, single);
    } else if (placeholder && !single) {
        // All lines of the placeholder become rows of one `LineLayout`, since the empty text
        // behind it has no lines of its own to hang them on.
        std::vector<ui::TextRun> all { plain };
        std::vector<ui::ShapedLine> rows;
        for (auto& [line_text, line_runs] : placeholder_line_runs(m_placeholder.view(), all)) {
            rows.push_back(
                ts.shape_line(line_text, ui::px(font_size), fitted_runs(line_text, line_runs, 0, plain)));
        }
        lines->push_back(LineLayout().lines(std::move(rows)).with_whitespaces(indicators));
    } else if (single) {
        std::string whole = shown.text.to_string();
        auto row_runs = fitted_runs(whole, runs, 0, plain);
        LineLayout line = LineLayout().lines({ ts.shape_line(whole, ui::px(font_size), row_runs) });
        line.has_background = has_background(row_runs);
        lines->push_back(std::move(line).with_whitespaces(indicators));
    } else {
        for (size_t i = 0; i < visible.lines.size(); ++i) {
            size_t line = visible.lines[i];
            size_t start = line_start(line);
            auto entry = map.wrapper().line_entry(line);
            if (!entry) {
                base::fatal("line should exists in wrapper");
            }
            const WrapRowList& wrap_rows = entry->item->wrap_rows;
            uint32_t indent = entry->item->wrap_indent;
            if (row_windows[i]) {
                // Unmasked: shown offsets are the text's.
                std::vector<PartialRow> rows;
                bool background = false;
                // Shapes only the rows of the window. Each keeps its row number and start within
                // the line, because its place in the list no longer tells where it belongs.
                for (LineRange range : *row_windows[i]) {
                    for (size_t r = range.start; r < range.end; ++r) {
                        ByteRange bytes { start + wrap_rows[r].start, start + wrap_rows[r].end };
                        std::string row_text = shown.text.to_string(bytes);
                        auto row_runs = fitted_runs(row_text, runs, bytes.start - runs_origin, plain);
                        background = background || has_background(row_runs);
                        rows.push_back(
                            { r, wrap_rows[r].start,
                              InputLine::plain(ts.shape_line(row_text, ui::px(font_size), row_runs)) });
                    }
                }
                // The full row count and byte length go along with the partial rows, so the layout
                // still knows the size of the whole line.
                size_t len = RopeExt::line_end_offset(text, line) - start;
                LineLayout layout_line = LineLayout().partial_lines(std::move(rows), wrap_rows.size(), len);
                // The indent is a number of characters, turned into a byte offset and then an x
                // position in the first row. That only works if the first shaped row really is row
                // 0.
                if (indent > 0 && wrap_rows.size() > 1 && layout_line.shaped_row(0) == 0) {
                    const InputLine& first = layout_line.rows().front();
                    size_t byte = RopeExt::char_index_to_offset(rope::Rope(first.text()), indent);
                    layout_line.wrap_indent_x = first_glyph_x_at_or_after(first, byte);
                }
                layout_line.has_background = background;
                lines->push_back(std::move(layout_line).with_whitespaces(indicators));
                continue;
            }
            size_t shown_start = shown.map(start);
            std::string line_text =
                shown.text.to_string({ shown_start, shown.map(RopeExt::line_end_offset(text, line)) });
            std::vector<ui::ShapedLine> rows;
            bool background = false;
            for (size_t r = 0; r < wrap_rows.size(); ++r) {
                // Wrap rows are in real text offsets, so each end is mapped and then made relative
                // to the shown line. In a masked line starting at 0, a row holding "aé" has bytes
                // 0..3 and is cut from the bullets as 0..6.
                size_t from = shown.map(start + wrap_rows[r].start) - shown_start;
                size_t to = shown.map(start + wrap_rows[r].end) - shown_start;
                std::string_view row_text = std::string_view(line_text).substr(from, to - from);
                auto row_runs =
                    fitted_runs(row_text, runs, shown_start + from - shown.map(runs_origin), plain);
                background = background || has_background(row_runs);
                rows.push_back(ts.shape_line(row_text, ui::px(font_size), row_runs));
            }
            LineLayout layout_line = LineLayout().lines(std::move(rows));
            if (indent > 0 && wrap_rows.size() > 1) {
                const InputLine& first = layout_line.rows().front();
                rope::Rope line_rope(line_text);
                size_t byte = RopeExt::char_index_to_offset(line_rope, indent);
                layout_line.wrap_indent_x = first_glyph_x_at_or_after(first, byte);
            }
            layout_line.has_background = background;
            lines->push_back(std::move(layout_line).with_whitespaces(indicators));
        }
    }

    // 13. Longest line width.
    float longest = 0;
    if (tokens && !placeholder) {
        longest = wrap_width ? *wrap_width
                             : (s.text_layout.token_cache ? s.text_layout.token_cache->widest_line : 0);
    } else if (wrap_width) {
        longest = *wrap_width;
    } else {
        const LineSummary& summary = map.wrapper().summary();
        size_t longest_line = std::min(summary.longest_row, line_count - 1);
        // Without wrapping, the width comes from shaping one line, the one the wrapper's summary
        // gives as longest. The result is kept under a key that includes the edit revision, font
        // and size, so frames that change none of these skip the shaping.
        LongestLineKey key { wrap_width, font, s.edit_revision, longest_line, text.line_len(longest_line),
                             font_size };
        if (ls.longest_line && ls.longest_line->first == key) {
            longest = ls.longest_line->second;
        } else {
            std::string line_text =
                shown.text.to_string({ shown.map(line_start(longest_line)),
                                       shown.map(RopeExt::line_end_offset(text, longest_line)) });
            ui::TextRun run = base_run(style, color, line_text.size());
            longest = ts.shape_line(line_text, ui::px(font_size), { &run, 1 }).width().value;
            (void)field.update(app, [&](InputBaseState& st, Cx&) {
                st.text_layout.longest_line = { key, longest };
            });
        }
    }

    // 14. The frame layout takes the lines.
    layout.lines = lines;

    // 15. Ghost text of an offered completion, after the caret and on rows below its line.
    if (s.mode() == FieldMode::Editor && s.text_layout.inline_completion &&
        cx.window().is_focused(s.focus_handle)) {
        // The ghost text follows the same caret as the windows above. It is shaped only if the
        // caret's line is in the visible range, and otherwise adds no height.
        size_t caret = s.marked_range ? s.marked_range->end : s.selections.active().head();
        size_t caret_line = RopeExt::offset_to_position(text, caret).line;
        if (caret_line >= visible.range.start && caret_line < visible.range.end) {
            ui::Hsla ghost = ls.resolved_style.placeholder.opacity(0.5F);
            std::string_view completion = *s.text_layout.inline_completion;
            std::vector<std::string> parts;
            size_t at = 0;
            // Splits at line breaks and keeps empty pieces: "foo\nbar\n" gives "foo", "bar" and
            // "". The first piece continues the caret's row and the other two become rows below
            // it, so the ghost height is two rows.
            while (true) {
                size_t next = completion.find('\n', at);
                parts.emplace_back(completion.substr(at, next == std::string_view::npos ? next : next - at));
                if (next == std::string_view::npos) {
                    break;
                }
                at = next + 1;
            }
            auto shape_ghost = [&](const std::string& piece) {
                ui::TextRun run = base_run(style, ghost, piece.size());
                return ts.shape_line(piece, ui::px(font_size), { &run, 1 });
            };
            if (!parts.front().empty()) {
                out.inline_completion_head = shape_ghost(parts.front());
            }
            // An empty line is shaped as a space so that it still yields a row and the lines after
            // it keep their place.
            for (size_t i = 1; i < parts.size(); ++i) {
                out.inline_completion_lines.push_back(
                    shape_ghost(parts[i].empty() ? std::string(" ") : parts[i]));
            }
            out.ghost_height = static_cast<float>(out.inline_completion_lines.size()) * lh;
        }
    }

    // 16. Scroll size.
    float content_width = longest;
    // The gutter and margin count only when the text overflows or is not left-aligned. With bounds
    // of 400 and a gutter of 40, a longest line of 300 gives 300, while 380 gives 430.
    if (gutter + longest + text_margin_px > bounds.size.width.value || s.text_align != TextAlign::Left) {
        content_width = gutter + longest + (s.text_align == TextAlign::Left ? text_margin_px : 0);
    }
    float overscroll = 0;
    if (s.mode() == FieldMode::Editor) {
        // Room to scroll past the last line: the configured number of rows, or the larger of three
        // rows and half the view. In a view 500 high with rows of 20 that is 250. It is never less
        // than the ghost rows, which the row count does not include.
        overscroll = ls.bottom_overscroll_lines ? static_cast<float>(*ls.bottom_overscroll_lines) * lh
                                                : std::max(3 * lh, bounds.size.height.value * 0.5F);
        overscroll = std::max(overscroll, out.ghost_height);
    }
    float content_height =
        std::max(lh * static_cast<float>(map.wrap_row_count()) + overscroll, bounds.size.height.value);
    out.scroll_size = { ui::px(content_width), ui::px(content_height) };

    // 17. Cursors, and the scroll offset that keeps the active one in view.
    const InputBaseState& st = field.read(app);
    auto visible_count = static_cast<size_t>(std::max(bounds.size.height.value / lh, 0.0F));
    float padding = cursor_surrounding_padding(st.layout_mode.is_auto_grow(), st.surrounding_padding_lines,
                                               visible_count, lh);
    float caret_h = caret_height_ratio * lh;
    // `exact`: the view may be scrolled to the place. Otherwise a place on a line not wrapped yet
    // (below every wrapped line, so below the view) takes the rows counted now: it is never seen,
    // and the lines between are left for when they are shown.
    auto place = [&](size_t offset, bool affinity, bool exact) {
        // Returns a place in content coordinates, without gutter or scroll. The height comes from
        // the line's first display row, and the row within the line is added if the line is laid
        // out. For a line outside the visible ones, x stays 0 and y is that of its first row.
        size_t line = text.offset_to_point(std::min(offset, text.len())).row;
        float y = 0;
        if (!exact && !map.wrapper().is_wrapped_through(line)) {
            size_t wrap_row = map.wrapper().counted_first_row(line);
            return std::pair { 0.0F, lh * static_cast<float>(
                                              map.fold_map().nearest_visible_display_row(wrap_row)) };
        }
        // A line hidden in a fold has no display rows of its own, so the nearest visible row is
        // used.
        if (auto rows = map.buffer_line_to_display_row_range(line)) {
            y = lh * static_cast<float>(rows->start);
        } else {
            size_t wrap_row = map.wrapper().buffer_line_to_wrap_row_range(line).start;
            y = lh * static_cast<float>(map.fold_map().nearest_visible_display_row(wrap_row));
        }
        float x = 0;
        auto it = std::find(visible.lines.begin(), visible.lines.end(), line);
        if (it != visible.lines.end() && !placeholder) {
            auto i = static_cast<size_t>(it - visible.lines.begin());
            size_t start = layout.visible_line_starts[i];
            size_t shown_offset = shown.map(offset);
            size_t index = shown_offset > start ? shown_offset - start : 0;
            if (auto p = (*lines)[i].position_for_index(index, layout, affinity)) {
                x = p->x.value;
                y += p->y.value;
            } else if ((*lines)[i].is_partial()) {
                // A row of a long line that was not shaped: its row from the wrap rows.
                size_t at = std::min(offset, text.len());
                y += lh * static_cast<float>(
                              map.wrapper().offset_to_display_point_with_affinity(at, affinity).local_row);
            }
        } else if (placeholder && !lines->empty()) {
            x = layout.alignment_offset(lines->front().width());
        }
        return std::pair { x, y };
    };
    bool focused = cx.window().is_focused(st.focus_handle);
    for (size_t i = 0; i < st.selections.all().size(); ++i) {
        // A copy, because during composition the active one is replaced by an empty selection at
        // the end of the marked text while the state keeps the real one.
        CursorSelection sel = st.selections.all()[i];
        bool active = i == 0;
        if (active && st.marked_range) {
            sel.range = { st.marked_range->end, st.marked_range->end };
            sel.reversed = false;
        }
        size_t head = sel.head();
        size_t head_line = text.offset_to_point(std::min(head, text.len())).row;
        if (!active && (head_line + 2 < visible.range.start || head_line > visible.range.end + 2)) {
            continue;
        }
        // The view follows the caret only when the selection has changed since it was last
        // recorded; otherwise scrolling away by hand would be undone on the next frame. Selecting
        // the whole text does not move the view either.
        bool same = st.text_layout.last_selection && *st.text_layout.last_selection == st.selections.active();
        bool whole = sel.range.start == 0 && sel.range.end == text.len() && text.len() > 0;
        bool scrolls_to = active && !same && !whole && !st.pinned_scroll_offset;
        auto [hx, hy] = place(head, active && st.active_affinity, !active || scrolls_to);
        if (active) {
            out.cursor_line = head_line;
            if (!same && !whole) {
                float m = s.text_align == TextAlign::Left     ? text_margin_px
                          : s.text_align == TextAlign::Center ? 1.5F
                                                              : 0.0F;
                float avail = bounds.size.width.value - gutter - m;
                // The head is placed a second time without affinity, since at a soft wrap the same
                // offset can belong to either of two rows. The top and left checks use this second
                // place.
                auto [ex, ey] = place(head, false, scrolls_to);
                // If the caret is at 350 and 300 is available, the offset becomes -50. The
                // left-edge check comes second and wins when both apply.
                if (hx + scroll.x.value > avail) {
                    scroll.x = ui::px(avail - hx);
                }
                if (ex + scroll.x.value <= 0) {
                    scroll.x = ui::px(-ex);
                }
                // A running edge auto-scroll moves the view vertically itself.
                if (!st.auto_scroll.delta()) {
                    float h = bounds.size.height.value;
                    // Keeps `padding` free above and below the caret. In a view 200 high with a
                    // padding of 40, a caret at 500 scrolls to -340. A caret at 20 under an offset
                    // of -100 would give +20, which is limited to 0 so the text never starts below
                    // the top.
                    if (hy + scroll.y.value > h - padding) {
                        scroll.y = ui::px(h - padding - hy);
                    } else if (hy + scroll.y.value < padding) {
                        scroll.y = ui::px(std::min(padding - hy, 0.0F));
                    }
                    // Has the last word when the view is too small for the padding. With a height
                    // of 30, a padding of 40 and the caret at 100, the step above gives -110,
                    // which would put the caret above the view; this brings it back to -100.
                    if (ey + scroll.y.value <= 0) {
                        scroll.y = ui::px(-ey);
                    }
                }
            }
        }
        // The active cursor comes first in the loop, so the horizontal scroll it settles also
        // applies to the cursors after it.
        float scroll_x = st.pinned_scroll_offset ? st.pinned_scroll_offset->x.value : scroll.x.value;
        float x = hx + bounds.origin.x.value + gutter + scroll_x;
        if (s.text_align == TextAlign::Right) {
            // Text flush right ends at the edge itself, so the caret is held inside by its own
            // width.
            x = std::min(x, bounds.origin.x.value + bounds.size.width.value - caret_width_px);
        }
        float y = hy + bounds.origin.y.value + (lh - caret_h) * 0.5F;
        out.cursors.push_back(
            { { { ui::px(x), ui::px(y) }, { ui::px(caret_width_px), ui::px(caret_h) } }, active });
    }

    // 18. The offset in force: a pinned one wins; auto-grow never scrolls past its content.
    if (st.pinned_scroll_offset) {
        scroll = *st.pinned_scroll_offset;
    }
    if (single) {
        scroll.y = ui::px(0);
    }
    if (st.layout_mode.is_auto_grow()) {
        // With a view 100 high and content of 160 the offset may go down to -60, so -90 is pulled
        // back to -60. Content no taller than the view allows only 0.
        float minimum = std::min(bounds.size.height.value - content_height, 0.0F);
        scroll.y = ui::px(std::clamp(scroll.y.value, minimum, 0.0F));
    }
    out.scroll_offset = scroll;
    // The scroll offset is final from here on, and paths built below start from this shifted
    // origin. Placing any of them earlier would miss a scroll made for the caret.
    out.bounds = { bounds.origin + scroll, bounds.size };
    ui::Point<ui::Pixels> origin = out.bounds.origin;

    // 19. The active caret for the platform's IME window.
    for (const auto& cursor : out.cursors) {
        if (cursor.active) {
            layout.cursor_bounds = cursor.bounds;
            break;
        }
    }

    // 21. Selections, while focused; tokens are marked selected instead of covered.
    if (focused && !placeholder) {
        for (size_t i = 0; i < st.selections.all().size(); ++i) {
            const CursorSelection& sel = st.selections.all()[i];
            // While text is being composed, the marked range is shown by its underline, and the
            // active selection is not painted over it.
            if (i == 0 && st.marked_range && st.marked_range->start != st.marked_range->end) {
                continue;
            }
            // Clipped in real text offsets first, then mapped to shown offsets piece by piece
            // below. Mapping first would mix the two kinds in a masked field.
            ByteRange range { std::max(sel.range.start, visible_bytes.start),
                              std::min(sel.range.end, visible_bytes.end) };
            if (range.start >= range.end) {
                continue;
            }
            for (ByteRange piece : selection_pieces(st, range, tokens)) {
                ByteRange mapped { shown.map(piece.start), shown.map(piece.end) };
                if (auto path = layout_match_range(mapped, layout, origin)) {
                    out.selection_paths.push_back(std::move(*path));
                }
            }
        }
    }

    // 21b. Matches of an active search over the visible text; the current one stronger.
    if (st.search.active && !placeholder && !s.masked) {
        layout_search_matches(st, layout, visible_bytes, origin, out);
    }

    // 22. The code editor's range decorations and diagnostic underlines over the visible text.
    if (s.mode() == FieldMode::Editor && !placeholder) {
        layout_range_decorations(st, layout, origin, cx, out);
        layout_diagnostic_underlines(st, layout, visible_bytes, origin, out);
        layout_document_colors(st, layout, origin, out);
        if (st.hover && st.hover_range.start < st.hover_range.end) {
            out.hover_range_path = layout_match_range(st.hover_range, layout, origin);
        }
    }

    // 23–24. Line numbers and indent guides of a code-editor layout.
    if (st.layout_mode.shows_line_numbers()) {
        // Relies on `cursor_line`, which the cursor loop above has set for the active selection.
        out.gutter.line_numbers =
            layout_line_numbers(st, layout, out.cursor_line, ts, style.run(0), font_size);
    }
    if (!single && st.layout_mode.shows_indent_guides()) {
        out.gutter.indent_guides = layout_indent_guides(st, layout, origin, ts, style.run(0), font_size);
    }

    // 25. Scrollbar geometry for the editor scrollbar.
    const EdgesPx& pad = st.editor_paddings;
    // Moves the scrollbar area past the gutter, less 6 pixels, and the content width shrinks by
    // the same amount so the two stay in proportion. In bounds 400 wide with a gutter of 40 and
    // paddings of 8 on both sides, g is 42 and the area is 366 wide.
    float g = gutter != 0 ? pad.left + gutter - 6.0F : 0.0F;
    ScrollbarGeometry geometry { { { bounds.origin.x + ui::px(g), bounds.origin.y - ui::px(pad.top) },
                                   { ui::px(bounds.size.width.value - g + pad.right),
                                     ui::px(bounds.size.height.value + pad.top + pad.bottom) } },
                                 content_width - g + pad.right + text_margin_px,
                                 content_height,
                                 scroll,
                                 st.soft_wrap };

    // 28. Hitboxes: the element, and each row of the text area's decorations.
    out.hitbox = cx.insert_hitbox(bounds);
    if (s.mode() == FieldMode::Textarea && !s.masked) {
        std::vector<ByteRange> ranges;
        for (const auto& decoration : ls.textarea_extras.decorations) {
            ranges.push_back(decoration.range);
        }
        for (auto rect : decoration_row_bounds(ranges, layout, origin, bounds)) {
            out.decoration_hitboxes.push_back(cx.insert_hitbox(rect));
        }
    }

    if (s.mode() == FieldMode::Editor) {
        if (auto link = st.hover_definition_hitbox(cx)) {
            out.decoration_hitboxes.push_back(*link);
        }
    }

    // 26–27. The gutter's hitbox and the fold chevrons.
    if (st.layout_mode.folding()) {
        // The gutter does not scroll sideways, so x comes from the unscrolled bounds, while y
        // follows the scrolled origin.
        out.gutter.gutter_hitbox =
            cx.insert_hitbox({ { bounds.origin.x, origin.y + ui::px(layout.visible_top) },
                               { ui::px(gutter), bounds.size.height } });
        // Under the gutter's clip, so a chevron cut off is cut off for the pointer too.
        cx.with_content_mask(gutter_mask(st, bounds), [&] {
            out.gutter.fold_icons = layout_fold_icons(m_state, st, layout, bounds.origin, scroll.y.value, cx);
        });
    }

    // 30. Token chips at their places.
    if (tokens && !placeholder) {
        // Takes over the elements measured before wrapping, so `measured` must not be used after
        // this. It needs the finished layout, since a token's place depends on the rows around it.
        out.token_elements = prepaint_tokens(field, layout, origin, std::move(measured), cx);
    }

    (void)field.update(app, [&](InputBaseState& target, Cx&) { target.text_layout.scrollbar = geometry; });
    return out;
}

} // namespace velloc
