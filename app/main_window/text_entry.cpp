#include "app/main_window/text_entry.h"

#include "base/utf8.h"

namespace quenza {

namespace {

// The text without its last character.
std::string without_last_char(const std::string& text) {
    size_t end = text.size();
    while (end > 0) {
        --end;
        if (!base::utf8::is_continuation(text[end])) {
            break;
        }
    }
    return text.substr(0, end);
}

} // namespace

ui::AnyElement text_field(FrameContext& f, const ui::Entity<TextField>& field, ui::ElementId id,
                          bool multiline) {
    const TextField& state = field.read(f.cx.app());
    bool focused = f.window.is_focused(state.focus_handle());
    bool empty = state.value().empty();
    std::string shown = empty ? state.placeholder_text() : state.value();
    ui::Div body =
        ui::div().min_w(ui::px(0)).text_color(empty ? f.palette.muted : f.palette.text).child(shown);
    if (!multiline) {
        body = std::move(body).whitespace_nowrap().truncate();
    }
    ui::Div caret = ui::div().w(ui::px(1.5F)).h(ui::px(17)).flex_shrink_0().bg(f.palette.text);
    ui::Div line = ui::div().flex().flex_row().items_center().min_w(ui::px(0));
    if (empty) {
        if (focused) {
            line = std::move(line).child(std::move(caret));
        }
        line = std::move(line).child(std::move(body));
    } else {
        line = std::move(line).child(std::move(body));
        if (focused) {
            line = std::move(line).child(std::move(caret));
        }
    }
    ui::Entity<TextField> handle = field;
    return ui::into_any_element(
        ui::div()
            .id(std::move(id))
            .key_context("Input")
            .track_focus(state.focus_handle())
            .flex_1()
            .min_w(ui::px(0))
            .cursor(ui::CursorStyle::IBeam)
            .on_key_down([handle, multiline](const ui::KeyDownEvent& event, ui::Window&, ui::App& app) {
                const ui::Keystroke& key = event.keystroke;
                bool chord = key.modifiers.platform || key.modifiers.control || key.modifiers.alt;
                handle.update(app, [&](TextField& field, ui::Context<TextField>& cx) {
                    if (key.key == "backspace" && !chord) {
                        field.replace_all(without_last_char(field.value()), cx);
                        app.stop_propagation();
                    } else if (key.key == "enter" && !chord) {
                        if (multiline && key.modifiers.shift) {
                            field.type_text("\n", cx);
                        } else {
                            field.press_enter(cx, false, key.modifiers.shift);
                        }
                        app.stop_propagation();
                    } else if (key.key_char && !chord && !ui::is_control_key(key.key)) {
                        field.type_text(*key.key_char, cx);
                        app.stop_propagation();
                    }
                });
            })
            .child(std::move(line)));
}

ui::AnyElement new_task_row(FrameContext& f) {
    const Metrics& m = f.metrics;
    return ui::into_any_element(
        ui::div()
            .id("new-task")
            .flex()
            .flex_col()
            .flex_shrink_0()
            .m_y(ui::px(6))
            .p_x(ui::px(m.task_padding_x))
            .p_y(ui::px(6))
            .gap(ui::px(4))
            .rounded(ui::px(8))
            .bg(f.palette.background)
            .shadow({ ui::BoxShadow { ui::hsla(0, 0, 0, 0.14F), { ui::px(0), ui::px(1) }, ui::px(6), {} },
                      ui::BoxShadow { ui::hsla(0, 0, 0, 0.08F), {}, {}, ui::px(0.5F) } })
            .child(ui::div()
                       .flex()
                       .flex_row()
                       .items_center()
                       .gap(ui::px(m.checkbox_gap))
                       .h(ui::px(20))
                       .child(ui::div()
                                  .size(ui::px(14))
                                  .flex_shrink_0()
                                  .rounded(ui::px(4))
                                  .border(ui::px(1.5F))
                                  .border_color(f.palette.border))
                       .child(text_field(f, f.view.new_task_title, "task-title-editor", false)))
            .child(ui::div()
                       .pl(ui::px(14 + m.checkbox_gap))
                       .text_size(ui::px(f.metrics.secondary_font_size))
                       .child(text_field(f, f.view.new_task_notes, "task-notes-editor", true))));
}

ui::AnyElement notes_area(FrameContext& f, const ui::Entity<TextField>& field, ui::ElementId id,
                          std::string placeholder) {
    (void)placeholder;
    return ui::into_any_element(
        ui::div().flex_1().p_x(ui::px(10)).p_y(ui::px(6)).child(text_field(f, field, std::move(id), true)));
}

} // namespace quenza
