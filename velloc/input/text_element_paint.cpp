// Painting a text field's frame, and writing the frame back into the field: the layout for hit
// testing, the bounds for the platform's IME and the pointer, the scroll offset prepaint settled
// on; and the window listeners that follow a drag outside the field.

#include <algorithm>
#include <variant>

#include "ui/window.h"
#include "velloc/input/input_state.h"
#include "velloc/input/text_element.h"

namespace velloc {

namespace {

using Cx = InputBaseState::Cx;

// Window listeners: a drag with the left button held, wherever the pointer is, and the release
// that ends it.
void listen_for_drags(const ui::WeakEntity<InputBaseState>& weak, ui::ElementContext& cx) {
    cx.on_any_mouse_event([weak](const ui::PlatformInput& input, ui::DispatchPhase phase, ui::Window& window,
                                 ui::App& app) {
        if (phase != ui::DispatchPhase::Bubble) {
            return;
        }
        if (const auto* move = std::get_if<ui::MouseMoveEvent>(&input)) {
            if (move->pressed_button == ui::MouseButton::Left) {
                (void)weak.update(app, [&](InputBaseState& s, Cx& cx) { s.on_drag_move(*move, window, cx); });
            }
        } else if (std::holds_alternative<ui::MouseUpEvent>(input)) {
            (void)weak.update(app, [&](InputBaseState& s, Cx& cx) { s.on_window_mouse_up(cx); });
        }
    });
}

} // namespace

void TextElement::paint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) {
    auto field = m_state.upgrade();
    if (!field || !m_prepainted) {
        return;
    }
    PrepaintState& p = *m_prepainted;
    ui::App& app = cx.app();
    ui::Window& window = cx.window();
    const InputBaseState& s = field->read(app);
    const InputEditorStyle& colors = s.text_layout.resolved_style;
    CursorSelection active = s.selections.active();
    bool focused = window.is_focused(s.focus_handle);
    bool caret_shown = focused && !s.disabled && s.is_caret_visible(window, app) && window.is_window_active();
    const LastLayout& layout = p.last_layout;
    float lh = layout.line_height;
    ui::Bounds<ui::Pixels> text_bounds = p.bounds;

    // The platform's text input reaches the field only while it has the focus.
    if (m_input_handler) {
        window.handle_input(s.focus_handle, m_input_handler(text_bounds));
    }

    float shift = 0;
    if (layout.alignment != TextAlign::Left) {
        float extra = p.scroll_size.width.value - text_bounds.size.width.value;
        shift = std::max(layout.alignment == TextAlign::Center ? extra * 0.5F : extra, 0.0F);
    }
    float text_x = text_bounds.origin.x.value + layout.gutter_width + shift;
    std::optional<float> align_width = layout.width;

    cx.with_content_mask(ui::ContentMask { bounds }, [&] {
        // Backgrounds of runs, under the selection.
        float y = layout.visible_top;
        for (size_t i = 0; i < layout.line_count(); ++i) {
            const LineLayout& line = (*layout.lines)[i];
            if (line.has_background) {
                for (size_t j = 0; j < line.row_count(); ++j) {
                    ui::Point<ui::Pixels> at { ui::px(text_x + line.row_indent(j)),
                                               ui::px(text_bounds.origin.y.value + y +
                                                      static_cast<float>(j) * lh) };
                    line.rows()[j].paint_pass(cx.scene(), at, lh, layout.alignment, align_width, true);
                }
            }
            y += static_cast<float>(line.row_count()) * lh;
        }

        if (window.is_window_active()) {
            for (ui::Path& path : p.selection_paths) {
                cx.paint_path(std::move(path), colors.selection);
            }
            p.selection_paths.clear();
        }

        y = layout.visible_top;
        for (size_t i = 0; i < layout.line_count(); ++i) {
            const LineLayout& line = (*layout.lines)[i];
            line.paint(cx.scene(), { ui::px(text_x), ui::px(text_bounds.origin.y.value + y) }, lh,
                       align_width, layout.alignment);
            y += static_cast<float>(line.row_count()) * lh;
        }

        for (ui::AnyElement& token : p.token_elements) {
            token.paint(cx);
        }

        if (caret_shown) {
            for (const CursorRenderInfo& cursor : p.cursors) {
                ui::Bounds<ui::Pixels> at = cursor.bounds;
                at.origin.y += p.scroll_offset.y;
                cx.paint_quad(ui::fill(at, colors.cursor));
            }
        }
    });

    bool alt = window.modifiers().alt;
    if (!s.disabled && !alt) {
        for (const ui::Hitbox& hitbox : p.decoration_hitboxes) {
            cx.set_cursor_style(ui::CursorStyle::PointingHand, hitbox);
        }
    }

    listen_for_drags(m_state, cx);

    // Write-back: the next events work on what is on screen now.
    (void)field->update(app, [&](InputBaseState& st, Cx& ucx) {
        TextLayoutState& ls = st.text_layout;
        bool changed = !(st.last_bounds && *st.last_bounds == text_bounds && st.input_bounds &&
                         *st.input_bounds == bounds && st.content_size == p.scroll_size && st.last_layout &&
                         st.last_layout->cursor_bounds == layout.cursor_bounds &&
                         st.last_layout->line_height == layout.line_height);
        st.last_layout = layout;
        st.last_bounds = text_bounds;
        st.content_size = p.scroll_size;
        ls.ime_caret_offset = st.marked_range ? st.marked_range->end : active.head();
        st.set_input_bounds(bounds, ucx);
        ls.last_selection = active;
        // Prepaint laid the frame out at a requested offset (or one that keeps the caret in
        // view); the scroll handle takes it, clamped to the content.
        st.update_scroll_offset(p.scroll_offset, ucx);
        st.pinned_scroll_offset.reset();
        if (changed) {
            ucx.notify();
        }
    });
}

} // namespace velloc
