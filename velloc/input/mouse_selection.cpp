// The mouse on a text field: presses place, extend or add cursors and select words and lines
// by click count; a drag extends the selection and scrolls near the field's top and bottom
// edges; a right release hands a menu to the owner; the wheel scrolls the field.

#include <algorithm>
#include <chrono>

#include "ui/app.h"
#include "ui/elements/style.h"
#include "ui/window.h"
#include "velloc/global_state.h"
#include "velloc/input/input_state.h"
#include "velloc/input/text_boundary.h"

namespace velloc {

namespace {

// The widget layer's global is reached only through its header's templates: this module sits
// below the one that defines it.
void suppress_window_text_selection(ui::App& app) {
    app.default_global<GlobalState>().suppress_text_selection = true;
}

// Whole seconds are compared, so a touch 999 ms ago still counts and one 1000 ms ago does not.
// Without a recorded touch the press is taken as a mouse press.
bool is_touch_press(ui::App& app) {
    const GlobalState* state = app.try_global<GlobalState>();
    if (!state || !state->last_touch) {
        return false;
    }
    return std::chrono::duration_cast<std::chrono::seconds>(app.now() - *state->last_touch).count() == 0;
}

} // namespace

void InputBaseState::on_mouse_down(const ui::MouseDownEvent& event, ui::Window& window, Cx& cx) {
    // The window's default-prevented mark is no guide here: the element's own focus listener sets
    // it before this bubble listener runs. A token's double press leaves its own mark instead.
    if (std::exchange(press_taken_by_token, false)) {
        return;
    }
    // These steps run before any of the later returns, so they hold for all buttons and click
    // counts.
    history.break_transaction_coalescing();
    suppress_window_text_selection(cx.app());
    m_hooks->clear_inline_completion(*this, cx);

    bool left = event.button == ui::MouseButton::Left;
    if (left && event.click_count == 1) {
        // A tap strictly inside a touch selection keeps it and brings up the edit menu. With a
        // range of 4..9, offsets 5 to 8 do so; 4 and 9 fall through and dismiss the selection
        // below.
        if (auto snapshot = touch_selection(); snapshot && snapshot->start_caret != snapshot->end_caret) {
            size_t offset = resolve_mouse_position(event.position).offset;
            const ByteRange& range = selections.active().range;
            if (range.start < offset && offset < range.end) {
                edit_menu_visible = true;
                cx.notify();
                return;
            }
        }
    }
    if (touch_selection_range) {
        touch_selection_range.reset();
        edge_drag.reset();
        edit_menu_visible = false;
        cx.notify();
    }
    // An empty marked range is dropped here; one that covers text survives the press.
    if (marked_range && marked_range->end <= marked_range->start) {
        marked_range.reset();
    }
    ResolvedPosition at = resolve_mouse_position(event.position);
    // This comes before `selecting` is set, so a press taken by go to definition cannot turn into
    // a drag selection.
    if (left && m_mode == FieldMode::Editor && handle_click_hover_definition(event, at.offset, window, cx)) {
        return;
    }
    selecting = true;

    if (event.button == ui::MouseButton::Right) {
        const ByteRange& range = selections.active().range;
        // The range is half-open: with 4..9 selected, a press at 4 keeps the selection and one at
        // 9 moves the caret. A bare caret has an empty range, so it moves to the press.
        if (!(range.start <= at.offset && at.offset < range.end)) {
            move_to_with_affinity(at.offset, false, cx);
        }
        // The menu waits for the release in `on_mouse_up`; the press offset is kept so that it can
        // be checked against the selection again then.
        pending_right_click = PendingRightClick { event.position, at.offset };
        return;
    }
    if (!left) {
        return;
    }
    // A fourth or later quick click still selects the line. The other cursors go first, so the
    // line becomes the sole selection.
    if (event.click_count >= 3) {
        ByteRange line = normalize_token_range(TextSelector::line_range(m_text, at.offset));
        selections.remove_all_but_active();
        selections.active_mut().range = line;
        double_click_selection.reset();
        cx.notify();
        return;
    }
    if (event.click_count == 2) {
        select_word(at.offset, cx);
        // The word has to be selected first, since a double tap then keeps that selection as a
        // touch selection.
        if (is_touch_press(cx.app())) {
            keep_touch_selection(cx);
        }
        return;
    }
    // In a single-line field the chord counts for nothing, and the press is handled as a shift or
    // plain press.
    bool option = is_multi_cursor_chord(event.modifiers) && !is_single_line();
    if (option && event.modifiers.shift) {
        column_anchor = ColumnAnchor { at.offset, at.columns_past_end };
        move_to_with_affinity(at.offset, at.affinity, cx);
    } else if (option) {
        // The click adds a caret at once; the anchor is there in case a drag follows, which then
        // builds a box from this point.
        add_cursor_at(at.offset, cx);
        column_anchor = ColumnAnchor { at.offset, at.columns_past_end };
    } else if (event.modifiers.shift) {
        select_to_with_affinity(at.offset, at.affinity, cx);
    } else {
        move_to_with_affinity(at.offset, at.affinity, cx);
    }
}

// Ends the gesture that `on_mouse_down` began. The column anchor must be cleared here because a
// later plain press does not reset it, and its drag would otherwise build a box.
void InputBaseState::on_mouse_up(const ui::MouseUpEvent& event, ui::Window& window, Cx& cx) {
    if (event.button == ui::MouseButton::Right) {
        if (auto click = std::exchange(pending_right_click, std::nullopt)) {
            handle_right_click_menu(*click, window, cx);
        }
    }
    // An empty selection has no direction, so a leftover reversed flag is cleared before the next
    // extension.
    if (selections.active().is_empty()) {
        selections.active_mut().reversed = false;
    }
    selecting = false;
    double_click_selection.reset();
    column_anchor.reset();
    auto_scroll.stop();
}

// Stops the drag and its scrolling but leaves a pending right click and the double-click selection
// alone, which `on_mouse_up` handles.
void InputBaseState::on_window_mouse_up(Cx&) {
    auto_scroll.stop();
    selecting = false;
    column_anchor.reset();
}

void InputBaseState::on_drag_move(const ui::MouseMoveEvent& event, ui::Window& window, Cx& cx) {
    if (m_text.is_empty() || !geometry->has_frame(*this) || !window.is_focused(focus_handle) || !selecting) {
        return;
    }
    // Kept for `auto_scroll_tick`, which goes on extending the selection while the pointer rests
    // near an edge and sends no moves.
    auto_scroll.last_position = event.position;
    ResolvedPosition at = resolve_mouse_position(event.position);
    if (column_anchor && !is_single_line()) {
        build_columnar_selection(column_anchor->offset, column_anchor->columns, at.offset,
                                 at.columns_past_end, cx);
    } else {
        select_to_with_affinity(at.offset, at.affinity, cx);
    }
    if (is_single_line() || !input_bounds) {
        return;
    }
    // The speed is positive near the bottom edge, while the scroll offset has to fall to show
    // later lines, hence the sign change. A speed of 20 becomes an offset change of -20 per tick.
    std::optional<float> speed = AutoScroll::compute_delta(*input_bounds, event.position.y.value);
    set_auto_scroll(speed ? std::optional(-*speed) : std::nullopt, cx);
}

void InputBaseState::set_auto_scroll(std::optional<float> delta, Cx& cx) {
    auto_scroll.set(delta, cx, [](InputBaseState& self, float amount, Cx& cx) {
        return self.auto_scroll_tick(amount, cx);
    });
}

// Scrolls first and resolves the last pointer position afterwards, so the same screen point lands
// on the newly shown text. A dragged touch handle takes precedence over a box or plain selection.
// The tick has no end condition of its own; the release handlers stop it.
bool InputBaseState::auto_scroll_tick(float amount, Cx& cx) {
    ui::Point<ui::Pixels> current = scroll_handle.offset();
    update_scroll_offset(ui::Point<ui::Pixels> { current.x, ui::px(current.y.value + amount) }, cx);
    if (std::optional<ui::Point<ui::Pixels>> last = auto_scroll.last_position) {
        if (edge_drag) {
            extend_edge_drag_to(*last, cx);
        } else {
            ResolvedPosition at = resolve_mouse_position(*last);
            if (column_anchor) {
                build_columnar_selection(column_anchor->offset, column_anchor->columns, at.offset,
                                         at.columns_past_end, cx);
            } else {
                select_to_with_affinity(at.offset, at.affinity, cx);
            }
        }
    }
    return true;
}

InputContextMenuCapabilities InputBaseState::context_menu_capabilities() const {
    bool editor = m_mode == FieldMode::Editor;
    bool definitions = editor && lsp && lsp->definition_provider;
    bool code_actions = editor && lsp && !lsp->code_action_providers.empty();
    // The values are matched to the struct by position and all are bools, so a changed field order
    // would still compile and mix them up.
    return {
        disabled, read_only, editor, !selections.active().is_empty(), masked, definitions, code_actions
    };
}

void InputBaseState::handle_right_click_menu(PendingRightClick click, ui::Window& window, Cx& cx) {
    if (disabled) {
        return;
    }
    // The selection may have changed between press and release, so the press offset is tested
    // again with the same half-open rule.
    const ByteRange& range = selections.active().range;
    if (click.offset < range.start || click.offset >= range.end) {
        move_to_with_affinity(click.offset, false, cx);
    }
    // The menu acts on what was pressed, wherever the pointer was let go.
    if (m_mode == FieldMode::Editor) {
        handle_hover_definition(click.offset, window, cx);
    }
    if (!context_menu_hook || !context_menu_enabled) {
        return;
    }
    // Taken after the caret may have moved, so `has_selection` describes what the menu will act
    // on.
    InputContextMenuCapabilities capabilities = context_menu_capabilities();
    // The deferred call holds the field weakly and does nothing if the field is gone by then. The
    // capabilities are a copy from the time of the release.
    window.defer([hook = context_menu_hook, weak = cx.weak_entity(), capabilities,
                  position = click.position](ui::Window& w, ui::App& app) {
        if (!weak.upgrade()) {
            return;
        }
        (*hook)(native::NativeMenu {}, capabilities, position, w, app);
    });
}

void InputBaseState::on_mouse_move(const ui::MouseMoveEvent& event, ui::Window& window, Cx& cx) {
    // Hover feedback belongs to the code editor's services; the other modes show none.
    if (m_mode != FieldMode::Editor) {
        return;
    }
    if (!shows_point(event.position)) {
        clear_hover_state(cx);
        return;
    }
    size_t offset = resolve_mouse_position(event.position).offset;
    std::optional<DiagnosticEntry> diagnostic = diagnostics.for_offset(offset);
    // A redraw is requested just when the diagnostic under the pointer changes, not for each move
    // within it.
    if (diagnostic != hovered_diagnostic) {
        hovered_diagnostic = std::move(diagnostic);
        cx.notify();
    }
    handle_mouse_move(offset, event, window, cx);
}

void InputBaseState::on_scroll_wheel(const ui::ScrollWheelEvent& event, ui::Window&, Cx& cx) {
    // Before the first frame there is no measured line height, so the default text style supplies
    // one. A delta of 3 lines at 20 px scrolls 60 px.
    float lh = geometry->has_frame(*this) ? geometry->line_height(*this)
                                          : ui::TextStyle {}.resolved_line_height().value;
    float dx = event.delta.x;
    float dy = event.delta.y;
    if (event.delta.unit == ui::ScrollUnit::Lines) {
        dx *= lh;
        dy *= lh;
    }
    ui::Point<ui::Pixels> before = scroll_handle.offset();
    update_scroll_offset(ui::Point<ui::Pixels> { ui::px(before.x.value + dx), ui::px(before.y.value + dy) },
                         cx);
    // The event is consumed only if the offset really changed; at the end of the text it travels
    // on to an outer scroller.
    if (scroll_handle.offset() != before) {
        cx.stop_propagation();
    }
    // The text has moved under a still pointer, so the old hover no longer fits.
    if (hovered_diagnostic) {
        hovered_diagnostic.reset();
        cx.notify();
    }
    // The edit menu is hidden while a touch scroll runs and comes back when it ends, with the
    // selection kept.
    if (touch_selection_range) {
        bool show = event.touch_phase == ui::TouchPhase::Ended;
        if (edit_menu_visible != show) {
            edit_menu_visible = show;
            cx.notify();
        }
    }
}

} // namespace velloc
