/*
 * Draws a flow's text from a layout that the flow supplies, and ties it to links, reveals and the
 * text view's selection. Prepaint makes the hitboxes, one for the text and one for each stretch of
 * a link in a row, and paint then attaches the click listeners to them. Both find a row in the
 * same way, adding up row heights from the top and shifting x by the alignment, so these sums must
 * stay in step. Paint settles the selection states before it draws anything. The helpers at the
 * start cut the text into runs and size ranges that cover it without gaps.
 */
#include "velloc/text/inline_text.h"

#include <algorithm>

#include "ui/input_event.h"
#include "ui/text/text_system.h"
#include "velloc/text/text_view.h"
#include "velloc/text/text_view_state.h"
#include "velloc/text_selection/text_selection.h"
#include "velloc/theme.h"

namespace velloc {

namespace inline_text {

std::vector<ui::TextRun> text_runs(size_t text_length, const ui::TextStyle& style,
                                   const Ranged<InlineHighlight>& highlights) {
    std::vector<ui::TextRun> runs;
    // A highlight adds at most a plain gap and its own run, and one plain tail may follow.
    runs.reserve(2 * highlights.size() + 1);
    size_t at = 0;
    for (const auto& [range, highlight] : highlights) {
        size_t start = std::max(range.start, at);
        size_t end = std::min(range.end, text_length);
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
            // Blended over the inherited colour, so a translucent highlight colour lets some of it
            // show through.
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
        if (h.fade_out) {
            // Runs after the blend, so that it fades the final colour, even where the highlight
            // sets none.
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

// Follows the same walk as `text_runs`, but joins neighbours of equal scale. In 10 bytes with bold
// at 0..2 and code at 4..7 of size 0.9, the result is 0..4 at 1, 4..7 at 0.9 and 7..10 at 1.
Ranged<float> text_size_ranges(size_t text_length, const Ranged<InlineHighlight>& highlights) {
    Ranged<float> out;
    auto push = [&](size_t start, size_t end, float scale) {
        if (start >= end) {
            return;
        }
        // Exact comparison is enough here, because the scales are copied from the highlights and
        // not computed.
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

void report_reveal(ui::Bounds<ui::Pixels> rect, const RevealAt& reveal, ui::ElementContext& cx) {
    bool visible = true;
    if (auto mask = cx.content_mask()) {
        // Looks at the vertical extent alone and allows half a pixel for rounding: a top at 10
        // still counts as visible under a mask that starts at 10.4.
        visible = rect.origin.y.value >= mask->bounds.origin.y.value - 0.5f &&
                  (rect.origin.y + rect.size.height).value <=
                      (mask->bounds.origin.y + mask->bounds.size.height).value + 0.5f;
    }
    // The scroll container around (the view's block list) brings it into view.
    if (!visible) {
        cx.request_autoscroll(rect);
    }
    // Reports even when the target is out of sight; the flag tells the receiver that a scroll was
    // requested.
    reveal.report(rect, visible);
}

void handle_link_click(const LinkClickHandler& on_link_click, std::string_view url, ui::App& app) {
    text_view::handle_link_click(on_link_click, url, app);
}

} // namespace inline_text

ui::LayoutId Inline::request_layout(ui::ElementContext& cx) {
    ui::Size<ui::Pixels> size;
    if (m_layout) {
        // The width is rounded up to a whole pixel, so that the widest row is not cut short: 120.2
        // becomes 121.
        size = { m_layout->widest.ceil(), m_layout->height };
    }
    return cx.request_measured_layout(
        ui::LayoutStyle {},
        [size](ui::Size<std::optional<ui::Pixels>>, ui::Size<ui::AvailableSpace>) { return size; });
}

namespace {

// Calls `f(x0, x1)` for the parts of a text piece that `range` covers.
template<typename F> void for_range_in_piece(const InlineFlowLayout::Piece& piece, ByteRange range, F&& f) {
    // A piece without a line is a box and has no text to cover.
    if (!piece.line) {
        return;
    }
    // Clips the range to the piece in text bytes, then converts to indexes within its line. For a
    // piece of 5 bytes at 10, the range 12..20 becomes 12..15, thus indexes 2 and 5. The resulting
    // x values count from the row's left edge.
    size_t lo = std::max(range.start, piece.start);
    size_t hi = std::min(range.end, piece.start + piece.line->len());
    if (lo < hi) {
        f(piece.text_x() + piece.line->x_for_index(lo - piece.start),
          piece.text_x() + piece.line->x_for_index(hi - piece.start));
    }
}

} // namespace

void Inline::report_reveal(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) {
    if (!m_content.reveal || !m_layout) {
        return;
    }
    size_t offset = m_content.reveal->offset;
    ui::TextAlign align = cx.text_style().align;
    ui::Pixels y = bounds.origin.y;
    for (const InlineFlowLayout::Row& row : m_layout->rows) {
        ui::Pixels x = bounds.origin.x + inline_flow::align_shift(align, bounds.size.width, row.width);
        for (const InlineFlowLayout::Piece& piece : row.pieces) {
            // Both ends of a text piece count, and the first match wins: with pieces 0..5 and
            // 5..9, offset 5 is reported at the end of the first. An offset that no piece holds is
            // not reported.
            bool here = piece.line ? offset >= piece.start && offset <= piece.start + piece.line->len()
                                   : offset == piece.start;
            if (!here) {
                continue;
            }
            ui::Pixels at = x + piece.text_x() +
                            (piece.line ? piece.line->x_for_index(offset - piece.start) : ui::Pixels());
            inline_text::report_reveal({ { at, y }, { ui::px(1), row.height } }, *m_content.reveal, cx);
            return;
        }
        y += row.height;
    }
}

void Inline::prepaint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) {
    // Hitboxes belong to the frame that inserted them, so the areas of an earlier prepaint must
    // not reach paint.
    m_link_areas.clear();
    m_hitbox = cx.insert_hitbox(bounds);
    // These two come before the early return because text without links needs them too.
    report_line_spans(bounds, cx);
    report_reveal(bounds, cx);
    if (m_content.links.empty() || !m_layout) {
        return;
    }
    const InlineFlowLayout& laid_out = *m_layout;
    ui::Pixels line_height = cx.text_style().resolved_line_height();
    ui::TextAlign align = cx.text_style().align;
    ui::Pixels y = bounds.origin.y;
    for (const InlineFlowLayout::Row& row : laid_out.rows) {
        ui::Pixels x = bounds.origin.x + inline_flow::align_shift(align, bounds.size.width, row.width);
        ui::Pixels text_top = row.text_top(y, line_height);
        for (const InlineFlowLayout::Piece& piece : row.pieces) {
            for (size_t i = 0; i < m_content.links.size(); ++i) {
                // A link that wraps gets an area in each row it touches. The area has the height
                // of the text line, so a row made taller by an image does not enlarge it. The
                // index `i` leads paint back to the link's URL.
                for_range_in_piece(piece, m_content.links[i].first, [&](ui::Pixels x0, ui::Pixels x1) {
                    ui::Bounds<ui::Pixels> area { { x + x0, text_top }, { x1 - x0, line_height } };
                    m_link_areas.push_back({ cx.insert_hitbox(area), i });
                });
            }
        }
        y += row.height;
    }
    for (const LinkArea& area : m_link_areas) {
        cx.set_cursor_style(ui::CursorStyle::PointingHand, area.hitbox);
    }
}

void Inline::paint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) {
    if (!m_layout) {
        return;
    }
    const InlineFlowLayout& laid_out = *m_layout;
    reset_selection(cx);
    // This and the next call get the whole layout and not just the visible rows, so they must not
    // move below the culling.
    take_view_selection(laid_out, bounds, cx);
    join_window_selection(laid_out, bounds, cx);

    const ui::TextStyle& style = cx.text_style();
    ui::Pixels line_height = style.resolved_line_height();
    ui::Pixels code_radius = ui::px(Theme::global(cx.app()).tokens.radius.sm);
    struct ShownRow {
        const InlineFlowLayout::Row* row;
        ui::Pixels x;
        ui::Pixels text_top;
    };
    std::vector<ShownRow> shown;
    ui::Pixels y = bounds.origin.y;
    for (const InlineFlowLayout::Row& row : laid_out.rows) {
        ui::Pixels x = bounds.origin.x + inline_flow::align_shift(style.align, bounds.size.width, row.width);
        if (cx.is_visible({ { x, y }, { row.width, row.height } })) {
            // Keeps a pointer into the layout's rows, which therefore must stay unchanged until
            // paint ends.
            shown.push_back({ &row, x, row.text_top(y, line_height) });
        }
        // Hidden rows advance `y` as well; otherwise the rows after them would move up.
        y += row.height;
    }
    // Layered from the back: the text's own fills (code boxes, marked runs), range highlights,
    // the selection, the glyphs. Neither an opaque selection nor a code box hides what lies
    // above it.
    for (const ShownRow& at : shown) {
        for (const InlineFlowLayout::Piece& piece : at.row->pieces) {
            if (!piece.line) {
                continue;
            }
            if (piece.code_box) {
                ui::Quad box = ui::fill({ { at.x + piece.x, at.text_top + piece.dy + piece.code_box->top },
                                          { piece.width(), piece.code_box->height } },
                                        piece.code_box->color);
                box.corner_radii = ui::Corners<ui::Pixels>::all(code_radius);
                cx.paint_quad(box);
            }
            piece.line->paint_background(cx.scene(), { at.x + piece.text_x(), at.text_top + piece.dy },
                                         ui::LinePaintOptions { line_height });
        }
        for (const auto& [range, color] : m_content.backgrounds) {
            for (const InlineFlowLayout::Piece& piece : at.row->pieces) {
                for_range_in_piece(piece, range, [&](ui::Pixels x0, ui::Pixels x1) {
                    // Leaves out the piece's `dy`, so that the band keeps one height across pieces
                    // that sit higher or lower in the row.
                    cx.paint_quad(ui::fill({ { at.x + x0, at.text_top }, { x1 - x0, line_height } }, color));
                });
            }
        }
    }
    paint_selection(laid_out, bounds, cx);
    // The glyphs need a second pass over the rows, because the selection is painted for the whole
    // layout in one call between the two.
    for (const ShownRow& at : shown) {
        for (const InlineFlowLayout::Piece& piece : at.row->pieces) {
            if (piece.line) {
                piece.line->paint(cx.scene(), { at.x + piece.text_x(), at.text_top + piece.dy },
                                  ui::LinePaintOptions { line_height });
            }
        }
    }
    // Installed before the return below, since text without links can be double-clicked too.
    install_multi_click(laid_out, bounds, cx);
    if (m_link_areas.empty()) {
        return;
    }
    std::vector<std::pair<uint32_t, std::string>> targets;
    for (const LinkArea& area : m_link_areas) {
        targets.emplace_back(area.hitbox.id, m_content.links[area.link].second.url.str());
    }
    inline_text::install_link_release(std::move(targets), m_on_link_click, cx);
}

namespace inline_text {

void install_link_release(std::vector<std::pair<uint32_t, std::string>> targets, LinkClickHandler handler,
                          ui::ElementContext& cx) {
    // Looked up while painting and kept by the listener, which runs later, when the button is
    // released.
    std::optional<ui::Entity<TextViewState>> view = current_text_view(cx.app());
    cx.on_mouse_event<ui::MouseUpEvent>(
        [targets = std::move(targets), handler = std::move(handler),
         view](const ui::MouseUpEvent& event, ui::DispatchPhase phase, ui::Window& window, ui::App& app) {
            if (phase != ui::DispatchPhase::Bubble ||
                (event.button != ui::MouseButton::Left && event.button != ui::MouseButton::Middle)) {
                return;
            }
            // Leaves the event to other listeners, so that a drag which ends over a link finishes
            // as a selection and opens nothing.
            if (view && view_is_selecting(view->read(app), app)) {
                return;
            }
            for (const auto& [hitbox, url] : targets) {
                if (ui::element_window(window).hitbox_contains(hitbox, event.position)) {
                    // Stops the event and returns at the first hit, so that one release opens one
                    // link even where targets overlap. The window selection is ended here because
                    // listeners further on no longer see this release.
                    app.stop_propagation();
                    TextSelection::end(window, app);
                    handle_link_click(handler, url, app);
                    return;
                }
            }
        });
}

} // namespace inline_text

} // namespace velloc
