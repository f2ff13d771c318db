// Painting a text field's frame, and writing the frame back into the field: the layout for hit
// testing, the bounds for the platform's IME and the pointer, the scroll offset prepaint settled
// on; and the window listeners that follow a drag outside the field.

#include <algorithm>
#include <variant>

#include "ui/elements/element_context.h"
#include "ui/window.h"
#include "velloc/global_state.h"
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

// Window listeners for touch: a touch drag that begins notes the touch, so that presses within
// the next second count as touch presses; a long press that begins over the field (and that no
// other listener took) goes to the field, and its later phases to the field that took it.
void listen_for_touch(const ui::WeakEntity<InputBaseState>& weak, ui::Hitbox hitbox, ui::ElementContext& cx) {
    cx.on_mouse_event<ui::TouchDragEvent>(
        [](const ui::TouchDragEvent& event, ui::DispatchPhase phase, ui::Window&, ui::App& app) {
            if (phase == ui::DispatchPhase::Capture && event.phase == ui::TouchPhase::Started) {
                // As `GlobalState::note_touch`, which lives in a module above this one.
                app.default_global<GlobalState>().last_touch = app.now();
            }
        });
    cx.on_mouse_event<ui::LongPressEvent>([weak, hitbox](const ui::LongPressEvent& event,
                                                         ui::DispatchPhase phase, ui::Window& window,
                                                         ui::App& app) {
        auto field = weak.upgrade();
        if (phase != ui::DispatchPhase::Bubble || !field) {
            return;
        }
        if (event.phase == ui::LongPressPhase::Began) {
            if (window.is_touch_taken() ||
                !ui::element_window(window).hitbox_contains(hitbox.id, event.press_position)) {
                return;
            }
            bool taken = field->update(
                app, [&](InputBaseState& s, Cx& cx) { return s.on_long_press(event, window, cx); });
            if (!taken) {
                return;
            }
            window.set_gesture_owner(field->entity_id());
        } else if (window.gesture_owner() == field->entity_id()) {
            field->update(app, [&](InputBaseState& s, Cx& cx) { (void)s.on_long_press(event, window, cx); });
        } else {
            return;
        }
        window.mark_touch_taken();
        app.stop_propagation();
    });
}

