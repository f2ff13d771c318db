// What an inline text takes from the text view it is painted in: the view's select-all and its
// double or triple click, turned into a selection of the text's runs; and the presses that make
// such a click.

#include <algorithm>

#include "ui/app.h"
#include "ui/window.h"
#include "velloc/global_state.h"
#include "velloc/text/inline_text.h"
#include "velloc/text/render/word_range.h"
#include "velloc/text/text_view_state.h"

namespace velloc {

namespace inline_text {

// Gives the word at a byte index as a ByteRange, or nothing when click_word_range finds none. Both
// the press handler and the later take_view_selection go through here, so the two agree on what a
// double click covers.
std::optional<ByteRange> word_range_at(std::string_view text, size_t index) {
    auto range = click_word_range(text, index);
    return range ? std::optional(ByteRange { range->first, range->second }) : std::nullopt;
}

} // namespace inline_text

// The range counts bytes of the whole inline text, while each source's state counts from its own
// start. Clamping to the source and subtracting its offset converts one to the other: range 3 to
// 10 on a source at offset 5 with length 4 clamps to 5 to 9 and is stored as 0 to 4. A source at
// offset 12 clamps both ends to 12 and gets nothing.
void Inline::store_selection(const std::vector<SelectionSource>& selections, std::optional<ByteRange> range) {
    for (const SelectionSource& source : selections) {
        if (!source.state) {
            continue;
        }
        std::optional<ByteRange> mine;
        if (range) {
            size_t start = std::clamp(range->start, source.offset, source.offset + source.length);
            size_t end = std::clamp(range->end, source.offset, source.offset + source.length);
            if (start < end) {
                mine = ByteRange { start - source.offset, end - source.offset };
            }
        }
        source.state->with([&](InlineState& state) {
            // Without a range the state keeps what it has. A range that misses this source, or an
            // empty one, leaves mine unset and so clears the state.
            if (mine || range) {
                state.selection = mine;
            }
        });
    }
}

void Inline::reset_selection(ui::ElementContext& cx) {
    // Outside a text view the states are the only record of a selection (a double click's);
    // a view laid out anew keeps the selection it showed until the next gesture.
    auto view = current_text_view(cx.app());
    if (!view || view->read(cx.app()).selection_frozen()) {
        return;
    }
    // A view that no longer holds a part of the window selection (the drag moved on to another
    // view) gets no snapshot, and nothing else would clear what an earlier frame stored.
    for (const SelectionSource& source : m_content.selections) {
        if (source.state) {
            source.state->with([](InlineState& state) { state.selection.reset(); });
        }
    }
}

// Select-all takes precedence over a stored click. The early returns store nothing, so the runs
// then keep what their states already hold; clearing them is the work of reset_selection.
void Inline::take_view_selection(const InlineFlowLayout& laid_out, ui::Bounds<ui::Pixels> bounds,
                                 ui::ElementContext& cx) {
    auto view = current_text_view(cx.app());
    if (!view) {
        return;
    }
    const TextViewState& state = view->read(cx.app());
    if (!state.selectable) {
        return;
    }
    std::optional<ByteRange> selection;
    if (state.all_selected()) {
        selection = ByteRange { 0, m_content.text.size() };
    } else if (const auto& click = state.multi_click()) {
        // The stored click is relative to the view's origin and, in a scrollable view, to its
        // scrolled content. Adding both gives window coordinates, so the selection stays with the
        // text when it scrolls: origin 100, scroll -40 and a stored y of 70 give 130.
        ui::Point<ui::Pixels> offset = state.bounds().origin;
        if (state.scrollable) {
            auto scroll = state.list_state().scroll_handle().offset();
            offset = { offset.x + scroll.x, offset.y + scroll.y };
        }
        if (click->granularity == MultiClick::Granularity::Line) {
            if (click->line && !m_content.text.empty()) {
                ui::Bounds<ui::Pixels> line {
                    { click->line->origin.x + offset.x, click->line->origin.y + offset.y }, click->line->size
                };
                // The rows whose middle lies in the clicked line.
                auto rows = inline_flow::row_boxes(laid_out, bounds);
                for (size_t r = 0; r < rows.size(); ++r) {
                    ui::Point<ui::Pixels> centre { rows[r].origin.x + rows[r].size.width * 0.5f,
                                                   rows[r].origin.y + rows[r].size.height * 0.5f };
                    if (line.contains(centre)) {
                        // The first matching row fixes the start and each later match moves the
                        // end, so matching rows 0 to 12 and 12 to 20 select 0 to 20.
                        size_t start = selection ? selection->start : laid_out.rows[r].start;
                        selection =
                            ByteRange { start, std::min(laid_out.rows[r].end, m_content.text.size()) };
                    }
                }
            }
        } else {
            ui::Point<ui::Pixels> point { click->point.x + offset.x, click->point.y + offset.y };
            ui::TextAlign align = cx.text_style().align;
            // A click on an inline object selects no text around it.
            if (on_object(laid_out, bounds, align, point)) {
                return;
            }
            if (auto index = inline_flow::index_at(laid_out, bounds, align, point)) {
                if (click->granularity == MultiClick::Granularity::Word) {
                    selection = inline_text::word_range_at(m_content.text, *index);
                } else if (!m_content.text.empty()) {
                    selection = ByteRange { 0, m_content.text.size() };
                }
            }
        }
        // A click that misses this text, or finds no word in it, ends here.
        if (!selection) {
            return;
        }
    } else {
        return;
    }
    store_selection(m_content.selections, selection);
}

// True when the point falls on a box flagged as an object; a box index beyond the flags counts as
// ordinary.
bool Inline::on_object(const InlineFlowLayout& laid_out, ui::Bounds<ui::Pixels> bounds, ui::TextAlign align,
                       ui::Point<ui::Pixels> point) const {
    auto box = inline_flow::box_at(laid_out, bounds, align, point);
    return box && *box < m_object_boxes.size() && m_object_boxes[*box];
}

// Registers the press handler for double and triple clicks. A view that is not selectable gets
// none, while a text outside any view still does and keeps its selection in the run states alone.
void Inline::install_multi_click(const InlineFlowLayout& laid_out, ui::Bounds<ui::Pixels> bounds,
                                 ui::ElementContext& cx) {
    auto view = current_text_view(cx.app());
    if (view && !view->read(cx.app()).selectable) {
        return;
    }
    if (view) {
        cx.set_cursor_style(ui::CursorStyle::IBeam, m_hitbox);
    }
    // The handler runs after this call has returned, so it holds its own copies of the layout,
    // text, rows and flags instead of references or this.
    auto layout = std::make_shared<InlineFlowLayout>(laid_out);
    ui::TextAlign align = cx.text_style().align;
    uint32_t hitbox = m_hitbox.id;
    std::optional<ui::EntityId> current = cx.current_view();
    auto text_ptr = std::make_shared<const std::string>(m_content.text);
    bool line_mode = m_triple_click == TripleClick::Line;
    auto rows = inline_flow::row_boxes(laid_out, bounds);
    cx.on_mouse_event<ui::MouseDownEvent>(
        [layout, bounds, align, hitbox, view, current, text_ptr, line_mode, rows,
         this_objects = m_object_boxes, selections = m_content.selections](
            const ui::MouseDownEvent& event, ui::DispatchPhase phase, ui::Window& window, ui::App& app) {
            if (phase != ui::DispatchPhase::Bubble || event.button != ui::MouseButton::Left ||
                (event.click_count != 2 && event.click_count != 3) ||
                !ui::element_window(window).hitbox_contains(hitbox, event.position)) {
                return;
            }
            // The test of on_object, repeated on the captured copies.
            if (auto box = inline_flow::box_at(*layout, bounds, align, event.position);
                box && *box < this_objects.size() && this_objects[*box]) {
                return;
            }
            if (event.click_count == 3 && line_mode) {
                // A paragraph's flow: the clicked line, text, images and objects alike.
                GlobalState::suppress_text_selection_now(app);
                for (const ui::Bounds<ui::Pixels>& row : rows) {
                    // No run state is written for a line. The view keeps the row's box, and
                    // take_view_selection later turns it into a range, in this text and in others
                    // whose rows have their middle inside it.
                    if (view && row.contains(event.position)) {
                        view->update(app, [&](TextViewState& state, ui::Context<TextViewState>& cx) {
                            state.set_multi_click_line(row, cx.app());
                            cx.notify();
                        });
                    }
                }
                if (current) {
                    app.notify(*current);
                }
                window.refresh();
                return;
            }
            // A double tap selects no word but still suppresses the text selection. The check
            // follows the line case, so a triple tap in line mode does select its line.
            if (event.click_count == 2 && (event.from_touch || GlobalState::is_touch_press(app))) {
                GlobalState::suppress_text_selection_now(app);
                return;
            }
            auto index = inline_flow::index_at(*layout, bounds, align, event.position);
            if (!index) {
                return;
            }
            const std::string& text = *text_ptr;
            // Two clicks take the word, three the whole text; an empty text yields nothing.
            std::optional<ByteRange> range = event.click_count == 2 ? inline_text::word_range_at(text, *index)
                                             : text.empty()         ? std::nullopt
                                                            : std::optional(ByteRange { 0, text.size() });
            // Leaving before the suppress call means a press that selects nothing does not hold
            // back the ordinary text selection.
            if (!range) {
                return;
            }
            GlobalState::suppress_text_selection_now(app);
            // The states are set at once; with a view, the click recorded below lets
            // take_view_selection rebuild the same range after a new layout.
            store_selection(selections, range);
            if (view) {
                auto granularity =
                    event.click_count == 2 ? MultiClick::Granularity::Word : MultiClick::Granularity::All;
                std::string selected = text.substr(range->start, range->end - range->start);
                view->update(app, [&](TextViewState& state, ui::Context<TextViewState>& cx) {
                    state.set_multi_click_selection(granularity, std::move(selected), event.position,
                                                    cx.app());
                    cx.notify();
                });
            }
            if (current) {
                app.notify(*current);
            }
            window.refresh();
        });
}

} // namespace velloc

namespace velloc {

// Adds this text's top, bottom and line height to the view's list, only when the view limits its
// lines. A text at y 40 with height 60 and line height 20 adds 40, 100, 20.
void Inline::report_line_spans(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) {
    auto view = current_text_view(cx.app());
    if (!view) {
        return;
    }
    const TextViewState& state = view->read(cx.app());
    if (!state.line_limit) {
        return;
    }
    // The view is read as const here, so the list has its own lock, held while the span is
    // appended.
    std::lock_guard lock(*state.line_spans_lock());
    const_cast<TextViewState&>(state).line_spans().push_back(LineSpan {
        bounds.origin.y.value, (bounds.origin.y + bounds.size.height).value, cx.line_height().value });
}

} // namespace velloc
