/*
 * Measures a field's inline tokens, builds lines that mix them with shaped text, and positions
 * their elements for painting. Data flows through the field's token cache: `measure_tokens` stores
 * the widths there and hands them to the wrapper, `layout_token_lines` reads them to leave room
 * for each token, and `prepaint_tokens` puts the elements at the places those lines report. The
 * three must run in that order in a frame, since shaping aborts without a cache and placement
 * reuses the elements left over from measuring. Elements remember their token only by its start
 * offset, so each handler looks the span up again when it fires.
 */
#include "velloc/input/inline_token_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ui/elements/div.h"
#include "ui/elements/text_element.h"
#include "ui/text/text_system.h"
#include "velloc/input/highlight_runs.h"
#include "velloc/input/input_state.h"

namespace velloc {

namespace {

using Cx = InputBaseState::Cx;

// The first span whose end lies beyond `offset`.
std::vector<InlineTokenSpan>::const_iterator
first_span_ending_after(const std::vector<InlineTokenSpan>& spans, size_t offset) {
    // The binary search needs spans ordered by their ends. A span that ends exactly at `offset` is
    // skipped: with spans 0..3 and 5..9, offset 3 finds the second.
    return std::upper_bound(spans.begin(), spans.end(), offset,
                            [](size_t o, const InlineTokenSpan& span) { return o < span.range.end; });
}

// Where a token's span lies in the last painted frame, in window coordinates: from the
// scrolled text origin, one line high below its end.
std::optional<ui::Bounds<ui::Pixels>> painted_token_bounds(const InputBaseState& s, ByteRange range) {
    // Before the first paint there is nothing to measure against, and callers then activate
    // nothing.
    if (!s.last_layout || !s.last_bounds) {
        return std::nullopt;
    }
    auto p1 = velloc::line_and_position_for_offset(*s.last_layout, range.start);
    auto p2 = velloc::line_and_position_for_offset(*s.last_layout, range.end);
    if (!p1 || !p2) {
        return std::nullopt;
    }
    // For end points (10, 20) and (50, 20) with a line height of 18, this is a box of 40 by 18
    // placed at the text origin plus (10, 20).
    return ui::Bounds<ui::Pixels> { s.last_bounds->origin + p1->point,
                                    { p2->point.x - p1->point.x,
                                      p2->point.y + ui::px(s.last_layout->line_height) - p1->point.y } };
}

ui::AnyElement token_element(const ui::WeakEntity<InputBaseState>& weak, const InlineTokenContext& context,
                             ui::Window& window, ui::App& app) {
    // The weak handle may have expired. The default presentation then applies, and a presentation
    // without a renderer shows the token's label as plain text.
    auto field = weak.upgrade();
    InlineTokenPresentation presentation =
        field ? field->read(app).token_presentation : InlineTokenPresentation {};
    ui::AnyElement chip = presentation.renderer
                              ? (*presentation.renderer)(context, window, app)
                              : ui::into_any_element(ui::div().child(ui::text(context.token.label.str())));
    // Copied out because the handlers below outlive `context`. Together with the weak field
    // handle, it is all they need to find the token later.
    size_t start = context.range.start;
    bool disabled = context.disabled;
    // A disabled field's chips swallow presses and releases: neither the field's selection nor
    // the click sees them.
    auto swallow = [disabled](const auto&, ui::Window& w, ui::App& a) {
        if (disabled) {
            w.prevent_default();
            a.stop_propagation();
        }
    };
    // The height is fixed to one line and the width capped at the available text width, with the
    // rest clipped, so a custom renderer cannot push a row out of shape.
    auto element = ui::div()
                       .id(ui::ElementId("inline-token", start))
                       .flex()
                       .items_center()
                       .h(ui::px(context.line_height))
                       .max_w(ui::px(context.available_width))
                       .overflow_hidden()
                       .cursor(ui::CursorStyle::Arrow);
    // Only an enabled token with a click handler is exposed as a button; otherwise it has no role,
    // label or accessibility action.
    if (presentation.click_handler && !disabled) {
        element =
            std::move(element)
                .role(ui::Role::Button)
                .aria_label(context.token.label.str())
                .on_a11y_action(ui::AccessibilityAction::Default, [weak, start](ui::Window& w, ui::App& a) {
                    // The handler and its event are gathered first and the call is made after the
                    // lookup block has ended, so the handler runs when the field's state is no
                    // longer being read.
                    std::optional<std::pair<std::shared_ptr<TokenClickHandler>, InlineTokenClickEvent>>
                        activation;
                    if (auto f = weak.upgrade()) {
                        const InputBaseState& s = f->read(a);
                        const auto& spans =
                            s.inline_tokens ? s.inline_tokens->spans() : std::vector<InlineTokenSpan> {};
                        auto span = std::find_if(spans.begin(), spans.end(),
                                                 [&](const auto& sp) { return sp.range.start == start; });
                        if (span == spans.end()) {
                            return;
                        }
                        // A keyboard activation has no pointer position, so the token's painted
                        // box stands in for it. A token that has no place in the last frame is not
                        // activated.
                        if (auto bounds = painted_token_bounds(s, span->range)) {
                            activation = s.token_activation(start, *bounds, KeyboardActivation { *bounds });
                        }
                    }
                    if (activation) {
                        (*activation->first)(activation->second, w, a);
                    }
                });
    }
    element =
        std::move(element)
            .capture_any_mouse_down(swallow)
            .capture_any_mouse_up(swallow)
            .capture_key_down([disabled](const ui::KeyDownEvent&, ui::Window&, ui::App& a) {
                if (disabled) {
                    a.stop_propagation();
                }
            })
            .on_mouse_down(
                ui::MouseButton::Left,
                [weak, start, disabled](const ui::MouseDownEvent& event, ui::Window& w, ui::App& a) {
                    // A press whose default was already prevented, for instance by the content
                    // inside the chip, does not start a token press.
                    if (disabled || w.default_prevented()) {
                        return;
                    }
                    (void)weak.update(
                        a, [&](InputBaseState& s, Cx& cx) { s.on_token_press(start, event, w, cx); });
                })
            .on_mouse_move([weak](const ui::MouseMoveEvent& event, ui::Window&, ui::App& a) {
                (void)weak.update(a, [&](InputBaseState& s, Cx&) { s.on_token_move(event); });
            })
            .on_click([weak, start](const ui::ClickEvent& click, ui::Window& w, ui::App& a) {
                std::optional<std::pair<std::shared_ptr<TokenClickHandler>, InlineTokenClickEvent>>
                    activation;
                (void)weak.update(a, [&](InputBaseState& s, Cx& cx) {
                    // The pending press is taken out before any test, so every click uses it up,
                    // including those rejected below.
                    auto pending = std::exchange(s.pending_token_press, std::nullopt);
                    // The click counts only if the press began on this same token, the text has
                    // not been edited since, and the button was released without shift or the
                    // multi-cursor chord. After an edit the same start offset could belong to
                    // another token.
                    if (!pending || pending->token_start != start ||
                        pending->edit_revision != s.edit_revision || click.up.modifiers.shift ||
                        is_multi_cursor_chord(click.up.modifiers) || !s.inline_tokens) {
                        return;
                    }
                    const auto& spans = s.inline_tokens->spans();
                    auto span = std::find_if(spans.begin(), spans.end(),
                                             [&](const auto& sp) { return sp.range.start == start; });
                    if (span == spans.end()) {
                        return;
                    }
                    // The whole token becomes selected before activation is considered, so this
                    // happens even when no bounds are found.
                    s.set_selected_range(span->range.start, span->range.end, cx);
                    auto bounds = painted_token_bounds(s, span->range);
                    if (!bounds) {
                        return;
                    }
                    // Position and modifiers come from the release, the click count from the
                    // press.
                    activation = s.token_activation(
                        start, *bounds,
                        PointerActivation { click.up.position, click.up.modifiers, click.down.click_count });
                });
                // Called after the update has returned, so the handler is free to update the field
                // itself.
                if (activation) {
                    (*activation->first)(activation->second, w, a);
                }
            });
    return ui::into_any_element(std::move(element).child(std::move(chip)));
}

// Makes the runs reach the end of the text. Boundaries are moved onto characters first, then the
// last run takes up any shortfall: runs of 4 and 3 over 10 bytes become 4 and 6. With no runs at
// all, `fallback` covers the whole text.
std::vector<ui::TextRun> fit(std::string_view text, std::vector<ui::TextRun> runs,
                             const ui::TextRun& fallback) {
    if (auto aligned = align_runs_to_char_boundaries(text, runs)) {
        runs = std::move(*aligned);
    }
    size_t total = 0;
    for (const auto& run : runs) {
        total += run.len;
    }
    if (total < text.size()) {
        if (runs.empty()) {
            runs.push_back(fallback);
            // The fallback brings a length of its own, which has to be cleared before the
            // shortfall is added.
            runs.back().len = 0;
        }
        runs.back().len += text.size() - total;
    }
    return runs;
}

// The widest of the lines holding tokens and the longest line: its text pieces shaped, its
// tokens at their measured widths. Horizontal scrolling reaches this far.
float widest_token_line(const InputBaseState& s, const TokenLayoutCache& cache, const TokenMetricsKey& key,
                        ui::TextSystem& ts) {
    // Shaping every line would be costly, so only lines where a token starts and the wrapper's
    // longest row are looked at. The latter is included because a line without tokens may still be
    // the widest. The caller guarantees that `inline_tokens` is set.
    const rope::Rope& text = s.text();
    const auto& spans = s.inline_tokens->spans();
    size_t line_count = text.line_count();
    std::vector<size_t> lines;
    lines.reserve(spans.size() + 1);
    for (const auto& span : spans) {
        lines.push_back(text.offset_to_point(std::min(span.range.start, text.len())).row);
    }
    lines.push_back(std::min(s.display_map.wrapper().summary().longest_row, line_count - 1));
    std::sort(lines.begin(), lines.end());
    // Lines with several tokens, or a longest row that also holds one, are measured once.
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    auto shaped_width = [&](size_t from, size_t to) {
        if (from >= to) {
            return 0.0F;
        }
        std::string piece = text.to_string({ from, to });
        // A single plain run in the field's font is used; highlight styles are not considered for
        // this width.
        ui::TextRun run { piece.size(), key.font, {} };
        return ts.shape_line(piece, ui::px(key.font_size), { &run, 1 }).width().value;
    };
    float widest = 0;
    for (size_t line : lines) {
        size_t start = text.line_start(line);
        size_t end = RopeExt::line_end_offset(text, line);
        float width = 0;
        size_t p = start;
        // For `ab`, a token 40 wide and `cd`, the sum is the width of `ab`, plus 40, plus the
        // width of `cd`. `p` marks the first byte not yet counted and never moves back, so a token
        // reaching in from before the line adds no text.
        for (auto it = first_span_ending_after(spans, start); it != spans.end() && it->range.start < end;
             ++it) {
            width += shaped_width(p, std::max(p, it->range.start));
            auto found = cache.widths.find(it->token);
            width += found == cache.widths.end() ? 0 : found->second;
            p = std::max(p, it->range.end);
        }
        width += shaped_width(p, end);
        widest = std::max(widest, width);
    }
    return widest;
}

} // namespace

// A masked field, plain-text presentation or a mask pattern in force each turn tokens off. The
// shaping and placement functions below read `inline_tokens` without a test, so they are meant for
// fields where this holds.
bool tokens_shown(const InputBaseState& state) {
    return !state.masked && !state.token_presentation.plain_text && !state.mask_pattern.is_in_force() &&
           state.inline_tokens && !state.inline_tokens->is_empty();
}

// The shifts make the order of the fields count, so that swapping id and kind normally changes the
// hash. Tokens that differ in anything else share a hash and are told apart by equality.
size_t InlineTokenHash::operator()(const InlineToken& token) const {
    std::hash<std::string_view> h;
    return h(token.id.view()) ^ (h(token.kind.view()) << 1) ^ (h(token.label.view()) << 2);
}

// Works in two phases: it lays out elements while only reading the field, then records the widths
// in one update. The returned elements are keyed by token start and are meant for
// `prepaint_tokens`, which saves laying them out twice.
MeasuredTokens measure_tokens(const ui::Entity<InputBaseState>& field, const TokenMetricsKey& key,
                              ui::ElementContext& cx) {
    ui::App& app = cx.app();
    MeasuredTokens kept;
    const InputBaseState& s = field.read(app);
    if (!tokens_shown(s)) {
        // A cache means tokens were measured earlier, so the wrapper may still hold their widths.
        // They are replaced by an empty list and the text wraps as ordinary text again; the cache
        // itself stays.
        if (s.text_layout.token_cache) {
            (void)field.update(app, [](InputBaseState& st, Cx&) {
                st.display_map.wrapper().set_inline_metrics(
                    std::make_shared<const std::vector<InlineMetric>>());
                st.display_map.rebuild_fold_projection();
            });
        }
        return kept;
    }
    const auto& spans = s.inline_tokens->spans();
    const TokenLayoutCache* cache = s.text_layout.token_cache.get();
    // A full pass walks every span. It is needed when there is no cache, when the metrics or the
    // text changed, or when some token has no recorded width. Otherwise the walk is limited to the
    // visible range.
    bool full = !cache || cache->metrics != key || cache->edit_count != s.edit_revision ||
                std::any_of(spans.begin(), spans.end(),
                            [&](const auto& sp) { return !cache->widths.contains(sp.token); });
    const rope::Rope& text = s.text();
    // A multi-line field with no previous layout treats all its text as visible, so its first pass
    // lays out every token. Later passes use the range of the last frame, which can lag behind
    // scrolling; `prepaint_tokens` makes up for tokens missed that way.
    ByteRange visible { 0, s.is_single_line() ? RopeExt::line_end_offset(text, 0) : text.len() };
    if (!s.is_single_line() && s.last_layout) {
        visible = s.last_layout->visible_range_offset;
    }
    std::vector<std::pair<InlineToken, float>> recorded;
    auto it = full ? spans.begin() : first_span_ending_after(spans, visible.start);
    for (; it != spans.end(); ++it) {
        if (!full && it->range.start > visible.end) {
            break;
        }
        bool in_view = it->range.start <= visible.end && it->range.end >= visible.start;
        // Under new metrics every old width is void, so each token counts as unmeasured.
        bool unmeasured = !cache || cache->metrics != key || !cache->widths.contains(it->token);
        // Even in a full pass, a token out of view with a valid width is not laid out again.
        // Visible ones are, because their elements are needed for painting.
        if (!in_view && !unmeasured) {
            continue;
        }
        InlineTokenContext context = field.read(app).token_context(*it, key.line_height, key.text_width);
        ui::AnyElement element = token_element(field.downgrade(), context, cx.window(), app);
        auto size = element.layout_as_root(
            { ui::AvailableSpace::max_content(), ui::AvailableSpace::definite(ui::px(key.line_height)) }, cx);
        // The width is held between 1 and the text width, with 1 winning: 500 in a text width of
        // 300 gives 300, and an empty chip gives 1.
        float width = std::max(std::min(size.width.value, key.text_width), 1.0F);
        recorded.emplace_back(it->token, width);
        kept.emplace(it->range.start, std::move(element));
    }
    (void)field.update(app, [&](InputBaseState& st, Cx& ucx) {
        auto& slot = st.text_layout.token_cache;
        if (!slot) {
            slot = std::make_unique<TokenLayoutCache>();
        }
        TokenLayoutCache& c = *slot;
        // Must be worked out before the widths are cleared and the new key is stored, as both
        // would hide the difference.
        bool changed = !c.metrics || *c.metrics != key || c.edit_count != st.edit_revision;
        if (!c.metrics || *c.metrics != key) {
            c.widths.clear();
        }
        for (const auto& [token, width] : recorded) {
            auto found = c.widths.find(token);
            changed = changed || found == c.widths.end() || found->second != width;
            // Widths are stored per token value, so equal tokens at several places share one
            // entry.
            c.widths[token] = width;
        }
        c.metrics = key;
        const auto& all = st.inline_tokens->spans();
        if (changed) {
            // Entries for tokens no longer in the text are dropped, which keeps the cache from
            // growing as the user edits.
            std::erase_if(c.widths, [&](const auto& entry) {
                return std::none_of(all.begin(), all.end(),
                                    [&](const auto& sp) { return sp.token == entry.first; });
            });
            // A new list is built instead of changing the old one, which the wrapper may still
            // share. When nothing changed, the wrapper is given the same pointer again.
            auto list = std::make_shared<std::vector<InlineMetric>>();
            for (const auto& sp : all) {
                if (auto w = c.widths.find(sp.token); w != c.widths.end()) {
                    list->push_back({ sp.range, w->second });
                }
            }
            c.span_widths = std::move(list);
            c.edit_count = st.edit_revision;
            // The widest line matters only for horizontal scrolling, so with soft wrap on it is
            // not updated.
            if (key.no_soft_wrap) {
                c.widest_line = widest_token_line(st, c, key, cx.text_system());
            }
        }
        st.display_map.wrapper().set_inline_metrics(c.span_widths);
        st.display_map.rebuild_fold_projection();
        // Token widths can change how lines wrap and with that the height of the field. Zero rows
        // and one row count as the same height here, so moving between them causes no
        // notification.
        if (st.layout_mode.is_auto_grow()) {
            size_t old_rows = st.layout_mode.rows();
            st.layout_mode.update_auto_grow(st.display_map);
            if (std::max<size_t>(st.layout_mode.rows(), 1) != std::max<size_t>(old_rows, 1)) {
                ucx.notify();
            }
        }
    });
    return kept;
}

// Builds one layout per requested line, each row being a sequence of text and token fragments.
// `runs` begins at text offset `runs_origin`, and no requested line may start before it, since the
// offsets are unsigned.
std::vector<LineLayout> layout_token_lines(const std::vector<size_t>& lines, const InputBaseState& state,
                                           ui::TextSystem& ts, float font_size,
                                           const std::vector<ui::TextRun>& runs, size_t runs_origin,
                                           const ui::TextRun& fallback, bool single_line) {
    const TokenLayoutCache* cache = state.text_layout.token_cache.get();
    if (!cache) {
        base::fatal("tokens measured before shaping");
    }
    const rope::Rope& text = state.text();
    const auto& spans = state.inline_tokens->spans();
    std::vector<LineLayout> out;
    for (size_t line : lines) {
        size_t line_start = line < text.line_count() ? text.line_start(line) : text.len();
        std::string line_text = text.to_string({ line_start, RopeExt::line_end_offset(text, line) });
        std::vector<ByteRange> rows;
        uint32_t wrap_indent = 0;
        // Rows are byte ranges within the line. A single-line field has just one, whatever the
        // wrapper holds; other lines must already be prepared in the wrapper.
        if (single_line) {
            rows.push_back({ 0, line_text.size() });
        } else {
            auto entry = state.display_map.wrapper().line_entry(line);
            if (!entry) {
                base::fatal("prepared line");
            }
            for (size_t r = 0; r < entry->item->wrap_rows.size(); ++r) {
                rows.push_back(entry->item->wrap_rows[r]);
            }
            wrap_indent = entry->item->wrap_indent;
        }
        std::vector<InputLine> built;
        for (ByteRange row : rows) {
            std::vector<InlineFragment> fragments;
            float x = 0;
            // `p` is the next byte of the line without a fragment and `x` the width placed so far.
            // If `ab` is 16 wide and the token after it 40, the fragments start at 0 and 16, and
            // the text behind the token at 56.
            size_t p = row.start;
            auto text_piece = [&](size_t from, size_t to) {
                std::string_view piece = std::string_view(line_text).substr(from, to - from);
                // `from` counts from the line start, while the runs count from `runs_origin`. With
                // a line start of 120, an origin of 100 and `from` 5, the piece begins 25 bytes
                // into the runs.
                auto piece_runs = fit(
                    piece, runs_for_range(runs, line_start + from - runs_origin, { 0, to - from }), fallback);
                ui::ShapedLine shaped = ts.shape_line(piece, ui::px(font_size), piece_runs);
                float width = shaped.width().value;
                // Fragment ranges count from the row start: in a row 10..30, the piece 14..20 is
                // stored as 4..10.
                fragments.push_back({ std::move(shaped), { from - row.start, to - row.start }, x, width });
                x += width;
            };
            for (auto it = first_span_ending_after(spans, line_start + row.start);
                 it != spans.end() && it->range.start < line_start + row.end; ++it) {
                size_t s = it->range.start > line_start ? it->range.start - line_start : 0;
                if (s > p) {
                    text_piece(p, s);
                }
                auto w = cache->widths.find(it->token);
                float width = w == cache->widths.end() ? 0 : w->second;
                size_t e = std::min(it->range.end - line_start, row.end);
                // A token fragment carries no shaped text, only its range and the measured width,
                // which leaves a gap for the element placed later.
                fragments.push_back({ std::nullopt, { s - row.start, e - row.start }, x, width });
                x += width;
                p = e;
            }
            if (p < row.end) {
                text_piece(p, row.end);
            }
            built.push_back(
                InputLine::mixed(line_text.substr(row.start, row.end - row.start), std::move(fragments), x));
        }
        LineLayout layout = LineLayout().inline_lines(std::move(built));
        // Continuation rows are indented by the width of the line's leading part, measured on the
        // first row. `wrap_indent` counts characters and `x_for_index` takes a byte index, hence
        // the conversion.
        if (wrap_indent > 0 && rows.size() > 1) {
            size_t byte = RopeExt::char_index_to_offset(rope::Rope(line_text), wrap_indent);
            layout.wrap_indent_x = layout.rows().front().x_for_index(byte);
        }
        out.push_back(std::move(layout));
    }
    return out;
}

// Collects all positions first and lays out or places elements afterwards, so the field's spans
// are not being walked while elements run their own layout.
std::vector<ui::AnyElement> prepaint_tokens(const ui::Entity<InputBaseState>& field, const LastLayout& layout,
                                            ui::Point<ui::Pixels> origin, MeasuredTokens measured,
                                            ui::ElementContext& cx) {
    ui::App& app = cx.app();
    const InputBaseState& s = field.read(app);
    const auto& spans = s.inline_tokens->spans();
    const rope::Rope& text = s.text();
    // The width the tokens were measured with is preferred, so that an element built anew here
    // gets the same limit as its cached width.
    float text_width = s.text_layout.token_cache && s.text_layout.token_cache->metrics
                           ? s.text_layout.token_cache->metrics->text_width
                           : layout.width;
    std::vector<std::pair<InlineTokenContext, ui::Point<ui::Pixels>>> placements;
    float top = layout.visible_top;
    for (size_t i = 0; i < layout.line_count(); ++i) {
        const LineLayout& line = (*layout.lines)[i];
        size_t start = layout.visible_line_starts[i];
        size_t end = RopeExt::line_end_offset(text, layout.visible_lines[i]);
        for (auto it = first_span_ending_after(spans, start); it != spans.end() && it->range.start < end;
             ++it) {
            // Converted to an offset within the line; a token that starts before the line is
            // placed at its beginning. If the line has no position for that index, no element is
            // made.
            size_t index = it->range.start > start ? it->range.start - start : 0;
            auto p = line.position_for_index(index, layout, false);
            if (!p) {
                continue;
            }
            placements.emplace_back(
                s.token_context(*it, layout.line_height, text_width),
                origin + ui::Point<ui::Pixels> { ui::px(layout.gutter_width), ui::px(top) } + *p);
        }
        // A wrapped line takes up all its rows: three rows at a height of 20 move the next line
        // down by 60.
        top += static_cast<float>(line.row_count()) * layout.line_height;
    }
    std::vector<ui::AnyElement> out;
    for (auto& [context, at] : placements) {
        ui::AnyElement element;
        // The element is moved out, so its entry is erased and cannot be handed out again empty.
        if (auto kept = measured.find(context.range.start); kept != measured.end()) {
            element = std::move(kept->second);
            measured.erase(kept);
        } else {
            // No element was kept for this token, for example because it has just scrolled into
            // view. It needs the same layout pass as in `measure_tokens` before it can be placed.
            element = token_element(field.downgrade(), context, cx.window(), app);
            element.layout_as_root({ ui::AvailableSpace::max_content(),
                                     ui::AvailableSpace::definite(ui::px(layout.line_height)) },
                                   cx);
        }
        element.prepaint_at(at, cx);
        out.push_back(std::move(element));
    }
    return out;
}

// Cuts the tokens out of a selected range so that only the text between them is returned. With
// tokens at 4..6 and 10..15, the range 2..12 gives 2..4 and 6..10.
std::vector<ByteRange> selection_pieces(const InputBaseState& state, ByteRange range, bool tokens) {
    // With tokens off, the range comes back whole even when it is empty, whereas the path below
    // returns no pieces for an empty range.
    if (!tokens || !state.inline_tokens) {
        return { range };
    }
    std::vector<ByteRange> pieces;
    size_t p = range.start;
    const auto& spans = state.inline_tokens->spans();
    for (auto it = first_span_ending_after(spans, range.start);
         it != spans.end() && it->range.start < range.end; ++it) {
        if (it->range.start > p) {
            pieces.push_back({ p, it->range.start });
        }
        // A token reaching past the end of the range moves `p` beyond it, so the final test adds
        // no tail.
        p = std::max(p, it->range.end);
    }
    if (p < range.end) {
        pieces.push_back({ p, range.end });
    }
    return pieces;
}

} // namespace velloc