// A code editor's hover ends when the pointer leaves its text. The field's own move listener
// hears the pointer only while it is over the field, so the window's moves (and the pointer
// leaving the window) are watched for the leaving; it asks nothing when nothing is shown or asked.
// The warning's card outlasts a move off the text but not the pointer leaving the window, where
// no later move over the text would ever take it away.
void listen_for_pointer_leaving(const ui::WeakEntity<InputBaseState>& weak, ui::ElementContext& cx) {
    cx.on_any_mouse_event(
        [weak](const ui::PlatformInput& input, ui::DispatchPhase phase, ui::Window&, ui::App& app) {
            if (phase != ui::DispatchPhase::Bubble) {
                return;
            }
            std::optional<ui::Point<ui::Pixels>> at;
            if (const auto* move = std::get_if<ui::MouseMoveEvent>(&input)) {
                at = move->position;
            } else if (!std::holds_alternative<ui::MouseExitEvent>(input)) {
                return;
            }
            auto field = weak.upgrade();
            if (!field) {
                return;
            }
            const InputBaseState& s = field->read(app);
            bool pending = s.lsp && s.lsp->hover_task.is_pending();
            bool diagnostic = !at && s.hovered_diagnostic;
            if (!s.hover && s.hover_definition.links->empty() && !pending && !diagnostic) {
                return;
            }
            if (at && s.shows_point(*at)) {
                return;
            }
            field->update(app, [diagnostic](InputBaseState& st, Cx& ucx) {
                st.clear_hover_state(ucx);
                if (diagnostic) {
                    st.hovered_diagnostic.reset();
                    ucx.notify();
                }
            });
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
    std::optional<ui::Hsla> active_line = colors.active_line;
    if (active_line && s.disabled) {
        active_line = active_line->opacity(0.5F);
    }
    ui::Hsla base_color = s.disabled ? colors.background.opacity(0.5F) : colors.background;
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

    std::optional<float> cursor_line_top;
    cx.with_content_mask(ui::ContentMask { bounds }, [&] {
        // The band behind the cursor line, with line numbers only.
        if (p.gutter.line_numbers && active_line && p.cursor_line) {
            float band_y = layout.visible_top;
            for (size_t i = 0; i < layout.line_count(); ++i) {
                float height = static_cast<float>((*p.gutter.line_numbers)[i].size()) * lh;
                if (layout.visible_lines[i] == *p.cursor_line) {
                    cx.paint_quad(ui::fill({ { bounds.origin.x, text_bounds.origin.y + ui::px(band_y) },
                                             { text_bounds.size.width, ui::px(height) } },
                                           *active_line));
                }
                band_y += height;
            }
        }

        // Backgrounds of runs, under the selection.
        float y = layout.visible_top;
        for (size_t i = 0; i < layout.line_count(); ++i) {
            const LineLayout& line = (*layout.lines)[i];
            if (line.has_background) {
                for (size_t k = 0; k < line.rows().size(); ++k) {
                    size_t row = line.shaped_row(k);
                    ui::Point<ui::Pixels> at { ui::px(text_x + line.row_indent(row)),
                                               ui::px(text_bounds.origin.y.value + y +
                                                      static_cast<float>(row) * lh) };
                    line.rows()[k].paint_pass(cx.scene(), at, lh, layout.alignment, align_width, true);
                }
            }
            y += static_cast<float>(line.row_count()) * lh;
            if (p.cursor_line == layout.visible_lines[i]) {
                y += p.ghost_height;
            }
        }

        if (p.gutter.indent_guides) {
            cx.paint_path(std::move(*p.gutter.indent_guides), colors.indent_guide.opacity(0.85F));
            p.gutter.indent_guides.reset();
        }

        for (auto& [path, color] : p.range_decoration_paths) {
            cx.paint_path(path, color);
        }
        for (auto& [path, color] : p.range_decoration_outlines) {
            cx.paint_path(path, color);
        }

        // Matches, selections and the hover's range only in the active window.
        if (window.is_window_active()) {
            ui::Hsla tint = colors.selection;
            tint.s = 0.1F;
            for (auto& [path, current] : p.search_match_paths) {
                cx.paint_path(path, tint);
                if (current) {
                    cx.paint_path(path, colors.selection);
                }
            }
            for (ui::Path& path : p.selection_paths) {
                cx.paint_path(std::move(path), colors.selection);
            }
            p.selection_paths.clear();
            if (p.hover_range_path) {
                cx.paint_path(std::move(*p.hover_range_path), tint);
                p.hover_range_path.reset();
            }
        }
        for (auto& [path, color] : p.document_color_paths) {
            cx.paint_path(path, s.disabled ? color.opacity(0.5F) : color);
        }

        y = layout.visible_top;
        for (size_t i = 0; i < layout.line_count(); ++i) {
            const LineLayout& line = (*layout.lines)[i];
            line.paint(cx.scene(), { ui::px(text_x), ui::px(text_bounds.origin.y.value + y) }, lh,
                       align_width, layout.alignment);
            if (p.cursor_line == layout.visible_lines[i]) {
                cursor_line_top = y;
            }
            y += static_cast<float>(line.row_count()) * lh;
            if (p.cursor_line == layout.visible_lines[i]) {
                // The offered completion's further lines push the lines below down.
                ui::LinePaintOptions options { ui::px(lh), ui::TextAlign::Left, ui::px(layout.width) };
                for (const ui::ShapedLine& ghost : p.inline_completion_lines) {
                    ui::Point<ui::Pixels> at { text_bounds.origin.x + ui::px(layout.gutter_width),
                                               text_bounds.origin.y + ui::px(y) };
                    cx.paint_quad(ui::fill(
                        { at, { ui::px(text_bounds.size.width.value - layout.gutter_width), ui::px(lh) } },
                        base_color));
                    ghost.paint(cx.scene(), at, options);
                    y += lh;
                }
            }
        }

        for (ui::AnyElement& token : p.token_elements) {
            token.paint(cx);
        }

        // The head of the offered completion, right after the active caret.
        if (focused && p.inline_completion_head && cursor_line_top) {
            for (const CursorRenderInfo& cursor : p.cursors) {
                if (!cursor.active) {
                    continue;
                }
                ui::Point<ui::Pixels> at { cursor.bounds.origin.x + cursor.bounds.size.width,
                                           text_bounds.origin.y + ui::px(*cursor_line_top) };
                float width = p.inline_completion_head->width().value + 4;
                cx.paint_quad(ui::fill({ at, { ui::px(width), ui::px(lh) } }, base_color));
                p.inline_completion_head->paint(cx.scene(), at,
                                                { ui::px(lh), ui::TextAlign::Left, std::nullopt });
                break;
            }
        }

        if (caret_shown) {
            for (const CursorRenderInfo& cursor : p.cursors) {
                ui::Bounds<ui::Pixels> at = cursor.bounds;
                at.origin.y += p.scroll_offset.y;
                cx.paint_quad(ui::fill(at, colors.cursor));
            }
        }
    });

    // The line-number gutter over the scrolled text: its background fills the field's padding
    // beside the text; what it shows per line is cut where the text is.
    const EdgesPx& pad = s.editor_paddings;
    ui::ContentMask gutter_clip = gutter_mask(s, bounds);
    if (p.gutter.line_numbers) {
        ui::Hsla gutter_color = colors.gutter_background.value_or(base_color);
        cx.paint_quad(ui::fill({ { bounds.origin.x - ui::px(pad.left), bounds.origin.y - ui::px(pad.top) },
                                 { ui::px(layout.gutter_width + pad.left),
                                   ui::px(bounds.size.height.value + pad.top + pad.bottom) } },
                               gutter_color));
        cx.with_content_mask(gutter_clip, [&] {
            float number_y = layout.visible_top;
            ui::LinePaintOptions options { ui::px(lh), ui::TextAlign::Left, std::nullopt };
            for (size_t i = 0; i < std::min(layout.visible_lines.size(), p.gutter.line_numbers->size());
                 ++i) {
                const auto& rows = (*p.gutter.line_numbers)[i];
                if (active_line && p.cursor_line == layout.visible_lines[i]) {
                    cx.paint_quad(ui::fill(
                        { { bounds.origin.x - ui::px(pad.left), text_bounds.origin.y + ui::px(number_y) },
                          { ui::px(layout.gutter_width + pad.left),
                            ui::px(static_cast<float>(rows.size()) * lh) } },
                        *active_line));
                }
                for (const ui::ShapedLine& row : rows) {
                    row.paint(cx.scene(), { bounds.origin.x, text_bounds.origin.y + ui::px(number_y) },
                              options);
                    number_y += lh;
                }
                if (p.cursor_line == layout.visible_lines[i] && !p.inline_completion_lines.empty()) {
                    number_y += p.ghost_height;
                }
            }
        });
    }

    // Fold chevrons: all while the gutter is hovered, else the folded ones and the cursor line's.
    bool gutter_hovered = p.gutter.gutter_hitbox && cx.is_hovered(*p.gutter.gutter_hitbox);
    if (!p.gutter.fold_icons.empty()) {
        cx.with_content_mask(gutter_clip, [&] {
            for (FoldIcon& icon : p.gutter.fold_icons) {
                if (gutter_hovered || icon.folded || p.cursor_line == icon.line) {
                    icon.element.paint(cx);
                }
            }
        });
    }
    if (!p.gutter.fold_icons.empty() && p.gutter.gutter_hitbox) {
        ui::Hitbox gutter_hitbox = *p.gutter.gutter_hitbox;
        auto weak = m_state;
        cx.on_mouse_event<ui::MouseMoveEvent>(
            [weak, gutter_hitbox, gutter_hovered](const ui::MouseMoveEvent&, ui::DispatchPhase phase,
                                                  ui::Window& w, ui::App& app) {
                if (phase == ui::DispatchPhase::Bubble &&
                    ui::element_window(w).is_hovered(gutter_hitbox.id) != gutter_hovered) {
                    (void)weak.update(app, [](InputBaseState&, Cx& ucx) { ucx.notify(); });
                }
            });
    }

    bool multi_cursor = is_multi_cursor_chord(window.modifiers());
    if (!s.disabled && !multi_cursor) {
        for (const ui::Hitbox& hitbox : p.decoration_hitboxes) {
            cx.set_cursor_style(ui::CursorStyle::PointingHand, hitbox);
        }
    }

    listen_for_touch(m_state, p.hitbox, cx);
    listen_for_drags(m_state, cx);
    if (s.mode() == FieldMode::Editor) {
        listen_for_pointer_leaving(m_state, cx);
    }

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
