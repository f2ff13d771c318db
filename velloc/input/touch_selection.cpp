// Selecting with a finger: a long press selects the word under it (or places a caret), moving
// extends, lifting shows the edit menu; the kit draws handles from `touch_selection` and drags
// them through the edge-drag operations, which scroll the field near its top and bottom edges.

#include <algorithm>

#include "base/utf8.h"
#include "ui/window.h"
#include "velloc/global_state.h"
#include "velloc/input/input_state.h"

namespace velloc {

// Returns false only when a press begins on a disabled field. Began selects and records the range,
// Changed updates it, and Ended or Cancelled leaves the selection standing and shows the menu if a
// range was recorded.
bool InputBaseState::on_long_press(const ui::LongPressEvent& event, ui::Window& window, Cx& cx) {
    switch (event.phase) {
    case ui::LongPressPhase::Began: {
        if (disabled) {
            return false;
        }
        if (!window.is_focused(focus_handle)) {
            focus(window, cx);
        }
        cx.app().default_global<GlobalState>().suppress_text_selection = true;
        // Closes the current undo run, so typing after the press starts a step of its own even
        // where it would adjoin the last edit.
        history.break_transaction_coalescing();
        m_hooks->clear_inline_completion(*this, cx);
        touch_selection_range.reset();
        edge_drag.reset();
        edit_menu_visible = false;
        ResolvedPosition at = resolve_mouse_position(event.press_position);
        selections.remove_all_but_active();
        set_cursor_to(at.offset);
        select_word(at.offset, cx);
        const CursorSelection& active = selections.active();
        // Stays true only while each character read is white space, so the scan ends at the first
        // visible one. The inner `at` is a byte offset that hides the resolved position and
        // advances by each character's encoded length.
        bool blank = true;
        auto chars = m_text.chars_at(active.range.start);
        for (size_t at = active.range.start; at < active.range.end && blank;) {
            auto c = chars.next();
            if (!c) {
                break;
            }
            blank = is_white_space(*c);
            at += base::utf8::encoded_len(*c);
        }
        // Nothing visible under the finger means a caret rather than a selection. Clearing
        // `double_click_selection` also makes the later Changed phases move that caret instead of
        // extending from a word.
        if (active.is_empty() || blank) {
            move_to_with_affinity(at.offset, at.affinity, cx);
            double_click_selection.reset();
        }
        selecting = true;
        // Must equal the active range: `touch_selection` returns nothing as soon as the two
        // differ, so every step here that changes the selection copies it again.
        touch_selection_range = selections.active().range;
        cx.notify();
        return true;
    }
    case ui::LongPressPhase::Changed: {
        ResolvedPosition at = resolve_mouse_position(event.position);
        if (double_click_selection) {
            select_to_with_affinity(at.offset, at.affinity, cx);
        } else {
            move_to_with_affinity(at.offset, at.affinity, cx);
        }
        touch_selection_range = selections.active().range;
        return true;
    }
    case ui::LongPressPhase::Ended:
    case ui::LongPressPhase::Cancelled:
        selecting = false;
        double_click_selection.reset();
        if (touch_selection_range) {
            edit_menu_visible = true;
        }
        cx.notify();
        return true;
    }
    return true;
}

// Builds what the handles need from the last frame's geometry. A selection changed by other means
// no longer matches the recorded range and so loses its handles without an explicit reset.
std::optional<TouchSelectionSnapshot> InputBaseState::touch_selection() const {
    if (!touch_selection_range || *touch_selection_range != selections.active().range ||
        !geometry->has_frame(*this) || !last_bounds || !input_bounds) {
        return std::nullopt;
    }
    float lh = geometry->line_height(*this);
    size_t count = geometry->laid_out_count(*this);
    size_t first = count > 0 ? geometry->laid_out_start(*this, 0) : 0;
    // End offset of the last laid-out line. With lines laid out from 100 and the last starting at
    // 180 with length 20, offsets 100 to 200 can be positioned and 250 cannot.
    size_t last =
        count > 0 ? geometry->laid_out_start(*this, count - 1) + geometry->laid_out_len(*this, count - 1) : 0;
    auto handle = [&](size_t offset, bool start) {
        if (count > 0 && first <= offset && offset <= last) {
            if (auto at = line_and_position_for_offset(offset)) {
                return ui::Bounds<ui::Pixels> { { at->point.x + last_bounds->origin.x,
                                                  at->point.y + last_bounds->origin.y },
                                                { ui::px(0), ui::px(lh) } };
            }
        }
        // An edge without a laid-out position still gets a caret, just outside the field. For a
        // field at y 100 with height 200 and line height 20, the start goes to y 80 and the end to
        // y 300.
        float y = start ? input_bounds->origin.y.value - lh
                        : input_bounds->origin.y.value + input_bounds->size.height.value;
        return ui::Bounds<ui::Pixels> { { input_bounds->origin.x, ui::px(y) }, { ui::px(0), ui::px(lh) } };
    };
    TouchSelectionSnapshot snapshot;
    snapshot.start_caret = handle(touch_selection_range->start, true);
    snapshot.end_caret = handle(touch_selection_range->end, false);
    snapshot.start_in_view = touch_selection::caret_in_view(snapshot.start_caret, *input_bounds);
    snapshot.end_in_view = touch_selection::caret_in_view(snapshot.end_caret, *input_bounds);
    if (edge_drag) {
        snapshot.dragging_edge = edge_drag->edge;
    }
    snapshot.visible = edit_menu_visible;
    return snapshot;
}

void InputBaseState::keep_touch_selection(Cx& cx) {
    touch_selection_range = selections.active().range;
    edit_menu_visible = true;
    edge_drag.reset();
    cx.notify();
}

// Needs a current snapshot, since the dragged edge's caret is measured from it; without one no
// drag starts and the later drag calls do nothing.
void InputBaseState::begin_edge_drag(SelectionEdge edge, ui::Point<ui::Pixels> pointer, Cx& cx) {
    auto snapshot = touch_selection();
    if (!snapshot) {
        return;
    }
    history.break_transaction_coalescing();
    double_click_selection.reset();
    // Marks which end of the range is the moving one, so that extending the selection holds the
    // opposite edge still.
    selections.active_mut().reversed = edge == SelectionEdge::Start;
    edge_drag = EdgeDrag::begin(
        edge, edge == SelectionEdge::Start ? snapshot->start_caret : snapshot->end_caret, pointer);
    edit_menu_visible = false;
    cx.notify();
}

void InputBaseState::update_edge_drag(ui::Point<ui::Pixels> pointer, Cx& cx) {
    if (!edge_drag) {
        return;
    }
    // Adds the offset kept since the drag began, so the text position follows the caret and not
    // the finger, which may rest some way from it.
    ui::Point<ui::Pixels> p { ui::px(pointer.x.value + edge_drag->offset.x.value),
                              ui::px(pointer.y.value + edge_drag->offset.y.value) };
    extend_edge_drag_to(p, cx);
    if (is_single_line() || !input_bounds) {
        return;
    }
    // Keeps the adjusted point, not the raw pointer, so scrolling works from the same position as
    // the extension above. The speed changes sign on its way to `set_auto_scroll`, and no speed is
    // passed on as nullopt.
    auto_scroll.last_position = p;
    std::optional<float> speed = AutoScroll::compute_delta(*input_bounds, p.y.value);
    set_auto_scroll(speed ? std::optional(-*speed) : std::nullopt, cx);
}

void InputBaseState::end_edge_drag(Cx& cx) {
    // Tests and clears the drag in one step, so a second call neither stops scrolling nor brings
    // the menu up again.
    if (!std::exchange(edge_drag, std::nullopt)) {
        return;
    }
    auto_scroll.stop();
    if (selections.active().is_empty()) {
        selections.active_mut().reversed = false;
    }
    edit_menu_visible = true;
    cx.notify();
}

void InputBaseState::extend_edge_drag_to(ui::Point<ui::Pixels> point, Cx& cx) {
    if (!edge_drag) {
        return;
    }
    // A single-line field resolves by x alone, which `resolve_mouse_position` already does.
    ResolvedPosition at = resolve_mouse_position(point);
    // A full copy, direction included. Restoring it on a collapse keeps it in agreement with
    // `edge_drag->edge` and `touch_selection_range`, which the early return leaves untouched.
    CursorSelection before = selections.active();
    select_to_with_affinity(at.offset, at.affinity, cx);
    if (selections.active().is_empty()) {
        // A handle cannot be dragged onto the other one.
        selections.active_mut() = before;
        return;
    }
    // The edges may cross. Dragging the end of 5..10 to offset 2 gives 2..5 reversed, so the drag
    // now holds the start edge.
    edge_drag->edge = selections.active().reversed ? SelectionEdge::Start : SelectionEdge::End;
    touch_selection_range = selections.active().range;
    cx.notify();
}

void InputBaseState::select_all_from_edit_menu(Cx& cx) {
    bool had_touch = touch_selection_range.has_value();
    history.break_transaction_coalescing();
    selections.remove_all_but_active();
    selections.active_mut().range = normalize_token_range({ 0, m_text.len() });
    cx.notify();
    // Handles and menu come back only if the selection was already a touch one; otherwise the
    // whole text is selected without them.
    if (had_touch) {
        touch_selection_range = selections.active().range;
        edit_menu_visible = true;
    }
}

} // namespace velloc
