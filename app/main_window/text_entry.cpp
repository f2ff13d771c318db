/*
 * Builds an editable text element in two layers: an invisible copy of the text that takes up the
 * space, and a canvas over it that lays out and paints the rows, selection and caret. Laying out
 * also stores the rows in an app-wide table keyed by field, and the mouse handler reads that table
 * to turn a click into a text offset. Actions, key presses and the platform's text input all end
 * in calls on the TextField, which owns the text and selection. Offsets are UTF-8 byte offsets,
 * and the caret helpers keep them off the middle of a character.
 */
#include "app/main_window/text_entry.h"

#include <map>

#include "app/main_view/links.h"
#include "base/utf8.h"
#include "ui/elements/canvas.h"
#include "ui/input_handler.h"
#include "velloc/input/actions.h"

namespace quenza {

namespace {

// The layout last computed for each field, shared through the app. Each prepaint replaces its
// field's entry, so a lookup finds nothing until the field has been laid out once.
struct PaintedFields {
    std::map<ui::EntityId, PaintedField> by_field;
};

// Steps back one code point, not one visible glyph: a combining mark counts by itself. In "aé" (3
// bytes) offset 3 passes the continuation byte at 2 and stops at 1. At 0 it stays.
size_t previous_char(const std::string& text, size_t offset) {
    while (offset > 0) {
        --offset;
        if (!base::utf8::is_continuation(text[offset])) {
            break;
        }
    }
    return offset;
}

// The counterpart of previous_char: from 0 in "é" it passes the continuation byte at 1 and returns
// 2. An offset at or past the end gives the text's size.
size_t next_char(const std::string& text, size_t offset) {
    if (offset >= text.size()) {
        return text.size();
    }
    ++offset;
    while (offset < text.size() && base::utf8::is_continuation(text[offset])) {
        ++offset;
    }
    return offset;
}

size_t line_start(const std::string& text, size_t offset) {
    // The search starts one byte before the offset, so a newline right at the caret still ends the
    // caret's own line. In "ab\ncd" offset 2 gives 0 and offset 4 gives 3. Offset 0 is handled
    // apart because 0 - 1 would wrap and search the whole text.
    size_t found = offset == 0 ? std::string::npos : text.rfind('\n', offset - 1);
    return found == std::string::npos ? 0 : found + 1;
}

size_t line_end(const std::string& text, size_t offset) {
    // A newline at the offset itself is the end, so the result lies before the newline and the
    // caret stays on its line.
    size_t found = text.find('\n', offset);
    return found == std::string::npos ? text.size() : found;
}

// The offset in the line above (or below) at the same byte column, clamped to that line; the
// text's start (or end) from its first (or last) line.
size_t vertical_move(const std::string& text, size_t offset, bool up) {
    // Lines here are split at newlines, so a paragraph wrapped over several rows is crossed in one
    // step.
    size_t start = line_start(text, offset);
    size_t column = offset - start;
    if (up) {
        if (start == 0) {
            return 0;
        }
        // start - 1 is the newline that ends the line above, and it is also the furthest the caret
        // may go there. In "ab\ncdef" offset 6 has column 3, and min(0 + 3, 2) lands at 2, after
        // "ab".
        size_t above = line_start(text, start - 1);
        size_t target = std::min(above + column, start - 1);
        // An equal byte column can fall inside a multi-byte character of the other line. Going up,
        // the caret backs off to that character's start.
        while (target > above && base::utf8::is_continuation(text[target])) {
            --target;
        }
        return target;
    }
    size_t end = line_end(text, offset);
    if (end == text.size()) {
        return text.size();
    }
    size_t below_end = line_end(text, end + 1);
    // Skips the newline at end, then applies the column. In "abcd\nef" offset 3 going down gives
    // min(5 + 3, 7) = 7, the end of "ef".
    size_t target = std::min(end + 1 + column, below_end);
    // Going down, a column inside a character rounds forward instead, and the line's end stops it.
    while (target < below_end && base::utf8::is_continuation(text[target])) {
        ++target;
    }
    return target;
}

// The row that shows `offset`: a caret at a soft wrap belongs to the row that starts there.
size_t row_for_offset(const PaintedField& painted, size_t offset) {
    // Takes the last row that starts at or before the offset, which relies on rows being in text
    // order. With rows starting at 0 and 10, offset 10 gives row 1. An empty list also gives 0, so
    // callers check for rows before indexing.
    size_t row = 0;
    for (size_t i = 0; i < painted.rows.size(); ++i) {
        if (painted.rows[i].start <= offset) {
            row = i;
        }
    }
    return row;
}

float x_in_row(const PaintedField& painted, size_t row, size_t offset) {
    // The row must exist and the offset must not lie before its start, or the unsigned subtraction
    // wraps. The result counts from the row's left edge, not the window's.
    const ui::TextRow& r = painted.rows[row];
    return r.line.x_for_index(offset - r.start).value;
}

std::vector<ui::TextRun> link_runs(const std::string& text, const ui::TextStyle& style,
                                   std::optional<ui::Hsla> colour) {
    // The runs have to cover the text from start to end without gaps. For 20 bytes with a link at
    // 4 to 14 they are 4, 10 and 6 long. Without a colour there is one run, and for empty text
    // none.
    std::vector<ui::TextRun> runs;
    size_t at = 0;
    if (colour) {
        for (const ByteRange& range : http_url_ranges(text)) {
            // Avoids a run of length zero when a link opens the text or directly follows another.
            if (range.start > at) {
                runs.push_back(style.run(range.start - at));
            }
            ui::TextRun link = style.run(range.end - range.start);
            link.color = *colour;
            runs.push_back(link);
            at = range.end;
        }
    }
    if (at < text.size()) {
        runs.push_back(style.run(text.size() - at));
    }
    return runs;
}

using Field = ui::Entity<TextField>;

// The focused field's text input: with a handler in the frame the platform turns typed keys
// into text (without one, SDL never starts text input and keys arrive without characters).
// Committed text is typed at the selection; compositions are not shown.
class FieldTextInput final : public ui::InputHandler {
public:
    explicit FieldTextInput(Field field) : m_field(std::move(field)) {}

    // The platform's questions about selection, text and position are answered with nothing, so it
    // learns no offsets from this field.
    std::optional<ui::Utf16Selection> selected_text_range(bool, ui::Window&, ui::App&) override {
        return std::nullopt;
    }
    std::optional<ui::Utf16Range> marked_text_range(ui::Window&, ui::App&) override { return std::nullopt; }
    std::optional<std::string> text_for_range(ui::Utf16Range, std::optional<ui::Utf16Range>&, ui::Window&,
                                              ui::App&) override {
        return std::nullopt;
    }
    // The range the platform passes is ignored: type_text works on the field's own selection.
    void replace_text_in_range(std::optional<ui::Utf16Range>, std::string_view text, ui::Window&,
                               ui::App& app) override {
        m_field.update(app, [&](TextField& field, ui::Context<TextField>& cx) { field.type_text(text, cx); });
    }
    void replace_and_mark_text_in_range(std::optional<ui::Utf16Range>, std::string_view,
                                        std::optional<ui::Utf16Range>, ui::Window&, ui::App&) override {}
    void unmark_text(ui::Window&, ui::App&) override {}
    std::optional<ui::Bounds<ui::Pixels>> bounds_for_range(ui::Utf16Range, ui::Window&, ui::App&) override {
        return std::nullopt;
    }
    std::optional<uint32_t> character_index_for_point(ui::Point<ui::Pixels>, ui::Window&, ui::App&) override {
        return std::nullopt;
    }

private:
    Field m_field;
};

// Wraps a body that works on the TextField into a handler for action A. The field handle and the
// body are captured by value, because the handler is called long after the element was built.
template<typename A, typename F> auto field_action(const Field& field, F body) {
    return [field, body](const A&, ui::Window& window, ui::App& app) {
        field.update(app, [&](TextField& state, ui::Context<TextField>& cx) { body(state, window, cx); });
    };
}

void move_caret(TextField& state, size_t offset, ui::Context<TextField>& cx) {
    // A selection with equal ends is a plain caret, so this also drops whatever was selected.
    state.set_selection({ offset, offset }, cx);
}

} // namespace

const PaintedField* painted_field(ui::App& app, const ui::Entity<TextField>& field) {
    // The returned pointer leads into the shared table, and the field's next prepaint overwrites
    // what it shows. Use it at once and do not keep it.
    auto& fields = app.default_global<PaintedFields>().by_field;
    auto found = fields.find(field.entity_id());
    return found == fields.end() ? nullptr : &found->second;
}

std::vector<ui::Bounds<float>> range_rects(const PaintedField& painted, ByteRange range) {
    std::vector<ui::Bounds<float>> rects;
    for (size_t i = 0; i < painted.rows.size(); ++i) {
        size_t start = painted.rows[i].start;
        // A row runs to the start of the next one, and the last row to text_len. With a
        // placeholder on show text_len is 0, so no rectangle comes out.
        size_t end = i + 1 < painted.rows.size() ? painted.rows[i + 1].start : painted.text_len;
        // Cuts off bytes between the end of the row's line and the next row, such as a newline.
        // With rows starting at 0 and 4 and a first line of 3 bytes, the range 2 to 5 becomes 2 to
        // 3 and 4 to 5.
        end = std::min(end, start + painted.rows[i].line.len());
        size_t from = std::max(range.start, start);
        size_t to = std::min(range.end, end);
        // Rows outside the range are skipped, and so is a blank line within it, which has no width
        // to mark.
        if (from >= to) {
            continue;
        }
        float x0 = x_in_row(painted, i, from);
        float x1 = x_in_row(painted, i, to);
        // x is moved from the row to the window by the bounds' origin, and rows are stacked at an
        // even line height, just as paint places them.
        rects.push_back({ { painted.bounds.origin.x.value + x0,
                            painted.bounds.origin.y.value + static_cast<float>(i) * painted.line_height },
                          { x1 - x0, painted.line_height } });
    }
    return rects;
}

size_t index_for_position(const PaintedField& painted, ui::Point<float> position) {
    // Without rows, size() - 1 below would wrap.
    if (painted.rows.empty()) {
        return 0;
    }
    float y = position.y - painted.bounds.origin.y.value;
    // Clamped while still a float, since converting a negative value to an unsigned type is
    // undefined. With a line height of 20 and three rows, y = 45 gives 2.25 and so row 2; above
    // the field gives row 0, below it the last row.
    auto row = static_cast<size_t>(
        std::clamp(y / painted.line_height, 0.0F, static_cast<float>(painted.rows.size() - 1)));
    const ui::TextRow& r = painted.rows[row];
    size_t index = r.start + r.line.closest_index_for_x(ui::px(position.x - painted.bounds.origin.x.value));
    // While the placeholder is shown its glyphs are hit, but text_len is 0, so the caret lands at
    // 0 and not inside text that is not there.
    return std::min(index, painted.text_len);
}

ui::AnyElement text_field(FrameContext& f, const ui::Entity<TextField>& field, ui::ElementId id,
                          const TextFieldLook& look) {
    // What the frame needs is copied out of the field here. An edit made later appears once the
    // element is built again.
    const TextField& state = field.read(f.cx.app());
    bool focused = f.window.is_focused(state.focus_handle());
    std::string text = state.value();
    bool empty = text.empty();
    std::string placeholder = look.placeholder.empty() ? state.placeholder_text() : look.placeholder;
    ByteRange selection = state.selection();
    bool multiline = look.multiline;

    // An invisible copy of the text gives the field its height; the canvas over it paints.
    std::string measured = empty ? placeholder : text;
    // Empty text or a trailing newline would leave the last line without height. "a\n" is measured
    // as "a\n ", which gives the caret's line its room.
    if (measured.empty() || measured.back() == '\n') {
        measured += ' ';
    }
    ui::Div spacer = ui::div().w_full().text_color(ui::hsla(0, 0, 0, 0)).child(ui::text(measured));
    // Matches the canvas, which lays out a single-line field without a width limit. If the copy
    // wrapped, the field would grow taller than what is painted.
    if (!multiline) {
        spacer = std::move(spacer).whitespace_nowrap();
    }

    // Both canvas callbacks run after this function has returned, so they capture copies of these
    // locals and must not reach for f or state.
    ui::EntityId entity = field.entity_id();
    ui::Hsla caret_colour = f.palette.text;
    ui::Hsla muted = f.palette.muted;
    ui::Hsla selection_colour = f.palette.selected;
    std::optional<ui::Hsla> link_colour = look.link_colour;
    ui::FocusHandle focus = state.focus_handle();
    Field handle = field;
    auto prepaint = [=](ui::Bounds<ui::Pixels> bounds, ui::ElementContext& ecx) {
        PaintedField painted;
        ui::TextStyle style = ecx.text_style();
        if (empty) {
            style.color = muted;
        }
        const std::string& shown = empty ? placeholder : text;
        // A placeholder gets no link colouring, even when it contains an address.
        std::vector<ui::TextRun> runs = link_runs(shown, style, empty ? std::nullopt : link_colour);
        // Passing a width turns wrapping on. A single-line field passes none and stays on one row
        // per line of text.
        painted.rows = ui::layout_text_rows(ecx.text_system(), shown, style, &runs,
                                            multiline ? std::optional(bounds.size.width) : std::nullopt);
        painted.bounds = bounds;
        painted.line_height = style.resolved_line_height().value;
        painted.text_len = empty ? 0 : text.size();
        // Stored on each prepaint, so a click is measured against the rows of the latest layout.
        ecx.app().default_global<PaintedFields>().by_field[entity] = painted;
        return painted;
    };
    auto paint = [=](ui::Bounds<ui::Pixels> bounds, PaintedField& painted, ui::ElementContext& ecx) {
        float lh = painted.line_height;
        // Painted before the glyphs, so the text stays readable on top of the selection.
        if (!empty && selection.start != selection.end) {
            for (const ui::Bounds<float>& rect : range_rects(painted, selection)) {
                // At least 4 wide, so that a very narrow piece of selection can still be seen.
                ecx.paint_quad(ui::fill({ { ui::px(rect.origin.x), ui::px(rect.origin.y) },
                                          { ui::px(std::max(rect.size.width, 4.0F)), ui::px(lh) } },
                                        selection_colour));
            }
        }
        for (size_t i = 0; i < painted.rows.size(); ++i) {
            ui::Point<ui::Pixels> origin { bounds.origin.x,
                                           ui::px(bounds.origin.y.value + static_cast<float>(i) * lh) };
            painted.rows[i].line.paint(ecx.scene(), origin, ui::LinePaintOptions { ui::px(lh) });
        }
        // The handler is handed over again each time the focused field is painted, and a field
        // without focus offers none.
        if (focused) {
            ecx.window().handle_input(focus, std::make_unique<FieldTextInput>(handle));
        }
        if (focused && !painted.rows.empty()) {
            // The caret stands at the selection's end, also when there is a selection. An empty
            // field shows it at the left of the first row, before the placeholder.
            size_t caret = empty ? 0 : selection.end;
            size_t row = empty ? 0 : row_for_offset(painted, caret);
            float x = empty ? 0 : x_in_row(painted, row, caret);
            // The bar is 1.5 wide and shifted left by half of that, so it is centred between two
            // characters. It leaves 1 free above and below: a line height of 20 gives a caret of
            // 18.
            ecx.paint_quad(ui::fill({ { ui::px(bounds.origin.x.value + x - 0.75F),
                                        ui::px(bounds.origin.y.value + static_cast<float>(row) * lh + 1) },
                                      { ui::px(1.5F), ui::px(lh - 2) } },
                                    caret_colour));
        }
    };

    // relative() makes this box the frame for the absolute canvas inside it. A minimum width of 0
    // lets the field shrink below its text's width in a row, and overflow_hidden() then clips the
    // text.
    ui::Div element =
        ui::div()
            .id(std::move(id))
            .key_context("Input")
            .track_focus(state.focus_handle())
            .relative()
            .flex_1()
            .min_w(ui::px(0))
            .overflow_hidden()
            .cursor(ui::CursorStyle::IBeam)
            .on_mouse_down(ui::MouseButton::Left,
                           [handle](const ui::MouseDownEvent& event, ui::Window& window, ui::App& app) {
                               // The stored layout is turned into an offset before the field is
                               // updated. If the field has not been laid out yet, the caret goes
                               // to the start.
                               const PaintedField* painted = painted_field(app, handle);
                               size_t index = painted
                                                  ? index_for_position(*painted, { event.position.x.value,
                                                                                   event.position.y.value })
                                                  : 0;
                               handle.update(app, [&](TextField& state, ui::Context<TextField>& cx) {
                                   state.focus(window);
                                   move_caret(state, index, cx);
                               });
                           })
            .on_action<velloc::input::Backspace>(
                field_action<velloc::input::Backspace>(handle,
                                                       [](TextField& s, ui::Window&, auto& cx) {
                                                           // A selection is erased whole; a bare caret erases
                                                           // the character before it. At the start of the text
                                                           // previous_char stays at 0, so the range is empty.
                                                           ByteRange sel = s.selection();
                                                           s.erase(sel.start != sel.end
                                                                       ? sel
                                                                       : ByteRange { previous_char(s.value(),
                                                                                                   sel.end),
                                                                                     sel.end },
                                                                   cx);
                                                       }))
            .on_action<velloc::input::Delete>(
                field_action<velloc::input::Delete>(handle,
                                                    [](TextField& s, ui::Window&, auto& cx) {
                                                        // The mirror of Backspace: without a selection it
                                                        // takes the character after the caret, and at the
                                                        // text's end the range is empty.
                                                        ByteRange sel = s.selection();
                                                        s.erase(
                                                            sel.start != sel.end
                                                                ? sel
                                                                : ByteRange { sel.end,
                                                                              next_char(s.value(), sel.end) },
                                                            cx);
                                                    }))
            .on_action<velloc::input::MoveLeft>(
                field_action<velloc::input::MoveLeft>(handle,
                                                      [](TextField& s, ui::Window&, auto& cx) {
                                                          // With a selection the caret goes to its near edge
                                                          // instead of stepping: for 2 to 5, left gives 2 and
                                                          // right gives 5.
                                                          ByteRange sel = s.selection();
                                                          move_caret(s,
                                                                     sel.start != sel.end
                                                                         ? sel.start
                                                                         : previous_char(s.value(), sel.end),
                                                                     cx);
                                                      }))
            .on_action<velloc::input::MoveRight>(
                field_action<velloc::input::MoveRight>(handle,
                                                       [](TextField& s, ui::Window&, auto& cx) {
                                                           ByteRange sel = s.selection();
                                                           move_caret(s,
                                                                      sel.start != sel.end
                                                                          ? sel.end
                                                                          : next_char(s.value(), sel.end),
                                                                      cx);
                                                       }))
            .on_action<velloc::input::MoveHome>(field_action<velloc::input::MoveHome>(
                handle, [](TextField& s, ui::Window&,
                           auto& cx) { move_caret(s, line_start(s.value(), s.selection().end), cx); }))
            .on_action<velloc::input::MoveEnd>(field_action<velloc::input::MoveEnd>(
                handle, [](TextField& s, ui::Window&,
                           auto& cx) { move_caret(s, line_end(s.value(), s.selection().end), cx); }))
            .on_action<velloc::input::MoveToStart>(field_action<velloc::input::MoveToStart>(
                handle, [](TextField& s, ui::Window&, auto& cx) { move_caret(s, 0, cx); }))
            .on_action<velloc::input::MoveToEnd>(field_action<velloc::input::MoveToEnd>(
                handle, [](TextField& s, ui::Window&, auto& cx) { move_caret(s, s.value().size(), cx); }))
            .on_key_down([handle, multiline](const ui::KeyDownEvent& event, ui::Window&, ui::App& app) {
                const ui::Keystroke& key = event.keystroke;
                // Shift is left out on purpose of the test below: it belongs to ordinary typing,
                // while the other modifiers mark a shortcut that has to travel on.
                bool chord = key.modifiers.platform || key.modifiers.control || key.modifiers.alt;
                handle.update(app, [&](TextField& field, ui::Context<TextField>& cx) {
                    if (key.key == "enter" && !chord) {
                        // Shift with Enter breaks the line in a multiline field. Plain Enter goes
                        // to press_enter there too, and a single-line field sends both forms on,
                        // with shift passed along.
                        if (multiline && key.modifiers.shift) {
                            field.type_text("\n", cx);
                        } else {
                            field.press_enter(cx, false, key.modifiers.shift);
                        }
                        // Stopped just where the key was used, so chords and keys without a
                        // character still reach the handlers further out.
                        app.stop_propagation();
                    } else if (key.key_char && !chord && !ui::is_control_key(key.key)) {
                        field.type_text(*key.key_char, cx);
                        app.stop_propagation();
                    }
                });
            });
    // A single-line field registers no up or down handler, so those actions remain free for what
    // surrounds it.
    if (multiline) {
        element = std::move(element)
                      .on_action<velloc::input::MoveUp>(field_action<velloc::input::MoveUp>(
                          handle,
                          [](TextField& s, ui::Window&, auto& cx) {
                              move_caret(s, vertical_move(s.value(), s.selection().end, true), cx);
                          }))
                      .on_action<velloc::input::MoveDown>(field_action<velloc::input::MoveDown>(
                          handle, [](TextField& s, ui::Window&, auto& cx) {
                              move_caret(s, vertical_move(s.value(), s.selection().end, false), cx);
                          }));
        // The row limits become pixel heights through look.line_height. The larger of the two
        // limits caps the height, so min_rows 3 with max_rows 1 still allows three rows.
        element =
            std::move(element)
                .min_h(ui::px(look.line_height * static_cast<float>(look.min_rows)))
                .max_h(ui::px(look.line_height * static_cast<float>(std::max(look.max_rows, look.min_rows))));
    }
    // A line height of 0 leaves the inherited one in force.
    if (look.line_height > 0) {
        element = std::move(element).line_height(ui::px(look.line_height));
    }
    // The copy stays in the flow and decides the height; the canvas is pinned to all four sides,
    // so its bounds are the field's box. It comes second and therefore paints on top.
    return ui::into_any_element(
        std::move(element)
            .child(std::move(spacer))
            .child(ui::canvas(std::move(prepaint), std::move(paint)).absolute().inset_0()));
}

ui::AnyElement notes_area(FrameContext& f, const ui::Entity<TextField>& field, ui::ElementId id,
                          std::string placeholder) {
    // Three rows are kept even when the notes are empty, and the high maximum lets the field grow
    // with its text instead of being cut off. Members not named here keep their defaults.
    TextFieldLook look { .placeholder = std::move(placeholder),
                         .multiline = true,
                         .min_rows = 3,
                         .max_rows = 1000,
                         .link_colour = f.palette.link };
    // The padding is on the outer box, so the field wraps its text to the inner width and its
    // click offsets need no correction for it.
    return ui::into_any_element(
        ui::div().flex_1().p_x(ui::px(10)).p_y(ui::px(6)).child(text_field(f, field, std::move(id), look)));
}

} // namespace quenza
